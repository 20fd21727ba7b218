#pragma once

#include "report/Summary.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QKeySequence;
class QWidget;

namespace platform {
class Dialogs;
class StringGrid;
}  // namespace platform

namespace session {
class SessionThread;
}

namespace gui {

class AttainmentWindow;
class OrdersWindow;
class TrendWindow;

// What a sales team does with the summary next: export it (Excel, CSV, PDF), print it, see who is
// behind target, the trend, and the orders behind a figure. Offered from a context menu on the
// grid and the usual shortcuts of the window, and only while the grid holds what a fill found:
// never before a fill, after a no-data warning or after a fill that failed. Everything here reads
// the summary as data; nothing changes the grid or the window's controls.
class SummaryActions : public QObject {
    Q_OBJECT

  public:
    // The trend and the orders behind a figure are read on `database`; the attainment's pace counts
    // to the day `today` gives when the figures carry none.
    SummaryActions(QWidget& window, platform::StringGrid& grid, session::SessionThread& database,
                   platform::Dialogs& dialogs, std::function<QDate()> today);
    ~SummaryActions() override;

    // The summary that the last fill found, or nothing; a new one is current. An action waiting
    // for a stale summary to be read again goes on with it, or is dropped with nothing.
    void setSummary(std::optional<report::Summary> summary);
    // A fill has started: nothing to act on until it ends (an action waiting for it still waits).
    void fillStarted();
    const std::optional<report::Summary>& summary() const { return summary_; }

    // A job has stored figures the summary shows since it was read: export, print, attainment and
    // the trend ask for it again first (refillRequested) and go on when setSummary() brings it.
    void markStale();
    bool stale() const { return stale_; }

    QAction* exportExcelAction() const { return exportExcel_; }
    QAction* exportCsvAction() const { return exportCsv_; }
    QAction* exportPdfAction() const { return exportPdf_; }
    QAction* printAction() const { return print_; }
    QAction* previewAction() const { return preview_; }
    QAction* attainmentAction() const { return attainment_; }
    QAction* trendAction() const { return trend_; }
    // A row of buttons for the actions, each naming its shortcut: "匯出 Excel… Ctrl+E".
    QWidget* buttonRow(QWidget* parent);

    // The windows last opened, while they are open.
    AttainmentWindow* attainmentWindow() const { return attainmentWindow_.get(); }
    TrendWindow* trendWindow() const { return trendWindow_.get(); }
    OrdersWindow* ordersWindow() const { return ordersWindow_.get(); }

    // Asks for the orders behind the summary's figure in a grid cell (column and row of the grid,
    // row 1 the first salesperson) and opens them when they arrive; nothing for a cell that is no
    // job's figure.
    void showOrdersBehind(int column, int row);

    // Where the next export dialog opens: the folder of the last file saved, at first the home folder.
    const QString& exportFolder() const { return exportFolder_; }

  signals:
    // An export has written the file at `path`.
    void saved(const QString& path);
    // A request waits for `running` to end; then it was answered.
    void waiting(const QString& running);
    void answered();
    // An action needs the stale summary's period read again.
    void refillRequested(const report::SummaryTitle& title);

  private:
    QAction* addAction(const QString& text, const QKeySequence& shortcut, std::function<void()> work,
                       const QString& operation);
    // Asks where to save and writes the file there; a failure is shown and logged.
    void exportTo(const QString& extension,
                  const std::function<void(const report::Summary&, const QString&)>& write);
    void printOnPrinter();
    void showAttainment();
    void showTrend();

    QWidget& window_;
    session::SessionThread& database_;
    platform::Dialogs& dialogs_;
    std::function<QDate()> today_;
    std::optional<report::Summary> summary_;
    bool stale_ = false;
    std::function<void()> afterRefill_;  // the action that waits for the summary read again
    QString exportFolder_;
    QAction* exportExcel_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* exportPdf_ = nullptr;
    QAction* print_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* attainment_ = nullptr;
    QAction* trend_ = nullptr;
    std::unique_ptr<AttainmentWindow> attainmentWindow_;
    std::unique_ptr<TrendWindow> trendWindow_;
    std::unique_ptr<OrdersWindow> ordersWindow_;
};

}  // namespace gui
