#include "main/MainWindow.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "calendar/Period.h"
#include "data/DataModule.h"
#include "erp/Weeks.h"
#include "main/SummaryActions.h"
#include "main/TotalsLine.h"
#include "report/OrderSummary.h"
#include "report/PeriodState.h"
#include "report/SummaryTable.h"
#include "settings/LoginSettings.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "ui/Background.h"
#include "uimodel/Dialogs.h"

#include <QDir>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

template <class T, class... Args>
T* placed(QWidget* parent, int left, int top, int width, int height, Args&&... args) {
    auto* control = new T(parent, std::forward<Args>(args)...);
    control->setGeometry(left, top, width, height);
    return control;
}

}  // namespace

MainWindow::MainWindow(DataModule& dataModule, platform::Dialogs& dialogs, Clock today)
    : TForm(dialogs), dm_(dataModule), clock_(std::move(today)) {
    setWindowTitle(QStringLiteral("Form1"));
    setFont(platform::windowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    move(176, 263);
    resize(687, 530);
    createTopPanel();
    createSummaryPage();
    arrangeLayout();
    setKeyboardOrder();
    nameForScreenReaders();
    createQueries();
    bindEvents();
    createSummaryActions();
    guard([this] { startUp(); }, [this] { return QStringLiteral("start-up, ") + startUpStep_; });
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------------------------------------
// Building the window

void MainWindow::createTopPanel() {
    const QFont large = platform::largeFont();
    topPanel = new platform::TPanel(this);
    topPanel->setFixedHeight(72);
    topSplitter = new platform::TSplitter(this, topPanel);
    yearLabel = new platform::TLabel(topPanel, QStringLiteral("年："), large, 16, 14);
    monthLabel = new platform::TLabel(topPanel, QStringLiteral("月："), large, 104, 13);
    weekLabel = new platform::TLabel(topPanel, QStringLiteral("週："), large, 200, 10);
    weekRangeLabel = new platform::TLabel(topPanel, QStringLiteral("~"), large, 360, 11);
    jobListLabel = new platform::TLabel(topPanel, QStringLiteral("Batch_資料"), large, 17, 41);
    weekFirstDayText = new platform::TStaticText(topPanel, QStringLiteral("StaticText1"), 288, 15, 58, 17);
    weekLastDayText = new platform::TStaticText(topPanel, QStringLiteral("StaticText2"), 374, 15, 58, 17);
    monthSpin = placed<platform::TSpinEdit>(topPanel, 137, 7, 51, 29);
    weekSpin = placed<platform::TSpinEdit>(topPanel, 233, 8, 51, 29);
    for (platform::TSpinEdit* box : {monthSpin, weekSpin}) {
        box->setFont(large);
        box->setMinValue(1);
        box->setMaxValue(53);
        box->setText(QStringLiteral("1"));
    }
    yearEdit = placed<platform::TEdit>(topPanel, 49, 7, 51, 27);
    yearEdit->setFont(large);
    reportButton = placed<platform::TBitBtn>(topPanel, 496, 8, 75, 25);
    jobList = placed<platform::TComboBox>(topPanel, 97, 39, 196, 27);
    jobList->setFont(large);
    jobList->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 19px; }"));
    runAllButton = placed<platform::TBitBtn>(topPanel, 295, 39, 41, 25);
    stopButton = new QPushButton(QStringLiteral("停止"), topPanel);
    stopButton->setGeometry(340, 39, 60, 25);
    stopButton->setAccessibleName(QStringLiteral("停止"));
    stopButton->setAccessibleDescription(
        QStringLiteral("在目前作業完成後停止批次 (stop the batch after the running job)"));
    stopButton->hide();
}

void MainWindow::createSummaryPage() {
    summaryPanel = new platform::TPanel(this);
    pages = new platform::TPageControl(summaryPanel);
    summaryPage = new QWidget;
    pages->addTab(summaryPage, QStringLiteral("訂單(新模具)"));
    summaryGrid = new platform::TStringGrid(summaryPage, 9, 2);
    summarySplitter = new platform::TSplitter(summaryPage, nullptr);
    totalsLine = new TotalsLine(*summaryGrid, summaryPage);
    statusLine = new QLabel(summaryPage);
    statusLine->setWordWrap(true);
    statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLine->setAccessibleName(QStringLiteral("狀態 (status)"));
    statusLine->hide();
    // Figures stand right-aligned, as figures do; their texts stay as the fill writes them.
    for (int column = report::kFirstFigureColumn; column < report::kColumnCount; ++column)
        summaryGrid->cells().setColumnAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

void MainWindow::arrangeLayout() {
    auto* page = new QVBoxLayout(summaryPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(summarySplitter);
    page->addWidget(summaryGrid, 1);
    page->addWidget(totalsLine);
    page->addWidget(statusLine);
    auto* lower = new QVBoxLayout(summaryPanel);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->addWidget(pages);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(topPanel);
    window->addWidget(topSplitter);
    window->addWidget(summaryPanel, 1);
}

// Keyboard order within the top panel; the date labels take no focus.
void MainWindow::setKeyboardOrder() {
    QWidget::setTabOrder(monthSpin, weekSpin);
    QWidget::setTabOrder(weekSpin, yearEdit);
    QWidget::setTabOrder(yearEdit, reportButton);
    QWidget::setTabOrder(reportButton, jobList);
    QWidget::setTabOrder(jobList, runAllButton);
    QWidget::setTabOrder(runAllButton, summaryGrid);
}

// Names for screen readers and desktop automation.
void MainWindow::nameForScreenReaders() {
    // A label's buddy is what a screen reader reads it with; no caption has a mnemonic, so nothing
    // changes at the keyboard.
    yearLabel->setBuddy(yearEdit);
    monthLabel->setBuddy(monthSpin);
    weekLabel->setBuddy(weekSpin);
    yearEdit->setAccessibleName(QStringLiteral("年"));
    monthSpin->setAccessibleName(QStringLiteral("月"));
    monthSpin->editor()->setAccessibleName(QStringLiteral("月"));
    weekSpin->setAccessibleName(QStringLiteral("週"));
    weekSpin->editor()->setAccessibleName(QStringLiteral("週"));
    jobList->setAccessibleName(QStringLiteral("Batch_資料"));
    summaryGrid->setAccessibleName(QStringLiteral("訂單(新模具)"));
    runAllButton->setAccessibleName(QStringLiteral("OK"));
    runAllButton->setAccessibleDescription(
        QStringLiteral("執行清單中全部的統計作業 (run every listed statistics job)"));
    reportButton->setAccessibleName(QStringLiteral("OK"));
    reportButton->setAccessibleDescription(
        QStringLiteral("查詢業務銷售統計表 (fill the sales summary grid)"));
}

// The window's query components, all on the company connection.
void MainWindow::createQueries() {
    auto query = [this] {
        auto* q = new platform::Query(this);
        q->setConnection(dm_.companyDb);
        return q;
    };
    jobQuery = query();
    summaryQuery = query();
    jobRunner_ = std::make_unique<statistics::JobRunner>(*jobQuery);
    periodStateQuery_ = query();
    // The summary reads the salesperson list and every figure in one statement.
    summary_ = std::make_unique<report::OrderSummary>(summaryGrid->cells(), *summaryQuery);
}

// The four handled events. Both OK buttons are marked default; Enter in the year, month or week
// box presses the report button, the first of them, which only reads.
void MainWindow::bindEvents() {
    weekSpin->OnChange = guarded([this] { showWeekDates(); }, QStringLiteral("week labels"));
    runAllButton->OnClick = guarded([this] { runAllJobs(); }, QStringLiteral("batch run"));
    connect(stopButton, &QPushButton::clicked, this, [this] { stopRequested_ = true; });
    reportButton->OnClick = guarded([this] { showReport(); }, QStringLiteral("report"));
}

void MainWindow::createSummaryActions() {
    summaryActions_ = new SummaryActions(*this, *summaryGrid, dialogs(), clock_);
    summaryActions_->setCompanyConnection(dm_.companyDb);
    // A double-click on a figure opens the orders behind it; the view's cells start at grid row
    // and column 1.
    connect(summaryGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        summaryActions_->showOrdersBehind(index.column() + 1, index.row() + 1);
    });
    summaryActions_->setSavedHandler([this](const QString& path) {
        setStatus(QStringLiteral("已儲存 (saved): ") + QDir::toNativeSeparators(path));
    });
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainWindow::startUp() {
    // The failure log names each step as it always has.
    static constexpr std::pair<const char*, void (MainWindow::*)()> kSteps[] = {
        {"LoadLoginSettings", &MainWindow::loadLoginSettings},
        {"InitToday", &MainWindow::initToday},
        {"ShowDefaultPeriod", &MainWindow::showDefaultPeriod},
        {"ConfigureCompanyConnection", &MainWindow::configureCompanyConnection},
        {"ConfigureSystemConnection", &MainWindow::configureSystemConnection},
        {"LoadJobList", &MainWindow::loadJobList},
    };
    for (const auto& [name, step] : kSteps) {
        startUpStep_ = QLatin1String(name);  // names the step in the failure log
        (this->*step)();
    }
}

void MainWindow::loadLoginSettings() {
    companyCode_ = settings::readLoginSettings(dm_.deployment().windowsDirectory).mb001;
}

void MainWindow::initToday() {
    today_ = calendar::Today::of(clock_());
    loadCurrentWeek();
    showWeekDates();
}

void MainWindow::loadCurrentWeek() {
    platform::Query query;
    query.setConnection(dm_.systemDb);
    today_.week = static_cast<quint16>(calendar::lookUpCurrentWeek(query, today_.text));
}

void MainWindow::showDefaultPeriod() {
    yearEdit->setTextChecked(QString::number(today_.year));
    monthSpin->setValue(today_.month);
    monthSpin->setMinValue(1);
    monthSpin->setMaxValue(today_.month);
    const qint32 lastWeek = static_cast<qint32>(today_.week) - 1;
    weekSpin->setValue(lastWeek);
    weekSpin->setMinValue(1);
    weekSpin->setMaxValue(lastWeek);
}

void MainWindow::configureCompanyConnection() {
    dm_.configureCompany(companyCode_);
}

void MainWindow::configureSystemConnection() {
    dm_.configureSystem(companyCode_);
}

void MainWindow::loadJobList() {
    platform::Query query;
    query.setConnection(dm_.systemDb);
    statistics::loadJobItems(query, [this](const QString& item) { jobList->addItem(item); });
    if (jobList->itemCount() > 0) jobList->setItemIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Week labels

void MainWindow::showWeekDates() {
    const QDate first = erp::weekStart(today_.year, weekSpin->Value());
    weekFirstDayText->setCaption(calendar::labelText(first));
    weekLastDayText->setCaption(calendar::labelText(first.addDays(6)));
}

// ---------------------------------------------------------------------------------------------
// Statistics jobs and the batch run

calendar::PeriodBoxes MainWindow::periodBoxes() const {
    return {yearEdit->Text(), weekSpin->Value(), monthSpin->Value()};
}

// A job shows its code, then reads the boxes (a year typed while the code is shown counts), runs
// its statements and shows the failure box when it has not stored its rows. The statements run off
// the window's thread, so the window repaints and the Stop button answers meanwhile.
bool MainWindow::runJob(const statistics::JobSpec& job) {
    dialogs().showMessage(QLatin1String(job.code));
    const statistics::JobInputs inputs{companyCode_, periodBoxes()};
    statistics::JobOutcome outcome;
    platform::runInBackground([&] { outcome = jobRunner_->run(job, inputs); });
    if (!outcome.stored)
        dialogs().messageBox(QString::fromUtf8(statistics::kFailureText),
                             QString::fromUtf8(statistics::kFailureCaption));
    return outcome.stored;
}

bool MainWindow::runJobByCode(const QString& code) {
    const auto index = statistics::findJob(code);
    if (!index) return false;
    runJob(statistics::jobTable()[*index]);
    return true;
}

void MainWindow::runAllJobs() {
    if (batchRunning_) return;
    runBatch();
    // The report button pressed meanwhile fills the grid now, with what the batch stored.
    if (fillAfterBatch_) {
        fillAfterBatch_ = false;
        guard([this] { showReport(); }, [] { return QStringLiteral("report"); });
    }
}

void MainWindow::runBatch() {
    const auto count = static_cast<quint16>(std::min(jobList->itemCount(), statistics::kMaxJobListItems));
    batchRunning_ = true;
    stopRequested_ = false;
    runAllButton->setEnabled(false);
    stopButton->show();
    // However the batch ends, the window is ready for the next.
    const auto end = qScopeGuard([this] {
        batchRunning_ = false;
        runAllButton->setEnabled(true);
        stopButton->hide();
    });
    int stored = 0, failed = 0;
    quint16 done = 0;
    for (; done < count && !stopRequested_; ++done) {
        const auto index = statistics::findJob(statistics::itemCode(jobList->item(done)));
        if (!index) continue;  // names no job
        const statistics::JobSpec& job = statistics::jobTable()[*index];
        setStatus(QStringLiteral("正在執行 %1（清單 %2 / %3 已完成）(running %1, %2 of %3 done)")
                      .arg(QLatin1String(job.code))
                      .arg(done)
                      .arg(count));
        ++(runJob(job) ? stored : failed);
    }
    setStatus(QStringLiteral("%1：%2 個作業已儲存，%3 個失敗 (%4: %2 stored, %3 failed)")
                  .arg(done < count ? QStringLiteral("批次已停止") : QStringLiteral("批次完成"))
                  .arg(stored)
                  .arg(failed)
                  .arg(done < count ? QStringLiteral("batch stopped") : QStringLiteral("batch done")));
}

void MainWindow::setStatus(const QString& text) {
    statusLine->setText(text);
    statusLine->setVisible(!text.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Report

void MainWindow::showReport() {
    if (batchRunning_) {
        fillAfterBatch_ = true;  // the fill follows when the batch ends
        return;
    }
    if (pages->ActivePageIndex() == 0) fillOrderSummary();
}

void MainWindow::fillOrderSummary() {
    summaryActions_->setSummary(std::nullopt);  // nothing to export until a fill has found rows
    totalsLine->hide();
    setStatus(QString());
    const calendar::PeriodBoxes boxes = periodBoxes();
    const report::FillResult result = summary_->fill(companyCode_, boxes);
    const std::vector<report::ColumnState> states = showPeriodState(boxes);
    if (result == report::FillResult::NoData) {
        dialogs().warningIgnore(QString::fromUtf8(report::kNoDataText));
        return;
    }
    maximize();
    writeGridHeaders();
    // Wide enough to read every figure, not so wide that one long name hides the rest.
    constexpr int kWidestColumn = 320;
    summaryGrid->fitColumnsToContents(kWidestColumn);
    report::SummaryTable table =
        report::summaryFromGrid(summaryGrid->cells(), report::summaryTitle(companyCode_, boxes));
    table.yearFiguresStamp = report::latestStamp(states, report::yearQuantityColumn());
    totalsLine->setTotals(report::totalsRow(table));
    summaryActions_->setSummary(table);
}

// Beside the grid, never in its way: a failure to read the period's state is written to the
// failure log and said in the status line, and the fill stands.
std::vector<report::ColumnState> MainWindow::showPeriodState(const calendar::PeriodBoxes& boxes) {
    try {
        std::vector<report::ColumnState> states =
            report::readPeriodState(*periodStateQuery_, companyCode_, boxes);
        setStatus(report::periodStateText(states));
        return states;
    } catch (const platform::Exception& e) {
        platform::FailureLog::write(QStringLiteral("the period's state"), e.message());
        setStatus(QStringLiteral("無法讀取期間狀態 (the period's state cannot be read): ") + e.message());
        return {};
    }
}

void MainWindow::writeGridHeaders() {
    if (pages->ActivePageIndex() == 0) summary_->writeGridHeaders();
}
