#pragma once

// Who is slipping: the trend of every salesperson over the last 13 weeks or 12 months ending with
// the summary's period, the same period a year earlier and the change, as a table that sorts by
// any column and filters by salesperson, and a chart of the salespeople chosen in the table and
// the total. A double-click on a figure opens the orders behind it.

#include "report/SummaryTable.h"
#include "report/Trend.h"

#include <QWidget>
#include <memory>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace platform {
class Connection;
class Dialogs;
class Query;
}  // namespace platform

namespace mainwindow {

class OrdersWindow;

class TrendWindow : public QWidget {
  public:
    // A top-level window (no parent: the caller owns it) for the summary's period, reading the
    // orders on `company`. Failures are shown through `dialogs` and logged.
    TrendWindow(platform::Connection* company, const report::SummaryTitle& title, platform::Dialogs& dialogs,
                QWidget* parent = nullptr);
    ~TrendWindow() override;

    // The table shown, computed by the last refresh; nothing before one succeeded.
    const std::optional<report::TrendTable>& trend() const { return trend_; }
    // Computes the trend for the chosen measure and range: one statement.
    void refresh();

    QComboBox* measureBox() const { return measureBox_; }
    QComboBox* rangeBox() const { return rangeBox_; }
    QLineEdit* filterEdit() const { return filter_; }
    QTableView* tableView() const { return table_; }
    QChartView* chartView() const { return chartView_; }
    // The chart's lines by name: the salespeople chosen in the table, then the total.
    QStringList lineNames() const;
    // The texts of a column top to bottom, as the table shows them now.
    QStringList columnTexts(int column) const;

    // Opens the orders behind the figure at a table index (as the view shows it); nothing for a
    // cell that is no figure of a salesperson.
    void showOrdersAt(const QModelIndex& index);
    OrdersWindow* ordersWindow() const { return ordersWindow_.get(); }

    void exportTo(const QString& extension);

  private:
    void fillTable();
    void drawChart();

    report::SummaryTitle title_;
    platform::Dialogs& dialogs_;
    std::unique_ptr<platform::Query> query_;
    std::optional<report::TrendTable> trend_;
    QComboBox* measureBox_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* heading_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* table_ = nullptr;
    QChartView* chartView_ = nullptr;
    std::unique_ptr<OrdersWindow> ordersWindow_;
};

}  // namespace mainwindow
