#include "main/MainWindow.h"

#include "calendar/Period.h"
#include "data/DataModule.h"
#include "erp/Weeks.h"
#include "main/SummaryActions.h"
#include "report/OrderSummary.h"
#include "report/SummaryTable.h"
#include "settings/LoginSettings.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "uimodel/Dialogs.h"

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
}

void MainWindow::createSummaryPage() {
    summaryPanel = new platform::TPanel(this);
    pages = new platform::TPageControl(summaryPanel);
    summaryPage = new QWidget;
    pages->addTab(summaryPage, QStringLiteral("訂單(新模具)"));
    summaryGrid = new platform::TStringGrid(summaryPage, 9, 2);
    summarySplitter = new platform::TSplitter(summaryPage, nullptr);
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
    reportButton->setAccessibleDescription(QStringLiteral("查詢業務銷售統計表 (fill the sales summary grid)"));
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
    // The summary reads the salesperson list and every figure in one statement.
    summary_ = std::make_unique<report::OrderSummary>(summaryGrid->cells(), *summaryQuery);
}

// The four handled events. Both OK buttons are marked default; Enter in the year, month or week
// box presses the report button, the first of them, which only reads.
void MainWindow::bindEvents() {
    weekSpin->OnChange = guarded([this] { showWeekDates(); }, QStringLiteral("week labels"));
    runAllButton->OnClick = guarded([this] { runAllJobs(); }, QStringLiteral("batch run"));
    reportButton->OnClick = guarded([this] { showReport(); }, QStringLiteral("report"));
}

void MainWindow::createSummaryActions() {
    summaryActions_ = new SummaryActions(*this, *summaryGrid, dialogs(), clock_);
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
// its statements and shows the failure box when it has not stored its rows.
void MainWindow::runJob(const statistics::JobSpec& job) {
    dialogs().showMessage(QLatin1String(job.code));
    const statistics::JobOutcome outcome = jobRunner_->run(job, {companyCode_, periodBoxes()});
    if (!outcome.stored)
        dialogs().messageBox(QString::fromUtf8(statistics::kFailureText),
                             QString::fromUtf8(statistics::kFailureCaption));
}

bool MainWindow::runJobByCode(const QString& code) {
    const auto index = statistics::findJob(code);
    if (!index) return false;
    runJob(statistics::jobTable()[*index]);
    return true;
}

void MainWindow::runAllJobs() {
    const auto count = static_cast<quint16>(std::min(jobList->itemCount(), statistics::kMaxJobListItems));
    for (quint16 i = 0; i < count; ++i) runJobByCode(statistics::itemCode(jobList->item(i)));
}

// ---------------------------------------------------------------------------------------------
// Report

void MainWindow::showReport() {
    if (pages->ActivePageIndex() == 0) fillOrderSummary();
}

void MainWindow::fillOrderSummary() {
    summaryActions_->setSummary(std::nullopt);  // nothing to export until a fill has found rows
    const calendar::PeriodBoxes boxes = periodBoxes();
    if (summary_->fill(companyCode_, boxes) == report::FillResult::NoData) {
        dialogs().warningIgnore(QString::fromUtf8(report::kNoDataText));
        return;
    }
    maximize();
    writeGridHeaders();
    // Wide enough to read every figure, not so wide that one long name hides the rest.
    constexpr int kWidestColumn = 320;
    summaryGrid->fitColumnsToContents(kWidestColumn);
    summaryActions_->setSummary(
        report::summaryFromGrid(summaryGrid->cells(), report::summaryTitle(companyCode_, boxes)));
}

void MainWindow::writeGridHeaders() {
    if (pages->ActivePageIndex() == 0) summary_->writeGridHeaders();
}
