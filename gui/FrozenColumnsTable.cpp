#include "gui/FrozenColumnsTable.h"

#include <QHeaderView>
#include <QScrollBar>

namespace gui {

FrozenColumnsTable::FrozenColumnsTable(int frozenColumns, QWidget* parent)
    : QTableView(parent), frozenColumns_(frozenColumns), frozen_(new QTableView(this)) {
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(frozen_);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < frozenColumns_) {
            frozen_->setColumnWidth(column, size);
            placeFrozenView();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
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
    frozen_->setSelectionModel(selectionModel());
    const auto hideScrolled = [this] {
        for (int c = 0; c < frozen_->model()->columnCount(); ++c) frozen_->setColumnHidden(c, c >= frozenColumns_);
        for (int c = 0; c < frozenColumns_; ++c) frozen_->setColumnWidth(c, columnWidth(c));
        placeFrozenView();
    };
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

QModelIndex FrozenColumnsTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // A cell moved to under the frozen columns scrolls out from under them.
    if (cursorAction == MoveLeft && current.column() >= frozenColumns_ &&
        visualRect(current).topLeft().x() < frozenWidth()) {
        const int offset = visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + offset);
    }
    return current;
}

void FrozenColumnsTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A frozen cell is always in view sideways: only the rows scroll to it.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.column() < frozenColumns_) horizontalScrollBar()->setValue(sideways);
}

}  // namespace gui
