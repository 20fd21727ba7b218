#include "gui/MainWindow.h"

#include "base/FailureLog.h"
#include "erp/Weeks.h"
#include "gui/SummaryActions.h"
#include "gui/SummaryModel.h"
#include "gui/TotalsLine.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "session/BatchRun.h"
#include "session/SessionThread.h"
#include "statistics/JobList.h"
#include "uimodel/Dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gui {
namespace {

template <class T, class... Args>
T* placed(QWidget* parent, const char* name, int left, int top, int width, int height, Args&&... args) {
    auto* control = new T(parent, std::forward<Args>(args)...);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// What the status line says of a request that waits for the one running.
QString waitingText(const QString& running) {
    return QStringLiteral("等候「%1」完成…").arg(running);
}

}  // namespace

MainWindow::MainWindow(session::SessionThread& database, platform::Dialogs& dialogs)
    : GuardedWindow(dialogs), database_(database) {
    // Start-up's database steps run on the database thread while the controls are built here.
    std::future<session::StartUp> startUp =
        database_.begin<session::StartUp>([](session::Session& session) { return session.startUp(); });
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
    bindEvents();
    createSummaryActions();
    showStartUp(startUp.get());
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------------------------------------
// Building the window

void MainWindow::createTopPanel() {
    const QFont large = platform::largeFont();
    topPanel_ = new platform::ButtonFacePanel(this);
    topPanel_->setObjectName(QStringLiteral("topPanel"));
    topPanel_->setFixedHeight(72);
    topBar_ = new platform::ResizeBar(this, topPanel_);
    yearLabel_ = platform::placedLabel(topPanel_, QStringLiteral("年："), large, 16, 14);
    monthLabel_ = platform::placedLabel(topPanel_, QStringLiteral("月："), large, 104, 13);
    weekLabel_ = platform::placedLabel(topPanel_, QStringLiteral("週："), large, 200, 10);
    weekRangeLabel_ = platform::placedLabel(topPanel_, QStringLiteral("~"), large, 360, 11);
    jobListLabel_ = platform::placedLabel(topPanel_, QStringLiteral("Batch_資料"), large, 17, 41);
    weekFirstDay_ = new platform::FittedLabel(topPanel_, QStringLiteral("StaticText1"), 288, 15, 58, 17);
    weekFirstDay_->setObjectName(QStringLiteral("weekFirstDay"));
    weekLastDay_ = new platform::FittedLabel(topPanel_, QStringLiteral("StaticText2"), 374, 15, 58, 17);
    weekLastDay_->setObjectName(QStringLiteral("weekLastDay"));
    monthBox_ = placed<platform::SpinBox>(topPanel_, "monthBox", 137, 7, 51, 29);
    weekBox_ = placed<platform::SpinBox>(topPanel_, "weekBox", 233, 8, 51, 29);
    for (platform::SpinBox* box : {monthBox_, weekBox_}) {
        box->setFont(large);
        box->setMinimum(calendar::kStoredMinimum);
        box->setMaximum(calendar::kStoredMaximum);
        box->setText(QStringLiteral("1"));
    }
    yearBox_ = placed<platform::TextBox>(topPanel_, "yearBox", 49, 7, 51, 27);
    yearBox_->setFont(large);
    reportButton_ = placed<platform::OkButton>(topPanel_, "reportButton", 496, 8, 75, 25);
    jobList_ = placed<platform::PickList>(topPanel_, "jobList", 97, 39, 196, 27);
    jobList_->setFont(large);
    jobList_->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 19px; }"));
    runAllButton_ = placed<platform::OkButton>(topPanel_, "runAllButton", 295, 39, 41, 25);
    stopButton_ = new QPushButton(QStringLiteral("停止"), topPanel_);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setGeometry(340, 39, 60, 25);
    stopButton_->hide();
}

void MainWindow::createSummaryPage() {
    summaryPanel_ = new platform::ButtonFacePanel(this);
    summaryPanel_->setObjectName(QStringLiteral("summaryPanel"));
    summaryPages_ = new QTabWidget(summaryPanel_);
    summaryPages_->setObjectName(QStringLiteral("summaryPages"));
    summaryPage_ = new QWidget;
    summaryPages_->addTab(summaryPage_, QStringLiteral("訂單(新模具)"));
    summaryModel_ = new SummaryModel(database_, this);
    summaryGrid_ = new platform::StringGrid(summaryPage_, *summaryModel_);
    summaryGrid_->setObjectName(QStringLiteral("summaryGrid"));
    summaryBar_ = new platform::ResizeBar(summaryPage_, nullptr);
    totalsLine_ = new TotalsLine(*summaryGrid_, summaryPage_);
    totalsLine_->setObjectName(QStringLiteral("totalsLine"));
    statusLine_ = new QLabel(summaryPage_);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setWordWrap(true);
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLine_->hide();
    // Figures stand right-aligned, as figures do; their texts stay as the fill writes them.
    for (int column = report::kFirstFigureColumn; column < report::kColumnCount; ++column)
        summaryModel_->setColumnAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

void MainWindow::arrangeLayout() {
    auto* page = new QVBoxLayout(summaryPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(summaryBar_);
    page->addWidget(summaryGrid_, 1);
    page->addWidget(totalsLine_);
    page->addWidget(statusLine_);
    auto* lower = new QVBoxLayout(summaryPanel_);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->addWidget(summaryPages_);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(topPanel_);
    window->addWidget(topBar_);
    window->addWidget(summaryPanel_, 1);
}

// Keyboard order within the top panel; the date labels take no focus.
void MainWindow::setKeyboardOrder() {
    QWidget::setTabOrder(monthBox_, weekBox_);
    QWidget::setTabOrder(weekBox_, yearBox_);
    QWidget::setTabOrder(yearBox_, reportButton_);
    QWidget::setTabOrder(reportButton_, jobList_);
    QWidget::setTabOrder(jobList_, runAllButton_);
    QWidget::setTabOrder(runAllButton_, summaryGrid_);
}

// Names for screen readers and desktop automation.
void MainWindow::nameForScreenReaders() {
    // A label's buddy is what a screen reader reads it with; no caption has a mnemonic, so nothing
    // changes at the keyboard.
    yearLabel_->setBuddy(yearBox_);
    monthLabel_->setBuddy(monthBox_);
    weekLabel_->setBuddy(weekBox_);
    yearBox_->setAccessibleName(QStringLiteral("年"));
    monthBox_->setAccessibleName(QStringLiteral("月"));
    monthBox_->editor()->setAccessibleName(QStringLiteral("月"));
    weekBox_->setAccessibleName(QStringLiteral("週"));
    weekBox_->editor()->setAccessibleName(QStringLiteral("週"));
    jobList_->setAccessibleName(QStringLiteral("Batch_資料"));
    summaryGrid_->setAccessibleName(QStringLiteral("訂單(新模具)"));
    runAllButton_->setAccessibleName(QStringLiteral("OK"));
    runAllButton_->setAccessibleDescription(
        tr("執行清單中全部的統計作業"));
    reportButton_->setAccessibleName(QStringLiteral("OK"));
    reportButton_->setAccessibleDescription(
        tr("查詢業務銷售統計表"));
    stopButton_->setAccessibleName(QStringLiteral("停止"));
    stopButton_->setAccessibleDescription(
        tr("停止批次與執行中的作業，該作業不儲存"));
    statusLine_->setAccessibleName(tr("狀態"));
}

// The handled events. Both OK buttons are marked default; Enter in the year, month or week box
// presses the report button, the first of them, which only reads.
void MainWindow::bindEvents() {
    const auto weekDates = [this] {
        guard([this] { showWeekDates(); }, [] { return QStringLiteral("week labels"); });
    };
    connect(weekBox_, &platform::SpinBox::textChanged, this, weekDates);
    connect(yearBox_, &QLineEdit::textChanged, this, weekDates);
    connect(runAllButton_, &QPushButton::clicked, this,
            [this] { guard([this] { runAllJobs(); }, [] { return QStringLiteral("batch run"); }); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopBatch(); });
    connect(reportButton_, &QPushButton::clicked, this,
            [this] { guard([this] { showReport(); }, [] { return QStringLiteral("report"); }); });
}

void MainWindow::createSummaryActions() {
    summaryActions_ = new SummaryActions(*this, *summaryGrid_, *summaryModel_, database_, dialogs(),
                                         [this] { return today_.date; });
    // The summary's actions within reach of the mouse, in the free end of the page's tab row: no
    // widget of the window moves for them.
    summaryPages_->setCornerWidget(summaryActions_->buttonRow(summaryPages_), Qt::TopRightCorner);
    // A double-click on a figure opens the orders behind it; the view's cells start at grid row
    // and column 1.
    connect(summaryGrid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        summaryActions_->showOrdersBehind(index.column() + 1, index.row() + 1);
    });
    connect(summaryActions_, &SummaryActions::saved, this, [this](const QString& path) {
        setStatus(tr("已儲存：%1").arg(QDir::toNativeSeparators(path)));
    });
    connect(summaryActions_, &SummaryActions::targetsImported, this, [this](int rows, int year) {
        setStatus(tr("已匯入 %n 筆目標（%1 年）", nullptr, rows).arg(year));
    });
    connect(summaryActions_, &SummaryActions::printed, this, [this](const QString& where, int pages) {
        setStatus(tr("已送到 %1：%n 頁", nullptr, pages).arg(where));
    });
    // While the orders behind a figure wait, the status line says so; then it says again what it
    // said before, unless something else has been said meanwhile.
    connect(summaryActions_, &SummaryActions::waiting, this, [this](const QString& running) {
        statusBeforeWaiting_ = statusLine_->isVisible() ? statusLine_->text() : QString();
        setStatus(waitingText(running));
        waitingStatus_ = statusLine_->text();
    });
    // A fill, from the report button or an action on a summary a job has made stale.
    connect(summaryModel_, &SummaryModel::fillStarted, this, &MainWindow::showFillStarted);
    connect(summaryModel_, &SummaryModel::fillEnded, this,
            [this](const session::SummaryFill* fill, const QString& failure) {
                guard([&] { showFill(fill, failure); }, [] { return QStringLiteral("report"); });
            });
    connect(summaryActions_, &SummaryActions::answered, this, [this] {
        if (!waitingStatus_.isEmpty() && statusLine_->text() == waitingStatus_)
            setStatus(statusBeforeWaiting_);
        waitingStatus_.clear();
    });
}

// ---------------------------------------------------------------------------------------------
// Start-up

// The window's own effects of start-up follow in the steps' order, and a failing step is shown
// before the window is.
void MainWindow::showStartUp(const session::StartUp& s) {
    using session::StartUpStep;
    companyCode_ = s.companyCode;
    today_ = s.today;
    if (s.ran(StartUpStep::InitToday)) showWeekDates();
    if (s.ran(StartUpStep::ShowDefaultPeriod)) showDefaultPeriod(s.defaultPeriod);
    if (s.ran(StartUpStep::ConfigureSystemConnection)) showJobList(s);
    if (s.failedStep != StartUpStep::Done) {
        platform::FailureLog::write(QStringLiteral("start-up, ") + session::stepName(s.failedStep),
                                    s.failure);
        dialogs().showFailure(s.failure);
    }
}

void MainWindow::showDefaultPeriod(const calendar::DefaultPeriod& period) {
    yearBox_->setText(period.yearText);
    monthBox_->setValue(period.month);
    monthBox_->setMinimum(1);
    monthBox_->setMaximum(period.monthMaximum);
    weekBox_->setValue(period.week);
    weekBox_->setMinimum(1);
    weekBox_->setMaximum(period.weekMaximum);
}

// The items read before a failing row stay; only a whole list selects its first item.
void MainWindow::showJobList(const session::StartUp& startUp) {
    for (const QString& item : startUp.jobItems) jobList_->appendItem(item);
    if (startUp.ran(session::StartUpStep::LoadJobList) && jobList_->count() > 0) jobList_->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Week labels

// The week of the year in the year box, or of today's year while the box holds no year from 1 to
// 9999; the labels show the whole week, Sunday to Saturday, also at the year's turn.
void MainWindow::showWeekDates() {
    const std::optional<erp::DayRange> chosen = chosenPeriod().wholeWeek();
    const QDate first = chosen ? chosen->first : erp::weekStart(today_.year, weekBox_->value());
    weekFirstDay_->setFittedText(calendar::labelText(first));
    weekLastDay_->setFittedText(calendar::labelText(first.addDays(6)));
}

// ---------------------------------------------------------------------------------------------
// Statistics jobs and the batch run

calendar::Period MainWindow::chosenPeriod() const {
    return calendar::Period::fromBoxes(yearBox_->text(), weekBox_->value(), monthBox_->value());
}

void MainWindow::runAllJobs() {
    if (batch_) return;
    QStringList items;
    for (int i = 0; i < jobList_->count(); ++i) items << jobList_->itemText(i);
    // Each job reads the boxes when it runs, after its code box: a year typed meanwhile counts.
    batch_ = new session::BatchRun(database_, statistics::itemCodes(items), [this] { return chosenPeriod(); }, this);
    batch_->setAskBeforeEachJob(true);
    // One batch of a company at a time: beside another, from any window, browser or schedule,
    // this one does not start, and says whose is running.
    batch_->setHolder(session::BatchHolder::here(QStringLiteral("window")));
    connect(batch_, &session::BatchRun::refused, this, [this](const session::BatchHolder& running) {
        guard(
            [&] {
                dialogs().messageBox(tr("另一個批次正在執行：%1。請等它結束再執行。").arg(running.description()),
                                     tr("批次"));
            },
            [] { return QStringLiteral("batch run"); });
    });
    connect(batch_, &session::BatchRun::questionAsked, this, &MainWindow::askAboutJob);
    connect(batch_, &session::BatchRun::jobStarted, this, [this](const statistics::JobSpec& job) {
        if (!batch_ || batch_->progress().stopRequested()) return;
        setStatus(tr("正在執行 %1（清單 %2 / %3 已完成）")
                      .arg(QLatin1String(job.code))
                      .arg(batch_->progress().itemsDone())
                      .arg(batch_->progress().itemCount()));
    });
    // The grid stays as it was filled (the batch never refills it), but no longer says what is
    // stored.
    connect(batch_, &session::BatchRun::jobStored, summaryModel_, &SummaryModel::jobStored);
    connect(batch_, &session::BatchRun::jobFailed, this, &MainWindow::showJobFailed);
    connect(batch_, &session::BatchRun::finished, this, &MainWindow::endBatch);
    runAllButton_->setEnabled(false);
    stopButton_->show();
    batch_->start();
}

// A job shows its code before it runs. The batch handles no failure of its own: one raised here
// ends it at once, the remaining items unrun, and goes to the default failure handler.
void MainWindow::askAboutJob(const statistics::JobSpec& job) {
    session::BatchRun* batch = batch_;
    const bool shown = showBatchBox([&] {
        // The job waits for OK; the status line says it runs once it does (jobStarted).
        setStatus(tr("%1 等候按下確定（清單 %2 / %3 已完成）")
                      .arg(QLatin1String(job.code))
                      .arg(batch->progress().itemsDone())
                      .arg(batch->progress().itemCount()));
        dialogs().showMessage(QLatin1String(job.code));
    });
    const bool closeAsked = std::exchange(closeAskedDuringBox_, false);
    // Held first, the answer keeps the job from starting until the close question is answered.
    if (closeAsked && shown) batch->hold();
    if (shown) {
        batch->answer(true);
    } else {
        batch->breakOff();
    }
    if (closeAsked && askToStopForClose()) close();
}

// The failure box of a job that has not stored its rows; a stopped job shows none.
void MainWindow::showJobFailed() {
    session::BatchRun* batch = batch_;
    const bool shown = showBatchBox([&] {
        dialogs().messageBox(QString::fromUtf8(statistics::kFailureText),
                             QString::fromUtf8(statistics::kFailureCaption));
    });
    if (!shown) batch->breakOff();
    // The batch goes on to its next job after this; a close asked meanwhile holds it there.
    if (std::exchange(closeAskedDuringBox_, false) && askToStopForClose()) close();
}

bool MainWindow::showBatchBox(const std::function<void()>& show) {
    batchBoxOpen_ = true;
    const bool shown = guard(show, [] { return QStringLiteral("batch run"); });
    batchBoxOpen_ = false;
    return shown;
}

// The status line says at once that the batch stops; it ends when the running statement has, which
// the database ends within a fraction of a second, whatever it waits for.
void MainWindow::stopBatch() {
    if (!batch_) return;
    const std::optional<statistics::JobSpec> running = batch_->jobRunning() ? batch_->currentJob() : std::nullopt;
    batch_->stop();
    if (!batch_) return;  // ended at once, between jobs
    stopButton_->setEnabled(false);
    setStatus(running ? tr("正在停止 %1…").arg(QLatin1String(running->code)) : tr("正在停止批次…"));
}

void MainWindow::endBatch() {
    session::BatchRun* run = std::exchange(batch_, nullptr);
    run->deleteLater();
    const statistics::JobBatch& batch = run->progress();
    runAllButton_->setEnabled(true);
    stopButton_->hide();
    stopButton_->setEnabled(true);
    const QString how =
        run->brokenOff() ? tr("批次中斷") : batch.wasStopped() ? tr("批次已停止") : tr("批次完成");
    QString end = tr("%1：%2 個作業已儲存，%3 個失敗").arg(how).arg(batch.stored()).arg(batch.failed());
    if (const auto& running = run->refusedBy())
        end = tr("批次未執行：另一個批次正在執行（%1）").arg(running->description());
    if (const statistics::JobSpec* stopped = batch.stoppedJob())
        end += tr("；%1 已中止，未儲存").arg(QLatin1String(stopped->code));
    if (summaryModel_->stale()) end += tr("　表格仍是批次前的數字；匯出、列印、達成率與趨勢會先重新查詢");
    setStatus(end);
    // The report button pressed meanwhile fills the grid now, with what the batch stored.
    if (fillAfterBatch_) {
        fillAfterBatch_ = false;
        guard([this] { showReport(); }, [] { return QStringLiteral("report"); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (batch_ && !closeAgreed_) {
        // A batch's box is open: the close is asked when it has closed. The question is open: it
        // is the answer to this close too.
        if (batchBoxOpen_) closeAskedDuringBox_ = true;
        if (batchBoxOpen_ || closeQuestionOpen_ || !askToStopForClose()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void MainWindow::closeAskedWhileBlocked() {
    if (batch_ && batchBoxOpen_) closeAskedDuringBox_ = true;
}

bool MainWindow::askToStopForClose() {
    if (!batch_) return true;
    batch_->hold();
    closeQuestionOpen_ = true;
    bool stop = false;
    const bool asked = guard(
        [&] {
            stop = dialogs().confirm(tr("批次執行中。要停止批次並關閉嗎？執行中的作業不會儲存。"),
                                     tr("停止批次"));
        },
        [] { return QStringLiteral("close"); });
    closeQuestionOpen_ = false;
    // The batch may have ended meanwhile (a failure box that could not be shown breaks it off).
    if (!batch_) return asked && stop;
    if (asked && stop) {
        closeAgreed_ = true;
        stopBatch();
        return true;
    }
    batch_->resume();
    return false;
}

void MainWindow::setStatus(const QString& text) {
    statusLine_->setText(text);
    statusLine_->setVisible(!text.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Report

void MainWindow::showReport() {
    if (batch_) {
        fillAfterBatch_ = true;  // the fill follows when the batch ends
        return;
    }
    if (summaryPages_->currentIndex() == 0) summaryModel_->fill(chosenPeriod());
}

void MainWindow::showFillStarted(const QString& queuedBehind) {
    totalsLine_->hide();
    setStatus(queuedBehind.isEmpty() ? QString() : waitingText(queuedBehind));
}

// What the window shows of a fill beside the grid, which the model has filled: the period's
// state on the status line, the no-data warning, a failure, or the window maximised with the
// columns fitted and the totals under them.
void MainWindow::showFill(const session::SummaryFill* fill, const QString& failure) {
    setStatus(QString());
    if (!fill) throw platform::Exception(failure);
    const report::Summary& summary = fill->reading.summary;
    if (!fill->reading.stoppedBy) {
        const QString state = fill->stateProblem.isEmpty()
                                  ? report::periodStateText(fill->states)
                                  : tr("無法讀取期間狀態：%1").arg(fill->stateProblem);
        // A week at the year's turn: the days its figures count, beside the whole week's labels.
        const QString partWeek = summary.title.period.partWeekText();
        setStatus(partWeek.isEmpty() ? state : partWeek + QStringLiteral("　") + state);
    }
    if (summary.rows.empty()) {
        dialogs().warningIgnore(QString::fromUtf8(report::kNoDataText));
        return;
    }
    // A year that is no number stops the fill at the first year figure: the row count stays.
    if (fill->reading.stoppedBy) throw platform::Exception(failure);
    maximize();
    // Wide enough to read every figure, not so wide that one long name hides the rest.
    constexpr int kWidestColumn = 320;
    summaryGrid_->fitColumnsToContents(kWidestColumn);
    totalsLine_->setTotals(summaryModel_->shownTotals());
}

}  // namespace gui
