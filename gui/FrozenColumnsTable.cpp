/*
 * Keeps the first columns of a table in view by laying a second table view over its left edge, on
 * the same model and selection. The main view holds the state: column widths, row heights and the
 * sort indicator are passed on to the overlay, and vertical scrolling is linked both ways.
 * Sideways scrolling rests at the start of a column: columnStops() lists the permitted positions,
 * and snapSideways() moves the bar to one of them and records it in sideways_. While snapping_ is
 * set, the scroll bar's handler and updateGeometries() leave the position alone.
 */
#include "gui/FrozenColumnsTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace gui {

FrozenColumnsTable::FrozenColumnsTable(int frozenColumns, QWidget* parent)
    : QTableView(parent), frozenColumns_(frozenColumns), frozen_(new QTableView(this)) {
    // Keyboard focus stays with the main table, so the arrow keys work on one view only.
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    setHorizontalScrollMode(ScrollPerPixel);
    // Both views scroll vertically by pixels, so one scroll bar value means the same place in each
    // and can be handed over unchanged. Sideways, columnStops() counts in pixels too.
    setVerticalScrollMode(ScrollPerPixel);
    // The overlay has to lie above the viewport, or the scrolled columns would be painted over it.
    viewport()->stackUnder(frozen_);
    frozen_->viewport()->installEventFilter(this);
    // Sideways by whole columns: a position within a column moves on to its start, the way the
    // scroll went.
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (!snapping_) snapSideways(value, value > sideways_);
    });

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < frozenColumns_) {
            frozen_->setColumnWidth(column, size);
            placeFrozenView();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
    // The two connections don't loop, because a scroll bar emits valueChanged only when its value
    // really changes.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A click on a frozen column's header sorts as one on the table's own would.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!isSortingEnabled()) return;
        const bool again = horizontalHeader()->sortIndicatorSection() == column;
        const Qt::SortOrder order = again && horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sortByColumn(column, order);
    });
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, frozen_->horizontalHeader(),
            [this](int column, Qt::SortOrder order) {
                frozen_->horizontalHeader()->setSortIndicatorShown(column >= 0 && column < frozenColumns_);
                frozen_->horizontalHeader()->setSortIndicator(column, order);
            });
    // Activating a frozen cell (a double-click) is activating the table's.
    connect(frozen_, &QAbstractItemView::activated, this, &QAbstractItemView::activated);
}

void FrozenColumnsTable::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    frozen_->setModel(model);
    // This has to follow both setModel() calls, since each gives its view a selection model of its
    // own. Sharing one makes a row selected in either view show as selected in both.
    frozen_->setSelectionModel(selectionModel());
    const auto hideScrolled = [this] {
        for (int c = 0; c < frozen_->model()->columnCount(); ++c) frozen_->setColumnHidden(c, c >= frozenColumns_);
        for (int c = 0; c < frozenColumns_; ++c) frozen_->setColumnWidth(c, columnWidth(c));
        placeFrozenView();
    };
    // After these changes the overlay may show columns it should hide or have lost its widths, so
    // both are set anew from the main table.
    connect(model, &QAbstractItemModel::modelReset, this, hideScrolled);
    connect(model, &QAbstractItemModel::columnsInserted, this, hideScrolled);
    connect(model, &QAbstractItemModel::layoutChanged, this, hideScrolled);
    hideScrolled();
}

int FrozenColumnsTable::frozenWidth() const {
    int width = 0;
    for (int c = 0; c < frozenColumns_; ++c) width += columnWidth(c);
    return width;
}

// The overlay covers the column header and the viewport but ends above the horizontal scroll bar.
// A hidden column counts as width 0, so the overlay disappears when all frozen columns are hidden.
void FrozenColumnsTable::placeFrozenView() {
    const int left = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    frozen_->setGeometry(left + frameWidth(), frameWidth(), frozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
    frozen_->setVisible(frozenWidth() > 0);
}

void FrozenColumnsTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozenView();
}

// The filter runs before the overlay handles the press, so settings changed on the main table
// since the last click already apply to this one.
bool FrozenColumnsTable::eventFilter(QObject* watched, QEvent* event) {
    // A click on a frozen cell selects as the table would: the same behaviour and mode.
    if (watched == frozen_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        frozen_->setSelectionBehavior(selectionBehavior());
        frozen_->setSelectionMode(selectionMode());
    }
    return QTableView::eventFilter(watched, event);
}

// Stops are measured from the first scrolled column, as the frozen ones stay covered by the
// overlay. Scrolled columns 80, 60 and 100 wide give 0, 80 and 140. The list is ascending, which
// the binary searches on it need, and never empty, so front() and back() are valid even without a
// model.
std::vector<int> FrozenColumnsTable::columnStops() const {
    std::vector<int> stops{0};
    if (!model()) return stops;
    const QHeaderView* header = horizontalHeader();
    int offset = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < frozenColumns_ || header->isSectionHidden(column)) continue;
        if (offset > 0) stops.push_back(offset);
        offset += header->sectionSize(column);
    }
    return stops;
}

// Going up takes the first stop at or after the value, going down the last one at or before it.
// With stops 0, 80 and 140, 30 going up becomes 80 and 100 going down becomes 80. Without the
// direction, a small step to the right would fall back to where it began.
void FrozenColumnsTable::snapSideways(int value, bool up) {
    const std::vector<int> stops = columnStops();
    int target = stops.front();
    if (up) {
        const auto next = std::lower_bound(stops.begin(), stops.end(), value);
        target = next != stops.end() ? *next : stops.back();
    } else {
        const auto after = std::upper_bound(stops.begin(), stops.end(), value);
        if (after != stops.begin()) target = *std::prev(after);
    }
    target = std::min(target, horizontalScrollBar()->maximum());
    sideways_ = target;
    if (target == value) return;
    snapping_ = true;
    horizontalScrollBar()->setValue(target);
    snapping_ = false;
    // Read back from the bar, which may have limited the value to its range.
    sideways_ = horizontalScrollBar()->value();
}

void FrozenColumnsTable::updateGeometries() {
    QTableView::updateGeometries();
    // The last position is the start of a column too, even if that leaves room after the last one.
    QScrollBar* bar = horizontalScrollBar();
    const std::vector<int> stops = columnStops();
    const auto end = std::lower_bound(stops.begin(), stops.end(), bar->maximum());
    // The base class sets the range anew, so the maximum is raised again after it. With stops 0,
    // 80 and 140, a maximum of 100 becomes 140; otherwise the last column could not be scrolled
    // fully into view at a stop.
    if (bar->maximum() > 0 && end != stops.end() && *end != bar->maximum()) bar->setMaximum(*end);
    if (!snapping_) snapSideways(bar->value(), false);
}

void FrozenColumnsTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Sideways a frozen cell is always in view; a scrolled one is brought beside the frozen columns
    // or, from the right, just into view, at the start of a column.
    const int sideways = horizontalScrollBar()->value();
    // The base class does the vertical scrolling; its sideways move is kept from the handler and
    // replaced below.
    snapping_ = true;
    QTableView::scrollTo(index, hint);
    snapping_ = false;
    int target = sideways;
    const int column = index.column();
    if (index.isValid() && column >= frozenColumns_ && !isColumnHidden(column)) {
        // At `own` the column sits right beside the frozen ones; `right` is the least position
        // that shows its right edge. With 170 frozen, a viewport of 350 and scrolled columns of
        // 80, 60 and 100, the third has own 140 and right 60, so from 0 the table goes to stop 80.
        // The limit to `own` keeps the column from sliding under the overlay.
        const int own = horizontalHeader()->sectionPosition(column) - frozenWidth();
        const int right = own + frozenWidth() + columnWidth(column) - viewport()->width();
        if (own < sideways) {
            target = own;
        } else if (right > sideways) {
            const std::vector<int> stops = columnStops();
            const auto stop = std::lower_bound(stops.begin(), stops.end(), right);
            target = std::min(stop != stops.end() ? *stop : own, own);
        }
    }
    snapSideways(target, false);
    // snapSideways() leaves the bar untouched when the target is already a stop, but the base
    // class may have moved it, so it is set here in any case.
    horizontalScrollBar()->setValue(sideways_);
}

}  // namespace gui
