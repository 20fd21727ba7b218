/*
 * Holds the summary of the last fill that found rows and offers it for export, printing, preview
 * and further windows. Each menu action runs its work only while a summary is held, so the work
 * dereferences it without a check of its own. Setting or clearing the summary also switches the
 * actions on or off. A double-click on a figure takes a separate path with its own checks and
 * needs the company connection as well.
 */
#include "main/SummaryActions.h"

#include "base/Text.h"
#include "main/AttainmentWindow.h"
#include "main/ExportPrompt.h"
#include "main/OrdersWindow.h"
#include "main/SummaryPrint.h"
#include "main/TrendWindow.h"
#include "report/OrdersBehind.h"
#include "report/SummaryExport.h"
#include "ui/Controls.h"
#include "uimodel/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

SummaryActions::SummaryActions(QWidget& window, platform::TStringGrid& grid, platform::Dialogs& dialogs,
                               std::function<QDate()> today)
    : QObject(&window),
      window_(window),
      dialogs_(dialogs),
      today_(std::move(today)),
      exportFolder_(QDir::homePath()) {
    exportExcel_ = addAction(
        QStringLiteral("匯出 Excel… (Export to Excel)"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { exportTo(QStringLiteral("xlsx"), report::writeSummaryXlsx); },
        QStringLiteral("export to Excel"));
    exportCsv_ = addAction(
        QStringLiteral("匯出 CSV… (Export to CSV)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { exportTo(QStringLiteral("csv"), report::writeSummaryCsv); },
        QStringLiteral("export to CSV"));
    exportPdf_ = addAction(
        QStringLiteral("匯出 PDF… (Export to PDF)"), QKeySequence(),
        [this] { exportTo(QStringLiteral("pdf"), mainwindow::printSummaryToPdf); },
        QStringLiteral("export to PDF"));
    print_ = addAction(
        QStringLiteral("列印… (Print)"), QKeySequence(QKeySequence::Print), [this] { printOnPrinter(); },
        QStringLiteral("print"));
    preview_ = addAction(
        QStringLiteral("預覽列印… (Print preview)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { mainwindow::showSummaryPrintPreview(*summary_, &window_, &dialogs_); },
        QStringLiteral("print preview"));
    attainment_ = addAction(
        QStringLiteral("達成率… (Attainment)"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { showAttainment(); }, QStringLiteral("attainment"));
    trend_ = addAction(
        QStringLiteral("銷售趨勢… (Trend)"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { showTrend(); },
        QStringLiteral("trend"));
    // The menu lists the actions the grid holds; the shortcuts work anywhere in the window.
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : {exportExcel_, exportCsv_, exportPdf_, print_, preview_, attainment_, trend_}) {
        grid.addAction(action);
        window_.addAction(action);
    }
    // Starts with nothing to act on. This follows the creation of the actions because it
    // dereferences every one of them.
    setSummary(std::nullopt);
}

// Defaulted here, where the included headers complete the window types that the owning pointers
// delete.
SummaryActions::~SummaryActions() = default;

QAction* SummaryActions::addAction(const QString& text, const QKeySequence& shortcut,
                                   std::function<void()> work, const QString& operation) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    // Work and operation are captured by value, since the action fires long after the arguments
    // are gone.
    connect(action, &QAction::triggered, this, [this, work = std::move(work), operation] {
        if (!summary_) return;
        platform::guard(dialogs_, work, [operation] { return operation; });
    });
    return action;
}

void SummaryActions::setSummary(std::optional<report::SummaryTable> summary) {
    summary_ = std::move(summary);
    for (QAction* action : {exportExcel_, exportCsv_, exportPdf_, print_, preview_, attainment_, trend_}) {
        action->setEnabled(summary_.has_value());
        action->setVisible(summary_.has_value());
    }
}

// The write function decides the format; the extension serves the prompt and the suggested name,
// which ends in .csv for "csv".
void SummaryActions::exportTo(const QString& extension,
                              const std::function<void(const report::SummaryTable&, const QString&)>& write) {
    const QString path = mainwindow::askExportPath(
        dialogs_, extension, exportFolder_,
        QStringLiteral("業務銷售統計_%1.%2").arg(report::periodName(summary_->title), extension));
    // An empty path ends the export with the remembered folder unchanged.
    if (path.isEmpty()) return;
    // Writing comes first: if it throws, the folder is not remembered and the saved handler does
    // not report a file.
    write(*summary_, path);
    exportFolder_ = QFileInfo(path).absolutePath();
    if (saved_) saved_(path);
}

void SummaryActions::printOnPrinter() {
    QPrinter printer(QPrinter::HighResolution);
    // Set up before the dialog is built on the same printer, so the user's choices there come
    // last.
    mainwindow::setUpSummaryPrinter(printer);
    QPrintDialog dialog(&printer, &window_);
    if (dialog.exec() == QDialog::Accepted) mainwindow::printSummary(*summary_, printer);
}

void SummaryActions::showAttainment() {
    // The date is asked for at each opening. The new window is built before the assignment
    // destroys the previous one.
    attainmentWindow_ = std::make_unique<mainwindow::AttainmentWindow>(*summary_, today_(), dialogs_);
    attainmentWindow_->show();
}

// Null until the first opening; a pointer got here dangles once the view is opened again.
mainwindow::AttainmentWindow* SummaryActions::attainmentWindow() const {
    return attainmentWindow_.get();
}

void SummaryActions::showTrend() {
    trendWindow_ = std::make_unique<mainwindow::TrendWindow>(company_, summary_->title, dialogs_);
    trendWindow_->show();
}

// Column and row count from the grid's headers at 0, so with 5 summary rows, rows 1 to 5 pass and
// read entries 0 to 4.
void SummaryActions::showOrdersBehind(int column, int row) {
    if (!summary_ || !company_ || !report::isFigureColumn(column) || row < 1 ||
        row > static_cast<int>(summary_->rows.size()))
        return;
    // The column check above keeps this difference from going negative, which the cast would turn
    // into a huge index.
    const report::FigureColumn& figure =
        report::figureColumns()[static_cast<size_t>(column - report::kFirstFigureColumn)];
    if (report::isTargetColumn(figure)) return;  // targets are no orders' sum
    const report::SummaryTitle& title = summary_->title;
    platform::guard(
        dialogs_,
        [&] {
            const statistics::JobSpec& job = *figure.job;
            // A weekly job takes the week as its period number; a job of another kind takes the
            // month.
            const report::FigureSource source{
                &job, platform::strToInt(title.yearText),
                job.period == calendar::PeriodKind::Week ? title.week : title.month,
                report::cellText(summary_->rows[static_cast<size_t>(row - 1)], report::kCodeColumn)};
            platform::Query query;
            query.setConnection(company_);
            // The orders are read before the old window is replaced, so a read that throws leaves
            // that window in place.
            ordersWindow_ =
                std::make_unique<mainwindow::OrdersWindow>(report::readOrdersBehind(query, source), dialogs_);
            ordersWindow_->show();
        },
        [] { return QStringLiteral("the orders behind a figure"); });
}
