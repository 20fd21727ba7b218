#pragma once

#include "report/Attainment.h"
#include "report/Summary.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QKeySequence;
class QTabWidget;
class QWidget;

namespace platform {
class Dialogs;
class StringGrid;
}  // namespace platform

namespace session {
class SessionThread;
}

namespace targets {
struct TargetFileContent;
}

namespace gui {

class SummaryModel;
class AttainmentWindow;

// The seasonal profile of the settings ([Targets] MonthlyShares) as start-up read it: the shares,
// nothing (the pace is even by days), or why the settings' shares are refused.
struct PaceProfile {
    std::optional<report::MonthShares> shares;
    QString refused;
};
class OrdersWindow;
class TargetsImportWindow;
class TrendWindow;

// What a sales team does with the summary next: export it (Excel, CSV, PDF), print it, see who is
// behind target, the trend, and the orders behind a figure; and, for the summary's year, import
// the month targets or write their template. Offered from a context menu on the
// grid and the usual shortcuts of the window, and only while the model holds what a fill found:
// never before a fill, after a no-data warning or after a fill that failed. Everything here reads
// the model's summary as data, as stored now (SummaryModel::whenCurrent()); nothing changes the
// grid or the window's controls.
class SummaryActions : public QObject {
    Q_OBJECT

  public:
    // The actions of `model`'s summary, in `grid`'s menu; the trend and the orders behind a figure
    // are read on `database`; the attainment's pace counts to the day `today` gives when the
    // figures carry none.
    SummaryActions(QWidget& window, platform::StringGrid& grid, SummaryModel& model,
                   session::SessionThread& database, platform::Dialogs& dialogs, std::function<QDate()> today);
    ~SummaryActions() override;

    // The profile attainment's pace follows; a refused one is shown, and attainment not opened,
    // until the settings are set right. None until set: the even pace.
    void setPaceProfile(PaceProfile profile) { profile_ = std::move(profile); }

    QAction* exportExcelAction() const { return exportExcel_; }
    QAction* exportCsvAction() const { return exportCsv_; }
    QAction* exportPdfAction() const { return exportPdf_; }
    QAction* printAction() const { return print_; }
    QAction* previewAction() const { return preview_; }
    QAction* attainmentAction() const { return attainment_; }
    QAction* trendAction() const { return trend_; }
    QAction* importTargetsAction() const { return importTargets_; }
    QAction* targetsTemplateAction() const { return targetsTemplate_; }
    // A row of buttons for the actions beside `tabs`' tabs, each naming its shortcut: "匯出 Excel…
    // Ctrl+E"; one menu button for them where the tabs leave too little room.
    QWidget* buttonRow(QTabWidget* tabs);

    // The windows last opened, while they are open.
    AttainmentWindow* attainmentWindow() const { return attainmentWindow_.get(); }
    TrendWindow* trendWindow() const { return trendWindow_.get(); }
    OrdersWindow* ordersWindow() const { return ordersWindow_.get(); }
    TargetsImportWindow* targetsImportWindow() const { return importWindow_.get(); }

    // Asks for the orders behind the summary's figure in a grid cell (column and row of the grid,
    // row 1 the first salesperson) and opens them when they arrive; nothing for a cell that is no
    // job's figure.
    void showOrdersBehind(int column, int row);


  signals:
    // An export has written the file at `path`.
    void saved(const QString& path);
    // The summary went to the printer (or the file) `where`, in `pages` pages.
    void printed(const QString& where, int pages);
    // A request waits for `running` to end; then it was answered.
    void waiting(const QString& running);
    void answered();
    // An import stored `rows` target rows of `year`.
    void targetsImported(int rows, int year);

  private:
    // What an action needs of the summary: a figure or a target, or only its salespeople.
    enum class Needs { Figures, Rows };
    QAction* addAction(const QString& text, const QKeySequence& shortcut,
                       std::function<void(const report::Summary&)> work, const QString& operation,
                       Needs needs = Needs::Figures);
    // Offered while the model holds a summary.
    void offerActions();
    // Asks where to save and writes the file there; a failure is shown and logged.
    void exportTo(const report::Summary& summary, const QString& extension,
                  const std::function<void(const report::Summary&, const QString&)>& write);
    void printOnPrinter(const report::Summary& summary);
    void showAttainment(const report::Summary& summary);
    void showTrend(const report::Summary& summary);
    // Asks for a target file, reads and checks it as the command line does, and previews what a
    // dry run would store; its "匯入" stores it (storeTargets()).
    void previewTargetsImport(const report::Summary& summary);
    void storeTargets(std::shared_ptr<const targets::TargetFileContent> content);
    // The template of the summary's year, as --targets-template writes it, where the user says.
    void saveTargetsTemplate(const report::Summary& summary);

    QWidget& window_;
    SummaryModel& model_;
    session::SessionThread& database_;
    platform::Dialogs& dialogs_;
    std::function<QDate()> today_;
    PaceProfile profile_;
    QAction* exportExcel_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* exportPdf_ = nullptr;
    QAction* print_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* attainment_ = nullptr;
    QAction* trend_ = nullptr;
    QAction* importTargets_ = nullptr;
    QAction* targetsTemplate_ = nullptr;
    std::unique_ptr<AttainmentWindow> attainmentWindow_;
    std::unique_ptr<TrendWindow> trendWindow_;
    std::unique_ptr<OrdersWindow> ordersWindow_;
    std::unique_ptr<TargetsImportWindow> importWindow_;
};

}  // namespace gui
