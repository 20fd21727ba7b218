#pragma once

#include <QStringList>
#include <QTableView>

class QStandardItemModel;

namespace platform {
class StringGrid;
}

namespace gui {

// The totals under the summary grid, outside it: one row whose label stands under the grid's fixed
// column and whose figures stand under their columns, at their widths and scrolled with them.
class TotalsLine : public QTableView {
    Q_OBJECT

  public:
    TotalsLine(platform::StringGrid& grid, QWidget* parent);

    // The cells of a totals row, the label first; shows the line.
    void setTotals(const QStringList& cells);
    QStringList totals() const;

  private:
    void followGrid();

    platform::StringGrid& grid_;
    QStandardItemModel* model_;
};

}  // namespace gui
