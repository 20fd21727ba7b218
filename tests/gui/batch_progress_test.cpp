// The run-all button's batch with every statement on the database thread: the window answers
// while a job runs, the boxes come in their order, the status line tells the progress and the end,
// Stop ends the running statement and the job stores nothing, closing during a batch asks first,
// and reads asked meanwhile (the report, the trend, the orders behind a figure, attainment) wait
// their turn and give the figures the jobs stored.

#include "gui/AttainmentWindow.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryActions.h"
#include "gui/TrendWindow.h"
#include "report/Trend.h"
#include "support/GatedBackend.h"
#include "ui/BlockedClose.h"
#include "support/WindowOnDatabases.h"
#include "translations/Translation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// The window on 15 June 2005 with the jobs W101, M101 and Y101 listed, one order of S1 in week 3
// and month 1 of 2005, and a company connection whose statements pass `gate`: those that add
// figure rows or run records of the jobs `gatedJobs` name wait there while it is closed.
class BatchWindow : public WindowOnDatabases {
  public:
    explicit BatchWindow(QStringList gatedJobs = {"W101", "M101", "Y101"}) {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        for (const char* code : {"W101", "M101", "Y101"})
            addJobRow(QStringLiteral("40"), QLatin1String(code), QStringLiteral("作業"));
        sql(QStringLiteral(
            "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
            "VALUES ('3221', 'A1', '20050112', 'S1', 1, 'Y', 0, 0, 5)"));
        const QString folder = dbs.folder();
        const auto gated = [gatedJobs](const std::string& sql) {
            if (sql.rfind("INSERT", 0) != 0) return false;
            for (const QString& code : gatedJobs) {
                if (sql.find("'" + code.toStdString() + "'") != std::string::npos) return true;
            }
            return false;
        };
        start(QDate(2005, 6, 15), [this, folder, gated](platform::Connection& company) {
            company.setBackendFactory([this, folder, gated](const platform::Connection& c) {
                return std::make_unique<GatedBackend>(
                    platform::openSqlite(folder, QStringLiteral("C01"), c.commandTimeout()), gate, gated);
            });
        });
        if (!dialogs.shown.isEmpty()) throw std::runtime_error("start-up failed");
        form->show();
        controls->yearBox->setText(QStringLiteral("2005"));
        controls->weekBox->setText(QStringLiteral("3"));
        controls->monthBox->setText(QStringLiteral("1"));
    }

    size_t count(const char* table) const {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))
            .size();
    }

    // Handles events until `condition` holds; false after ten seconds.
    static bool waitFor(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool waitForTheGate() {
        return waitFor([this] { return gate->waiting() > 0; });
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// While a job's statement waits on the database thread the window goes on: it repaints, the status
// line names the running job, Stop shows and run-all waits. Every statement runs on that one
// thread, never the window's.
TEST(BatchProgress, TheWindowAnswersWhileAJobRuns) {
    BatchWindow w({"M101"});
    MainWindowControls& c = *w.controls;
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());
    EXPECT_EQ(w.dialogs.shown, (QStringList{"message||W101", "message||M101"}));
    EXPECT_EQ(c.statusLine->text(),
              QStringLiteral("正在執行 M101（清單 1 / 3 已完成）"));
    EXPECT_TRUE(c.stopButton->isVisible());
    EXPECT_FALSE(c.runAllButton->isEnabled());
    EXPECT_TRUE(w.form->batchRunning());
    PaintCounter counter;
    w.form->installEventFilter(&counter);
    w.form->update();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);

    w.gate->open();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.dialogs.shown, (QStringList{"message||W101", "message||M101", "message||Y101"}));
    EXPECT_EQ(c.statusLine->text(),
              QStringLiteral("批次完成：3 個作業已儲存，0 個失敗"));
    EXPECT_FALSE(c.stopButton->isVisible());
    EXPECT_TRUE(c.runAllButton->isEnabled());
    EXPECT_EQ(w.count("FADMXY"), 3u);
    const std::set<std::thread::id> threads = w.gate->threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Stop ends the running statement: that job rolls back whole (no run record, no figure rows), no
// job starts after it, and the status line names it. A failed job before it is counted and shows
// its failure box, as ever. The next press runs the whole list again.
TEST(BatchProgress, StopEndsTheRunningStatementAndTheBatch) {
    BatchWindow w({"M101"});
    MainWindowControls& c = *w.controls;
    w.sql(
        QStringLiteral("CREATE TRIGGER REFUSE_W101 BEFORE INSERT ON FADMXY WHEN NEW.XY001 = 'W101' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());
    c.stopButton->click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.dialogs.shown,
              (QStringList{"message||W101", "box|錯誤|資料發生錯誤,資料無法新增", "message||M101"}));
    EXPECT_EQ(w.count("FADMXY"), 0u);
    EXPECT_EQ(w.count("FADMXX"), 0u);
    EXPECT_EQ(c.statusLine->text(),
              QStringLiteral("批次已停止：0 個作業已儲存，1 個失敗；"
                             "M101 已中止，未儲存"));
    EXPECT_FALSE(c.stopButton->isVisible());

    w.gate->open();
    w.dialogs.shown.clear();
    press(c.runAllButton);
    EXPECT_EQ(w.dialogs.shown, (QStringList{"message||W101", "box|錯誤|資料發生錯誤,資料無法新增",
                                            "message||M101", "message||Y101"}));
    EXPECT_EQ(w.count("FADMXY"), 2u);
}

// The status line tells a job that waits for OK from one that runs, and says at once that Stop
// stops; a job that waits for a lock another program holds on the company's file stops there,
// long before the lock's 30 s time-out, storing nothing.
TEST(BatchProgress, TheStatusLineTellsWaitingRunningAndStopping) {
    BatchWindow w(QStringList{});
    MainWindowControls& c = *w.controls;
    QStringList statusAtBox;
    w.dialogs.onShow = [&](const QString&) { statusAtBox << c.statusLine->text(); };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(w.dbs.companyPath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    c.runAllButton->click();
    ASSERT_TRUE(w.waitFor([&] { return c.statusLine->text().startsWith(QStringLiteral("正在執行")); }));
    EXPECT_EQ(statusAtBox, QStringList{QStringLiteral("W101 等候按下確定（清單 0 / 3 已完成）")});
    EXPECT_EQ(c.statusLine->text(), QStringLiteral("正在執行 W101（清單 0 / 3 已完成）"));
    QElapsedTimer waiting;
    waiting.start();
    w.waitFor([&] { return waiting.elapsed() > 300; });  // well into the wait for the lock

    c.stopButton->click();
    EXPECT_EQ(c.statusLine->text(), QStringLiteral("正在停止 W101…"));
    EXPECT_FALSE(c.stopButton->isEnabled());
    const bool ended = w.waitFor([&] { return !w.form->batchRunning(); });
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(ended);
    EXPECT_EQ(c.statusLine->text(), QStringLiteral("批次已停止：0 個作業已儲存，0 個失敗；W101 已中止，未儲存"));
    EXPECT_EQ(w.count("FADMXY"), 0u);
    EXPECT_EQ(w.dialogs.shown, QStringList{"message||W101"});
}

// The report button pressed during the batch fills the grid once the batch has ended, with the
// figures it stored.
TEST(BatchProgress, TheReportWaitsForTheBatch) {
    BatchWindow w({"W101"});
    MainWindowControls& c = *w.controls;
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());
    c.reportButton->click();
    w.gate->open();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.dialogs.shown, (QStringList{"message||W101", "message||M101", "message||Y101"}));
    const platform::GridCellsModel& grid = c.grid();
    ASSERT_EQ(grid.gridRowCount(), 2);
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("S1"));
    EXPECT_EQ(grid.cell(2, 1), QStringLiteral("5"));  // week 3
    EXPECT_EQ(grid.cell(4, 1), QStringLiteral("5"));  // month 1
    EXPECT_EQ(grid.cell(6, 1), QStringLiteral("5"));  // 2005
}

// Closing the window while a job runs asks first: No keeps the window and the batch; Yes stops the
// running job, which stores nothing, and the program ends without running on.
TEST(BatchProgress, ClosingDuringABatchAsksWhetherToStop) {
    BatchWindow w({"M101"});
    MainWindowControls& c = *w.controls;
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());

    w.dialogs.confirmation = false;
    EXPECT_FALSE(w.form->close());
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_TRUE(w.form->batchRunning());
    EXPECT_TRUE(w.dialogs.shown.last().startsWith(QStringLiteral("confirm|停止批次|")));

    w.dialogs.confirmation = true;
    EXPECT_TRUE(w.form->close());
    QElapsedTimer timer;
    timer.start();
    w.controls.reset();
    w.form.reset();
    w.database.reset();  // the database thread ends with the running job stopped
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(w.count("FADMXY"), 1u);  // W101's; M101 rolled back, Y101 never started
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT DISTINCT XX001 FROM FADMXX")),
              std::vector<QString>{QStringLiteral("W101")});
}

// The close question holds the batch: no job starts while it is open, whether the close came while
// a job ran (that job may end meanwhile) or while a box of the batch was open (the close is asked
// once the box has closed, before the next job starts), from the window or from the window system,
// which Qt would drop under a modal box. No lets the batch go on and finish every job; yes ends the running
// statement, the jobs after it store nothing, and the window closes.
TEST(BatchProgress, TheCloseQuestionHoldsTheBatch) {
    const QString question = QStringLiteral("confirm|停止批次|批次執行中。要停止批次並關閉嗎？執行中的作業不會儲存。");
    const QString failure = QStringLiteral("box|錯誤|資料發生錯誤,資料無法新增");
    const struct Case {
        const char* name;
        QString duringBox;  // the close comes while this box is open; empty: while M101 runs
        bool windowSystem;  // under a modal box, from the window system
        bool jobEndsAsked;  // the running M101 finishes while the question is open
        bool refuseM101;    // the database refuses M101's run record
        bool yes;
        size_t recordsAsked;  // the run records while the question is open
        QStringList boxes;
        size_t records;  // the run records in the end
        QStringList jobs;
    } cases[] = {
        {"a close during a job's box, no", "message||M101", false, false, false, false, 1,
         {"message||W101", "message||M101", question, "message||Y101"}, 3, {"M101", "W101", "Y101"}},
        {"a close during a job's box, yes", "message||M101", false, false, false, true, 1,
         {"message||W101", "message||M101", question}, 1, {"W101"}},
        {"the window system's close under a job's box, no", "message||M101", true, false, false, false, 1,
         {"message||W101", "message||M101", question, "message||Y101"}, 3, {"M101", "W101", "Y101"}},
        {"a close during a failure box, yes", failure, false, false, true, true, 1,
         {"message||W101", "message||M101", failure, question}, 1, {"W101"}},
        {"a close while a job runs and ends, no", {}, false, true, false, false, 2,
         {"message||W101", "message||M101", question, "message||Y101"}, 3, {"M101", "W101", "Y101"}},
        {"a close while a job runs, yes", {}, false, false, false, true, 1,
         {"message||W101", "message||M101", question}, 1, {"W101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchWindow w({"M101"});
        MainWindowControls& ctl = *w.controls;
        if (c.refuseM101)
            w.sql(QStringLiteral("CREATE TRIGGER REFUSE_M101 BEFORE INSERT ON FADMXY WHEN NEW.XY001 = 'M101' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        w.dialogs.confirmation = c.yes;
        std::optional<size_t> recordsAsked;
        QStringList boxesAsked;
        std::optional<bool> closedDuringBox;  // or, from the window system, not passed on
        w.dialogs.onShow = [&](const QString& line) {
            if (!c.duringBox.isEmpty() && line == c.duringBox) {
                if (!c.windowSystem) {
                    closedDuringBox = w.form->close();
                } else {
                    // Unblocked, the window gets the close from Qt; under a modal box, from the
                    // filter, in the box's own event loop.
                    const bool forwardedUnblocked = platform::forwardBlockedClose(w.form->winId());
                    QMessageBox box;
                    box.setWindowModality(Qt::ApplicationModal);
                    box.show();
                    closedDuringBox = forwardedUnblocked || !platform::forwardBlockedClose(w.form->winId());
                    QCoreApplication::processEvents();
                    box.close();
                }
            }
            if (!line.startsWith(QStringLiteral("confirm|"))) return;
            // The window's events go on while the question is open, as they do under a box on
            // screen; the job running may end meanwhile.
            if (c.jobEndsAsked) w.gate->open();
            // Idle, the database thread has answered what was asked before the question (M101 ended,
            // when its gate opened); a job started meanwhile would be waited for here. M101 held at
            // its closed gate is not.
            if (!c.duringBox.isEmpty() || c.jobEndsAsked) {
                if (!::settle(*w.database)) return;
            } else {
                QCoreApplication::processEvents();
            }
            recordsAsked = w.count("FADMXY");
            boxesAsked = w.dialogs.shown;
        };
        const bool whileRunning = c.duringBox.isEmpty();
        if (whileRunning) w.gate->close();
        ctl.runAllButton->click();
        if (whileRunning) {
            ASSERT_TRUE(w.waitForTheGate());
            EXPECT_EQ(w.form->close(), c.yes);
        }
        ASSERT_TRUE(w.settle());
        if (!whileRunning) {
            EXPECT_EQ(closedDuringBox, std::optional<bool>(false));  // kept for after the box
        }
        ASSERT_TRUE(recordsAsked.has_value());
        EXPECT_EQ(*recordsAsked, c.recordsAsked);
        EXPECT_EQ(boxesAsked.last(), question);  // no job's box came over the question
        EXPECT_EQ(w.dialogs.shown, c.boxes);
        EXPECT_EQ(w.form->isVisible(), !c.yes);
        EXPECT_FALSE(w.form->batchRunning());
        if (!c.yes) {
            EXPECT_EQ(ctl.statusLine->text(), QStringLiteral("批次完成：3 個作業已儲存，0 個失敗"));
        }
        w.controls.reset();
        w.form.reset();
        w.database.reset();
        w.gate->open();
        EXPECT_EQ(w.count("FADMXY"), c.records);
        std::vector<QString> jobs;
        for (const QString& job : c.jobs) jobs.push_back(job);
        EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT DISTINCT XX001 FROM FADMXX ORDER BY XX001")),
                  jobs);
    }
}

// A trend window closed while its read waits behind a job: the read never runs, and its answer
// reaches no window.
TEST(BatchProgress, AWindowClosedWhileItsReadWaitsDropsTheRead) {
    BatchWindow w({"M101"});
    MainWindowControls& c = *w.controls;
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());
    const report::SummaryTitle title{QStringLiteral("C01"), calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1)};
    auto trend = std::make_unique<gui::TrendWindow>(w.form->database(), title, w.dialogs);
    ASSERT_TRUE(trend->waiting());
    trend.reset();
    w.gate->open();
    ASSERT_TRUE(w.settle());
    const std::vector<std::string> ran = w.gate->statements();
    for (const auto measure : {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount})
        for (const auto kind : {calendar::PeriodKind::Week, calendar::PeriodKind::Month}) {
            const std::string trendSql =
                platform::parseParameters(report::trendStatement(measure, kind, platform::Dialect::Sqlite)).text;
            EXPECT_EQ(std::count(ran.begin(), ran.end(), trendSql), 0);
        }
    EXPECT_EQ(w.count("FADMXY"), 3u);
}

// What a user does while the year job runs: the trend's measure turned, a double-click on a
// summary figure, the attainment opened (from a grid the batch has made stale, so the summary is
// read again first). Each read waits for the job, says so, and then shows the figures the jobs
// stored; the job stores whole, and every statement ran on the database thread.
TEST(BatchProgress, ReadsAskedWhileAJobRunsWaitTheirTurn) {
    BatchWindow w({"Y101"});
    MainWindowControls& c = *w.controls;
    w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '3', 'Y101', '2005', 94, 20, 'S1', '')"));
    press(c.runAllButton);  // the figures of a first run
    press(c.reportButton);
    gui::SummaryActions& actions = w.form->summaryActions();
    ASSERT_TRUE(w.form->summaryModel().summary().has_value());
    actions.trendAction()->trigger();
    gui::TrendWindow* trend = actions.trendWindow();
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(w.settle());
    w.dialogs.shown.clear();

    // An order of the week, month and year arrives, and the batch runs again.
    w.sql(
        QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                       "VALUES ('3221', 'A2', '20050113', 'S1', 1, 'Y', 2, 0, 7)"));
    w.gate->close();
    c.runAllButton->click();
    ASSERT_TRUE(w.waitForTheGate());

    const auto trendsRead = [&] {
        int reads = 0;
        for (const std::string& sql : w.gate->statements())
            reads += sql.find("PERIOD_YEAR") != std::string::npos;
        return reads;
    };
    const int trendsBefore = trendsRead();
    // The measure turned twice: the first question is dropped unasked, only the last is read.
    trend->measureBox()->setCurrentIndex(2);  // the second order types' amount
    trend->measureBox()->setCurrentIndex(0);  // quantity
    QCoreApplication::processEvents();
    EXPECT_TRUE(trend->waiting());
    actions.showOrdersBehind(6, 1);  // the year quantity of S1
    QCoreApplication::processEvents();
    EXPECT_EQ(c.statusLine->text(), QStringLiteral("等候「作業 Y101」完成…"));
    // W101 and M101 have stored again, so the grid is stale: attainment reads the period again
    // first, behind the job, and opens with what it stored.
    EXPECT_TRUE(w.form->summaryModel().stale());
    actions.attainmentAction()->trigger();
    EXPECT_EQ(actions.attainmentWindow(), nullptr);
    EXPECT_EQ(w.gate->waiting(), 1);

    w.gate->open();
    ASSERT_TRUE(w.settle());
    QCoreApplication::processEvents();  // the attainment follows the fill
    ASSERT_TRUE(BatchWindow::waitFor([&] { return !trend->waiting(); }));
    EXPECT_EQ(w.dialogs.shown, (QStringList{"message||W101", "message||M101", "message||Y101"}));
    EXPECT_EQ(w.count("FADMXY"), 6u);
    // The job's second run stored both orders: 12.
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(),
                         QStringLiteral("SELECT XX004 FROM FADMXX WHERE XX001 = 'Y101' AND XX000 = '1' "
                                        "ORDER BY rowid DESC LIMIT 1")),
              std::vector<QString>{QStringLiteral("12")});
    // The trend counts the orders as the jobs do: week 3 of 2005 holds 12 pieces.
    ASSERT_TRUE(trend->trend().has_value());
    EXPECT_EQ(trend->trend()->request.measure, report::TrendMeasure::Quantity);
    EXPECT_EQ(trendsRead(), trendsBefore + 1);
    const report::TrendTable& table = *trend->trend();
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(report::figureText(table.rows[0].figures[table.periods.size() - 1]), QStringLiteral("12"));
    // The orders behind the year figure: both orders, 12 pieces.
    ASSERT_NE(actions.ordersWindow(), nullptr);
    EXPECT_EQ(actions.ordersWindow()->orders().orders.size(), 2u);
    EXPECT_EQ(report::figureText(actions.ordersWindow()->orders().quantity), QStringLiteral("12"));
    // Attainment of the summary read again: 12 of 20.
    ASSERT_NE(actions.attainmentWindow(), nullptr);
    EXPECT_EQ(actions.attainmentWindow()->attainment().rows[0].yearQuantityText, QStringLiteral("12"));
    const std::set<std::thread::id> threads = w.gate->threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// After a fill the status line says which columns' jobs have run for the period, and when, and
// names those that have not; the grid's texts are those of the fill alone.
TEST(BatchProgress, TheStatusLineTellsThePeriodsState) {
    BatchWindow w(QStringList{});
    MainWindowControls& c = *w.controls;
    const auto fillAndSay = [&] {
        w.dialogs.shown.clear();
        press(c.reportButton);
        return c.statusLine->isVisible() ? c.statusLine->text() : QStringLiteral("<hidden>");
    };
    EXPECT_EQ(c.statusLine->isVisible(), false);

    // No job has run: the no-data warning, and every column not yet computed.
    EXPECT_EQ(fillAndSay(),
              QStringLiteral("尚未計算：週數量、週金額、月數量、月金額、年數量、年金額　"
                             "年目標值：無"));
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("warning|Warning|查無此資料")});

    // Some: W101 only, by the window's own job. The time is the stamp's, in local time.
    runJobFromTheWindow(c, QStringLiteral("W101"));
    const std::vector<QString> stamps =
        w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT MAX(XX006) FROM FADMXX WHERE XX001 = 'W101'"));
    ASSERT_EQ(stamps.size(), 1u);
    QDateTime time = QDateTime::fromString(stamps[0], QStringLiteral("yyyyMMddHHmmsszzz"));
    time.setTimeSpec(Qt::UTC);
    const QString when = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(fillAndSay(),
              QStringLiteral("已計算：週數量（%1）　尚未計算：週金額、月數量、月金額、"
                             "年數量、年金額　年目標值：無")
                  .arg(when));
    EXPECT_EQ(w.dialogs.shown, QStringList());

    // All: one run of each (Y102 found no order, so it stored its run record alone), M102's rows
    // from before stamps, and a target.
    for (const char* code : {"W102", "M101", "M102", "Y101"}) {
        runJobFromTheWindow(c, QLatin1String(code));
    }
    w.sql(QStringLiteral("INSERT INTO FADMXY VALUES ('C01', '1', 'Y102', '2005', 94)"));
    w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '3', 'Y101', '2005', 94, 100, 'S1', '')"));
    w.sql(QStringLiteral("UPDATE FADMXX SET XX006 = '20260101080000000' WHERE XX000 = '1'"));
    w.sql(QStringLiteral("UPDATE FADMXX SET XX006 = '' WHERE XX001 = 'M102'"));
    const QString at = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC)
                           .toLocalTime()
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(
        fillAndSay(),
        QStringLiteral("已計算：週數量、週金額、月數量、年數量（%1）；月金額、年金額　年目標值：有").arg(at));

    // In English: the line's own words, the columns named as the grid heads them.
    QTranslator* english =
        translations::install(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(english, nullptr);
    const QString said = fillAndSay();
    QCoreApplication::removeTranslator(english);
    delete english;
    EXPECT_EQ(said, QStringLiteral("Computed: 週數量, 週金額, 月數量, 年數量 (%1); 月金額, 年金額   年目標值: present").arg(at));
}

}  // namespace
