#pragma once

#include "report/SummaryTable.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QKeySequence;
class QWidget;

namespace mainwindow {
class AttainmentWindow;
class OrdersWindow;
class TrendWindow;
}  // namespace mainwindow

namespace platform {
class Connection;
class Dialogs;
class TStringGrid;
}  // namespace platform

// What a sales team does with the summary next: export it (Excel, CSV, PDF), print it, and see
// who is behind target. Offered from a context menu on the grid and the usual shortcuts of the
// window, and only while the grid holds what a fill found: never before a fill, after a no-data
// warning or after a fill that failed. Nothing here changes the grid or the window's controls.
class SummaryActions : public QObject {
  public:
    SummaryActions(QWidget& window, platform::TStringGrid& grid, platform::Dialogs& dialogs,
                   std::function<QDate()> today);
    ~SummaryActions() override;

    // The summary that the last fill found, or nothing.
    void setSummary(std::optional<report::SummaryTable> summary);
    const std::optional<report::SummaryTable>& summary() const { return summary_; }

    QAction* exportExcelAction() const { return exportExcel_; }
    QAction* exportCsvAction() const { return exportCsv_; }
    QAction* exportPdfAction() const { return exportPdf_; }
    QAction* printAction() const { return print_; }
    QAction* previewAction() const { return preview_; }
    QAction* attainmentAction() const { return attainment_; }
    QAction* trendAction() const { return trend_; }
    // The attainment window last opened, if it is still open.
    mainwindow::AttainmentWindow* attainmentWindow() const;

    // The company connection on which the trend and the orders behind a figure read the orders.
    void setCompanyConnection(platform::Connection* company) { company_ = company; }
    // The trend window last opened, if it is still open.
    mainwindow::TrendWindow* trendWindow() const { return trendWindow_.get(); }
    // Opens the orders behind the summary's figure in a grid cell (column and row of the grid,
    // row 1 the first salesperson); nothing for a cell that is no job's figure.
    void showOrdersBehind(int column, int row);
    mainwindow::OrdersWindow* ordersWindow() const { return ordersWindow_.get(); }

    // Told the path of every file an export has written.
    void setSavedHandler(std::function<void(const QString& path)> saved) { saved_ = std::move(saved); }
    // Where the next export dialog opens: the folder of the last file saved, at first the home folder.
    const QString& exportFolder() const { return exportFolder_; }

  private:
    QAction* addAction(const QString& text, const QKeySequence& shortcut, std::function<void()> work,
                       const QString& operation);
    // Asks where to save and writes the file there; a failure is shown and logged.
    void exportTo(const QString& extension,
                  const std::function<void(const report::SummaryTable&, const QString&)>& write);
    void printOnPrinter();
    void showAttainment();
    void showTrend();

    QWidget& window_;
    platform::Dialogs& dialogs_;
    std::function<QDate()> today_;
    std::optional<report::SummaryTable> summary_;
    std::function<void(const QString&)> saved_;
    QString exportFolder_;
    QAction* exportExcel_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* exportPdf_ = nullptr;
    QAction* print_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* attainment_ = nullptr;
    QAction* trend_ = nullptr;
    platform::Connection* company_ = nullptr;
    std::unique_ptr<mainwindow::AttainmentWindow> attainmentWindow_;
    std::unique_ptr<mainwindow::TrendWindow> trendWindow_;
    std::unique_ptr<mainwindow::OrdersWindow> ordersWindow_;
};
