/*
 * Keeps a one-row table lined up beneath the grid. The totals' label goes into the vertical header
 * and the rest into cells, so column c of the summary is column c - 1 both here and in the grid.
 * Widths and scrolling flow from the grid to this line; the one flow back is setTotals widening a
 * grid column that is too narrow for its sum.
 */
#include "gui/TotalsLine.h"

#include "report/SummaryColumns.h"
#include "ui/Controls.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace gui {

// Keeps a reference to `grid`, which must outlive this line.
TotalsLine::TotalsLine(platform::StringGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new QStandardItemModel(1, report::kColumnCount - 1, this)) {
    setModel(model_);
    setFont(grid.font());
    horizontalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Hidden, the horizontal bar still holds the scroll position, which the grid's bar sets.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = font();
    bold.setBold(true);
    verticalHeader()->setFont(bold);
    // One row and the frame above and below it: a row of 24 with a frame of 1 gives 26.
    setFixedHeight(grid.verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
    // The grid's column widths and scrolling, as they change.
    connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { setColumnWidth(section, size); });
    connect(grid.horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
            &QScrollBar::setValue);
    setAccessibleName(QCoreApplication::translate("gui::TotalsLine", "合計"));
    // Out of sight until setTotals has something to show.
    hide();
}

// The connections carry changes alone; this copies the state as it stands, with the header's width
// and the scroll range, which they do not carry.
void TotalsLine::followGrid() {
    verticalHeader()->setFixedWidth(grid_.verticalHeader()->width());
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, grid_.columnWidth(column));
    // The range comes before the value, because a scroll bar cuts a value down to its range.
    horizontalScrollBar()->setRange(grid_.horizontalScrollBar()->minimum(),
                                    grid_.horizontalScrollBar()->maximum());
    horizontalScrollBar()->setValue(grid_.horizontalScrollBar()->value());
}

void TotalsLine::setTotals(const QStringList& cells) {
    // A sum is wider than the figures it adds up: the grid's column makes room for it.
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    constexpr int kPadding = 12;  // the cell's margins and grid line, as the grid fits its columns
    for (int c = 1; c < report::kColumnCount; ++c) {
        // Columns are widened but not narrowed: a sum 90 pixels wide needs 102, so a column of 80
        // grows and one of 120 stays. A missing cell counts as empty.
        const int needed = bold.horizontalAdvance(cells.value(c)) + kPadding;
        if (needed > grid_.columnWidth(c - 1)) grid_.setColumnWidth(c - 1, needed);
    }
    model_->setVerticalHeaderItem(0, new QStandardItem(cells.value(report::kCodeColumn)));
    for (int c = 1; c < report::kColumnCount; ++c) {
        auto* item = new QStandardItem(cells.value(c));
        if (report::isFigureColumn(c)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setFont(boldFont);
        model_->setItem(0, c - 1, item);
    }
    // Shown first, so that the widths and the scroll range copied from the grid are set last.
    show();
    followGrid();
}

// Gives back kColumnCount texts, which are empty before the first setTotals.
QStringList TotalsLine::totals() const {
    QStringList cells{model_->verticalHeaderItem(0) ? model_->verticalHeaderItem(0)->text() : QString()};
    for (int c = 1; c < report::kColumnCount; ++c)
        cells << (model_->item(0, c - 1) ? model_->item(0, c - 1)->text() : QString());
    return cells;
}

}  // namespace gui
