#include "uimodel/GridModel.h"

namespace platform {

GridModel::GridModel(int columnCount, int rowCount, QObject* parent)
    : GridCellsModel(parent), columns_(std::max(columnCount, 1)), rowCount_(std::max(rowCount, 1)) {}

void GridModel::setGridRowCount(int count) {
    count = std::max(count, 1);
    if (count == rowCount_) return;
    // The view's rows are the grid rows after row 0.
    if (count > rowCount_) {
        beginInsertRows({}, rowCount_ - 1, count - 2);
        rowCount_ = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count - 1, rowCount_ - 2);
        rowCount_ = count;
        endRemoveRows();
    }
}

QString GridModel::cell(int column, int row) const {
    if (row < 0 || column < 0 || column >= columns_ || row >= static_cast<int>(cells_.size())) return {};
    const auto& cells = cells_[static_cast<size_t>(row)];
    return column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : QString();
}

void GridModel::setCell(int column, int row, const QString& text) {
    if (row < 0 || column < 0 || column >= columns_) return;
    if (row >= static_cast<int>(cells_.size())) {
        if (text.isEmpty()) return;
        cells_.resize(static_cast<size_t>(row) + 1);
    }
    auto& cells = cells_[static_cast<size_t>(row)];
    if (cells.empty()) cells.resize(static_cast<size_t>(columns_));
    cells[static_cast<size_t>(column)] = text;
    if (row >= rowCount_) return;
    if (row == 0 || column == 0) {
        emit headerDataChanged(row == 0 ? Qt::Horizontal : Qt::Vertical, std::max(column, row) - 1,
                               std::max(column, row) - 1);
    } else {
        const QModelIndex i = index(row - 1, column - 1);
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
}

void GridModel::clearRow(int row) {
    if (row < 0 || row >= static_cast<int>(cells_.size())) return;
    cells_[static_cast<size_t>(row)].clear();
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 2);
    } else if (row < rowCount_) {
        emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
        emit dataChanged(index(row - 1, 0), index(row - 1, columns_ - 2), {Qt::DisplayRole});
    }
}

void GridModel::clearRowsFrom(int first) {
    first = std::max(first, 0);
    if (first >= static_cast<int>(cells_.size())) return;
    for (size_t r = static_cast<size_t>(first); r < cells_.size(); ++r) cells_[r].clear();
    if (first == 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 2);
    const int last = std::min(static_cast<int>(cells_.size()), rowCount_) - 1;  // the last row shown
    const int top = std::max(first, 1);
    if (top > last || columns_ < 2) return;
    emit headerDataChanged(Qt::Vertical, top - 1, last - 1);
    emit dataChanged(index(top - 1, 0), index(last - 1, columns_ - 2), {Qt::DisplayRole});
}

// ---------------------------------------------------------------------------------------------

int GridCellsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gridRowCount() - 1;
}
int GridCellsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gridColumnCount() - 1;
}

void GridCellsModel::setColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= gridColumnCount()) return;
    if (alignments_.empty()) alignments_.resize(static_cast<size_t>(gridColumnCount()));
    alignments_[static_cast<size_t>(column)] = alignment;
    if (column > 0 && gridRowCount() > 1)
        emit dataChanged(index(0, column - 1), index(gridRowCount() - 2, column - 1), {Qt::TextAlignmentRole});
}

QVariant GridCellsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole) {
        const auto column = static_cast<size_t>(index.column() + 1);
        if (column < alignments_.size() && alignments_[column])
            return QVariant::fromValue(alignments_[column]);
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    return cell(index.column() + 1, index.row() + 1);
}

QVariant GridCellsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? cell(section + 1, 0) : cell(0, section + 1);
}

Qt::ItemFlags GridCellsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace platform
