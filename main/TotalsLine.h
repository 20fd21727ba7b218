#pragma once

#include <QStringList>
#include <QTableView>

class QStandardItemModel;

namespace platform {
class TStringGrid;
}

// The totals under the summary grid, outside it: one row whose label stands under the grid's fixed
// column and whose figures stand under their columns, at their widths and scrolled with them.
class TotalsLine : public QTableView {
  public:
    TotalsLine(platform::TStringGrid& grid, QWidget* parent);

    // The nine cells of a totals row, the label first; shows the line.
    void setTotals(const QStringList& cells);
    QStringList totals() const;

  private:
    void followGrid();

    platform::TStringGrid& grid_;
    QStandardItemModel* model_;
};
