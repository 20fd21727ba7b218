#pragma once

// The orders behind a figure: the orders a job's rules count for the salesperson and period of a
// cell, with their totals, exportable as the summary is.

#include "report/OrdersBehind.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace platform {
class Dialogs;
}

namespace session {
class Reply;
class SessionThread;
}  // namespace session

namespace gui {

class OrdersWindow : public QWidget {
    Q_OBJECT

  public:
    // A top-level window (no parent: the caller owns it) on `orders`. The export buttons ask
    // `dialogs` where to save; a failure is shown there and logged.
    OrdersWindow(report::OrdersBehind orders, platform::Dialogs& dialogs, QWidget* parent = nullptr);

    const report::OrdersBehind& orders() const { return orders_; }
    QTableView* tableView() const { return table_; }
    QLabel* totalsLabel() const { return totals_; }
    QPushButton* exportExcelButton() const { return exportExcel_; }
    QPushButton* exportCsvButton() const { return exportCsv_; }

    // Asks where to save and writes the orders there, as .xlsx or .csv.
    void exportTo(const QString& extension);

  private:
    report::OrdersBehind orders_;
    platform::Dialogs& dialogs_;
    QStandardItemModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* totals_ = nullptr;
    QPushButton* exportExcel_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
};

// Asks `database` for the orders behind `source` on behalf of `owner`, and opens them in `window`
// when they arrive, unless `owner` has gone; a failure is shown through `dialogs` and logged.
// `answered` runs first when the answer comes. A question asked again for the same owner replaces
// one that still waits. Gives what it waits for, or nothing.
QString openOrdersBehind(session::SessionThread& database, const report::FigureSource& source,
                                 QObject* owner, platform::Dialogs& dialogs,
                                 std::unique_ptr<OrdersWindow>& window, std::function<void()> answered = {});

}  // namespace gui
