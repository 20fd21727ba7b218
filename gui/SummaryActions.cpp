#include "gui/SummaryActions.h"

#include "base/Exception.h"
#include "gui/AttainmentWindow.h"
#include "gui/ExportPrompt.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryModel.h"
#include "gui/SummaryPrint.h"
#include "gui/TargetsImportWindow.h"
#include "gui/TrendWindow.h"
#include "report/OrdersBehind.h"
#include "report/SummaryRead.h"
#include "report/SummaryExport.h"
#include "session/SessionThread.h"
#include "targets/TargetFile.h"
#include "ui/Controls.h"
#include "uimodel/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QHBoxLayout>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <utility>

namespace gui {

SummaryActions::SummaryActions(QWidget& window, platform::StringGrid& grid, SummaryModel& model,
                               session::SessionThread& database, platform::Dialogs& dialogs,
                               std::function<QDate()> today)
    : QObject(&window),
      window_(window),
      model_(model),
      database_(database),
      dialogs_(dialogs),
      today_(std::move(today)) {
    exportExcel_ = addAction(
        tr("匯出 Excel…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this](const report::Summary& s) { exportTo(s, QStringLiteral("xlsx"), report::writeSummaryXlsx); },
        QStringLiteral("export to Excel"));
    exportCsv_ = addAction(
        tr("匯出 CSV…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this](const report::Summary& s) { exportTo(s, QStringLiteral("csv"), report::writeSummaryCsv); },
        QStringLiteral("export to CSV"));
    exportPdf_ = addAction(
        tr("匯出 PDF…"), QKeySequence(),
        [this](const report::Summary& s) { exportTo(s, QStringLiteral("pdf"), printSummaryToPdf); },
        QStringLiteral("export to PDF"));
    print_ = addAction(
        tr("列印…"), QKeySequence(QKeySequence::Print), [this](const report::Summary& s) { printOnPrinter(s); },
        QStringLiteral("print"));
    preview_ = addAction(
        tr("預覽列印…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this](const report::Summary& s) { showSummaryPrintPreview(s, &window_, &dialogs_); },
        QStringLiteral("print preview"));
    attainment_ = addAction(
        tr("達成率…"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this](const report::Summary& s) { showAttainment(s); }, QStringLiteral("attainment"));
    trend_ = addAction(
        tr("銷售趨勢…"), QKeySequence(Qt::CTRL | Qt::Key_R), [this](const report::Summary& s) { showTrend(s); },
        QStringLiteral("trend"), Needs::Rows);
    importTargets_ = addAction(
        tr("匯入目標…"), QKeySequence(), [this](const report::Summary& s) { previewTargetsImport(s); },
        QStringLiteral("targets import"), Needs::Rows);
    targetsTemplate_ = addAction(
        tr("目標範本…"), QKeySequence(), [this](const report::Summary& s) { saveTargetsTemplate(s); },
        QStringLiteral("targets template"), Needs::Rows);
    // The menu lists the actions the grid holds; the shortcuts work anywhere in the window.
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : {exportExcel_, exportCsv_, exportPdf_, print_, preview_, attainment_, trend_,
                            importTargets_, targetsTemplate_}) {
        grid.addAction(action);
        window_.addAction(action);
    }
    connect(&model_, &SummaryModel::summaryChanged, this, [this] { offerActions(); });
    offerActions();
}

SummaryActions::~SummaryActions() = default;

namespace {

// The row of buttons beside a tab widget's tabs while there is room for it beside them; else one
// button that opens the same actions as a menu, so that no tab is pushed out of view.
class FittingActionRow : public QWidget {
  public:
    FittingActionRow(QTabWidget& tabs, QToolBar* row, QToolButton* menuButton, const QList<QAction*>& actions)
        : QWidget(&tabs), tabs_(tabs), row_(row), menuButton_(menuButton) {
        // The row's width changes as its actions are offered.
        for (QAction* action : actions)
            connect(action, &QAction::changed, this, [this] { fit(); }, Qt::QueuedConnection);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        row_->setParent(this);
        menuButton_->setParent(this);
        layout->addWidget(row_);
        layout->addWidget(menuButton_);
        tabs_.installEventFilter(this);
        fit();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &tabs_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) fit();
        return QWidget::eventFilter(watched, event);
    }

  private:
    void fit() {
        const int room = tabs_.width() - tabs_.tabBar()->sizeHint().width();
        // The tool bar's own hint, even while it is hidden.
        const bool rowFits = row_->sizeHint().width() <= room;
        if (row_->isVisibleTo(this) == rowFits && menuButton_->isVisibleTo(this) != rowFits) return;
        row_->setVisible(rowFits);
        menuButton_->setVisible(!rowFits);
        // The tab widget places its corner widget by its size hint, which has changed.
        updateGeometry();
    }

    QTabWidget& tabs_;
    QToolBar* row_;
    QToolButton* menuButton_;
};

}  // namespace

QWidget* SummaryActions::buttonRow(QTabWidget* parent) {
    auto* row = new QToolBar(parent);
    row->setObjectName(QStringLiteral("summaryActionRow"));
    row->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->setIconSize(QSize(1, 1));
    for (QAction* action : {exportExcel_, exportCsv_, exportPdf_, print_, attainment_, trend_, importTargets_,
                            targetsTemplate_}) {
        QToolButton* button = new QToolButton(row);
        button->setDefaultAction(action);
        // The button's own text carries the shortcut; the action's stays for the menu, which
        // shows its shortcut by itself. The button takes the action's text again whenever the
        // action changes (enabled or not), so the label is set again after it.
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        const auto label = [button, action, keys] {
            button->setText(keys.isEmpty() ? action->text() : action->text() + u' ' + keys);
        };
        label();
        connect(action, &QAction::changed, button, label);
        button->setAutoRaise(true);
        button->setFont(summaryFont(9));
        row->addWidget(button);
    }
    auto* menuButton = new QToolButton(parent);
    menuButton->setObjectName(QStringLiteral("summaryActionMenuButton"));
    menuButton->setText(tr("匯出與報表"));
    menuButton->setToolTip(tr("匯出、列印、達成率、銷售趨勢與目標"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAutoRaise(true);
    menuButton->setFont(summaryFont(9));
    auto* menu = new QMenu(menuButton);
    menu->addActions({exportExcel_, exportCsv_, exportPdf_, print_, preview_, attainment_, trend_});
    menu->addSeparator();
    menu->addActions({importTargets_, targetsTemplate_});
    menuButton->setMenu(menu);
    return new FittingActionRow(*parent, row, menuButton, menu->actions());
}

QAction* SummaryActions::addAction(const QString& text, const QKeySequence& shortcut,
                                   std::function<void(const report::Summary&)> work, const QString& operation,
                                   Needs needs) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, work = std::move(work), operation, needs] {
        model_.whenCurrent([this, work, operation, needs](const report::Summary& summary) {
            // A period without a figure or a target gives no file, print or attainment, as the
            // command line and the browser refuse it; the trend counts the orders themselves.
            if (needs == Needs::Figures && !report::hasFigures(summary)) {
                dialogs_.warningIgnore(QString::fromUtf8(report::kNoDataText));
                return;
            }
            platform::guard(dialogs_, [&] { work(summary); }, [operation] { return operation; });
        });
    });
    return action;
}

void SummaryActions::offerActions() {
    const bool offered = model_.summary().has_value();
    for (QAction* action : {exportExcel_, exportCsv_, exportPdf_, print_, preview_, attainment_, trend_}) {
        action->setEnabled(offered);
        action->setVisible(offered);
    }
    // The targets are a year's: the summary's, when it names one.
    const bool year = offered && model_.summary()->title.period.year().has_value();
    for (QAction* action : {importTargets_, targetsTemplate_}) {
        action->setEnabled(year);
        action->setVisible(year);
    }
}

void SummaryActions::exportTo(const report::Summary& summary, const QString& extension,
                              const std::function<void(const report::Summary&, const QString&)>& write) {
    const QString path = askExportPath(
        dialogs_, extension,
        QStringLiteral("業務銷售統計_%1.%2").arg(report::periodName(summary.title), extension));
    if (path.isEmpty()) return;
    write(summary, path);
    rememberExportFolder(path);
    emit saved(path);
}

void SummaryActions::printOnPrinter(const report::Summary& summary) {
    QPrinter printer(QPrinter::HighResolution);
    setUpSummaryPrinter(printer);
    QPrintDialog dialog(&printer, &window_);
    if (dialog.exec() != QDialog::Accepted) return;
    const int pages = printSummary(summary, printer);
    const QString file = printer.outputFileName();
    emit printed(file.isEmpty() ? printer.printerName() : QDir::toNativeSeparators(file), pages);
}

// The pace needs the year's month targets, read on the database thread after what runs there; the
// window opens with them. A year the summary cannot name has none to read.
void SummaryActions::showAttainment(const report::Summary& summary) {
    if (!profile_.refused.isEmpty()) throw platform::Exception(profile_.refused);
    const std::optional<qint32> year = summary.title.period.year();
    const auto open = [this, summary](const targets::YearTargets* yearTargets) {
        attainmentWindow_ =
            std::make_unique<AttainmentWindow>(summary, today_(), dialogs_, yearTargets, profile_.shares);
        attainmentWindow_->show();
    };
    if (!year) {
        open(nullptr);
        return;
    }
    const QString queuedBehind = database_.ask<targets::YearTargets>(
        this, tr("業績達成率"), [year = *year](session::Session& session) { return session.readYearTargets(year); },
        [this, open](const session::Answer<targets::YearTargets>& answer) {
            emit answered();
            platform::guard(
                dialogs_,
                [&] {
                    if (answer.failed()) throw platform::Exception(answer.failure());
                    open(&answer.result());
                },
                [] { return QStringLiteral("attainment"); });
        });
    if (!queuedBehind.isEmpty()) emit waiting(queuedBehind);
}

void SummaryActions::showTrend(const report::Summary& summary) {
    trendWindow_ = std::make_unique<TrendWindow>(database_, summary.title, dialogs_);
    trendWindow_->show();
}

// The file is read and checked here, as the command line reads it; the salespeople are checked
// and the rows listed by a dry run on the database thread, and only "匯入" in the preview stores
// them, all in one transaction.
void SummaryActions::previewTargetsImport(const report::Summary& summary) {
    const QString path = dialogs_.askOpenPath(tr("匯入目標"), exportFolder(), tr("目標檔 (*.xlsx *.csv)"));
    if (path.isEmpty()) return;
    std::map<QString, QString> names;
    for (const report::SummaryRow& row : summary.rows) names.emplace(row.code, row.name);
    const auto preview = [this, path, names](int year, const session::TargetsImport& dryRun) {
        importWindow_ = std::make_unique<TargetsImportWindow>(path, year, dryRun, names, &window_);
        importWindow_->setWindowModality(Qt::WindowModal);
        importWindow_->show();
    };
    auto content = std::make_shared<targets::TargetFileContent>();
    try {
        *content = targets::readTargetSheet(targets::readTargetFile(path));
    } catch (const targets::FileFault& e) {
        content->faults = QStringList{e.message()};
    }
    if (!content->faults.isEmpty()) {
        session::TargetsImport refused;
        refused.faults = content->faults;
        preview(0, refused);
        return;
    }
    const QString queuedBehind = database_.ask<session::TargetsImport>(
        this, tr("匯入目標"),
        [content](session::Session& session) { return session.importTargets(*content, true); },
        [this, content, preview](const session::Answer<session::TargetsImport>& answer) {
            emit answered();
            platform::guard(
                dialogs_,
                [&] {
                    if (answer.failed()) throw platform::Exception(answer.failure());
                    preview(content->targets.year, answer.result());
                    connect(importWindow_.get(), &TargetsImportWindow::importAsked, this,
                            [this, content] { storeTargets(content); });
                },
                [] { return QStringLiteral("targets import"); });
        });
    if (!queuedBehind.isEmpty()) emit waiting(queuedBehind);
}

void SummaryActions::storeTargets(std::shared_ptr<const targets::TargetFileContent> content) {
    if (importWindow_) importWindow_->setImporting(true);
    const QString queuedBehind = database_.ask<session::TargetsImport>(
        this, tr("匯入目標"),
        [content](session::Session& session) { return session.importTargets(*content, false); },
        [this, year = content->targets.year](const session::Answer<session::TargetsImport>& answer) {
            emit answered();
            if (importWindow_) importWindow_->setImporting(false);
            platform::guard(
                dialogs_,
                [&] {
                    if (answer.failed()) throw platform::Exception(answer.failure());
                    const session::TargetsImport& result = answer.result();
                    // The company's salespeople may have changed since the dry run.
                    if (!result.faults.isEmpty()) throw platform::Exception(result.faults.join(u'\n'));
                    model_.targetsStored(year);
                    if (importWindow_) importWindow_->accept();
                    emit targetsImported(static_cast<int>(result.rows.size()), year);
                },
                [] { return QStringLiteral("targets import"); });
        });
    if (!queuedBehind.isEmpty()) emit waiting(queuedBehind);
}

void SummaryActions::saveTargetsTemplate(const report::Summary& summary) {
    const int year = summary.title.period.year().value();
    const QString path = askExportPath(dialogs_, QStringLiteral("xlsx"), QStringLiteral("銷售目標_%1.xlsx").arg(year));
    if (path.isEmpty()) return;
    const QString queuedBehind = database_.ask<report::ExportTable>(
        this, tr("目標範本"), [year](session::Session& session) { return session.targetsTemplate(year); },
        [this, path](const session::Answer<report::ExportTable>& answer) {
            emit answered();
            platform::guard(
                dialogs_,
                [&] {
                    if (answer.failed()) throw platform::Exception(answer.failure());
                    report::writeTable(answer.result(), path);
                    rememberExportFolder(path);
                    emit saved(path);
                },
                [] { return QStringLiteral("targets template"); });
        });
    if (!queuedBehind.isEmpty()) emit waiting(queuedBehind);
}

void SummaryActions::showOrdersBehind(int column, int row) {
    const std::optional<report::Summary>& summary = model_.summary();
    if (!summary || !report::isFigureColumn(column) || row < 1 || row > static_cast<int>(summary->rows.size()))
        return;
    const report::FigureColumn& figure = report::figureColumnAt(column);
    const calendar::Period& period = summary->title.period;
    if (report::isTargetColumn(figure) || !period.year()) return;  // targets are no orders' sum
    const statistics::JobSpec& job = *figure.job;
    const report::SummaryRow& salesperson = summary->rows[static_cast<size_t>(row - 1)];
    const report::FigureSource source{
        &job, *period.year(), job.period == calendar::PeriodKind::Week ? period.week() : period.month(),
        salesperson.code, salesperson.name, std::nullopt};
    const QString queuedBehind =
        openOrdersBehind(database_, source, this, dialogs_, ordersWindow_, [this] { emit answered(); });
    if (!queuedBehind.isEmpty()) emit waiting(queuedBehind);
}

}  // namespace gui
