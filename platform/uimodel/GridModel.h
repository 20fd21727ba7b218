#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace platform {

// A table model read as a string grid reads its cells: row 0 and column 0 are the fixed heading
// row and column, which a view shows as its headers; the view's table is the rest. Whatever holds
// the cells says what they are; this says how a view sees them.
class GridCellsModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual int gridColumnCount() const = 0;
    virtual int gridRowCount() const = 0;
    // A cell's text; empty outside the grid.
    virtual QString cell(int column, int row) const = 0;

    // How a column's cells are aligned in a view (the fixed column's too); the cell texts do not
    // change.
    void setColumnAlignment(int column, Qt::Alignment alignment);

    // The view's table: rows and columns after the fixed ones.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<Qt::Alignment> alignments_;  // per grid column; empty: the view's default
};

// The cells of a string grid, written one by one. A cell may be written in any row, also at or
// beyond the row count; it is kept and shows once the row count covers it.
class GridModel : public GridCellsModel {
  public:
    explicit GridModel(int columnCount, int rowCount, QObject* parent = nullptr);

    int gridColumnCount() const override { return columns_; }
    int gridRowCount() const override { return rowCount_; }
    void setGridRowCount(int count);  // below 1 becomes 1

    QString cell(int column, int row) const override;
    void setCell(int column, int row, const QString& text);
    void clearRow(int row);
    // Empties every row from `first` on, also rows beyond the row count, with one change signal for
    // the cells and one for the headings however many rows it empties.
    void clearRowsFrom(int first);

  private:
    int columns_;
    int rowCount_;
    std::vector<std::vector<QString>> cells_;
};

}  // namespace platform
