#pragma once

// Who is slipping: the trend of every salesperson over the last 13 weeks or 12 months ending with
// the summary's period, the same period a year earlier and the change, as a table that sorts by
// any column and filters by salesperson, and a chart of the salespeople chosen in the table and
// the total. A double-click on a figure opens the orders behind it.

#include "report/Summary.h"
#include "gui/FrozenColumnsTable.h"
#include "report/Trend.h"
#include "report/TrendTargets.h"

#include <QWidget>
#include <memory>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;

namespace platform {
class Dialogs;
}

namespace session {
class SessionThread;
}

namespace gui {

class OrdersWindow;

class TrendWindow : public QWidget {
    Q_OBJECT

  public:
    // A top-level window (no parent: the caller owns it) for the summary's period, reading the
    // orders on `database`'s thread. Failures are shown through `dialogs` and logged.
    TrendWindow(session::SessionThread& database, const report::SummaryTitle& title,
                platform::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // The table shown, from the last answer; nothing before one succeeded.
    const std::optional<report::TrendTable>& trend() const { return trend_; }
    // Asks for the trend of the chosen measure and range (one statement) and shows it when it
    // arrives; an answer to an earlier question that comes later is not shown.
    void refresh();
    // Whether a trend or the orders behind a figure have been asked and not yet answered.
    bool waiting() const { return asked_ > answered_ || ordersAsked_; }

    QComboBox* measureBox() const { return measureBox_; }
    QComboBox* rangeBox() const { return rangeBox_; }
    QLineEdit* filterEdit() const { return filter_; }
    QTableView* tableView() const { return table_; }
    QChartView* chartView() const { return chartView_; }
    // The chart's lines by name: the salespeople chosen in the table (or the top ones), the target
    // of the one salesperson chosen, then the subtotal under a filter, the team's target and the
    // team's total. Months of the quantity or the amount only have targets, and a target line
    // only where some month has one.
    QStringList lineNames() const;
    // The texts of a column top to bottom, as the table shows them now.
    QStringList columnTexts(int column) const;

    // Asks for the orders behind the figure at a table index (as the view shows it) and opens them
    // when they arrive; nothing for a cell that is no figure of a salesperson.
    void showOrdersAt(const QModelIndex& index);
    OrdersWindow* ordersWindow() const { return ordersWindow_.get(); }

    void exportTo(const QString& extension);

    // The rows shown, their filter and sort, as the files carry them.
    report::TrendView view() const;
    // What the chart says of the salespeople it draws, when it cannot draw all of them.
    QString chartNote() const { return chartNote_; }

  private:
    void fillTable();
    // Enables the actions that need the table shown: not while it is being read.
    void showWhatCanBeDone();
    // Shows what a point of a line is, as the mouse rests on it (`index`: the period).
    void showPointNote(const report::TrendRow& row, const QString& lineName, int index);
    void showTargetNote(const report::TrendTargets& targets, const QString& lineName, int index);
    void drawChart();
    // Adds, replaces or removes the subtotal row of the salespeople shown under a filter.
    void showSubtotal();
    // The salespeople shown (indexes into trend().rows), in the table's order.
    std::vector<size_t> shownRows() const;
    QList<QStandardItem*> rowItems(const report::TrendRow& row, int totals) const;

    session::SessionThread& database_;
    report::SummaryTitle title_;
    platform::Dialogs& dialogs_;
    std::optional<report::TrendTable> trend_;
    // The targets of the years the trend's months span, read with it, and the team's of its months.
    std::vector<targets::YearTargets> yearTargets_;
    report::TrendTargets teamTargets_;
    quint64 asked_ = 0;     // trends asked
    quint64 answered_ = 0;  // the latest of them answered
    bool ordersAsked_ = false;
    QComboBox* measureBox_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QPushButton* exportExcel_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QLabel* heading_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    FrozenColumnsTable* table_ = nullptr;
    QChartView* chartView_ = nullptr;
    QString chartNote_;
    // The subtotal row shown under a filter, of the salespeople it shows.
    std::optional<report::TrendRow> subtotal_;
    std::unique_ptr<OrdersWindow> ordersWindow_;
};

}  // namespace gui
