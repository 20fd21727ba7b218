// The run-all button's batch with its statements off the window's thread: the window repaints and
// the Stop button answers while a job runs, the boxes come in their order, the status line tells
// the progress and the end, and the report button waits for the batch. After a fill the status
// line tells which of the period's jobs have run and when.

#include "db/Backend.h"
#include "main/MainWindow.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// An embedded session whose statements that add rows take `wait` each, and that tells which
// thread ran them.
class SlowBackend : public platform::Backend {
  public:
    SlowBackend(std::unique_ptr<platform::Backend> inner, std::chrono::milliseconds wait,
                std::atomic<bool>& offTheWindowThread)
        : inner_(std::move(inner)), wait_(wait), offTheWindowThread_(offTheWindowThread) {}
    platform::Dialect dialect() const override { return inner_->dialect(); }
    void beginTransaction() override { inner_->beginTransaction(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    qint64 execute(const std::string& sql, const std::vector<platform::ParamValue>& params) override {
        if (QThread::currentThread() != qApp->thread()) offTheWindowThread_ = true;
        std::this_thread::sleep_for(wait_);
        return inner_->execute(sql, params);
    }
    platform::ResultSet query(const std::string& sql,
                              const std::vector<platform::ParamValue>& params) override {
        return inner_->query(sql, params);
    }

  private:
    std::unique_ptr<platform::Backend> inner_;
    std::chrono::milliseconds wait_;
    std::atomic<bool>& offTheWindowThread_;
};

// The window on 15 June 2005 with the jobs W101, M101 and Y101 listed, one order of S1 in week 3
// and month 1 of 2005, and a company connection whose statements take `wait`.
class BatchWindow : public WindowOnDatabases {
  public:
    explicit BatchWindow(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        for (const char* code : {"W101", "M101", "Y101"})
            addJobRow(QStringLiteral("40"), QLatin1String(code), QStringLiteral("作業"));
        sql(QStringLiteral(
            "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
            "VALUES ('3221', 'A1', '20050112', 'S1', 1, 'Y', 0, 0, 5)"));
        start(QDate(2005, 6, 15));
        if (!dialogs.shown.isEmpty()) throw std::runtime_error("start-up failed");
        const QString folder = dbs.folder();
        dataModule->companyDb->setBackendFactory([this, wait, folder](const platform::Connection& c) {
            return std::make_unique<SlowBackend>(
                platform::openSqlite(folder, QStringLiteral("C01"), c.commandTimeout), wait,
                offTheWindowThread);
        });
        form->show();
        form->yearEdit->setText(QStringLiteral("2005"));
        form->weekSpin->setText(QStringLiteral("3"));
        form->monthSpin->setText(QStringLiteral("1"));
    }

    size_t runRecords() const {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT * FROM FADMXY")).size();
    }

    std::atomic<bool> offTheWindowThread = false;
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

// While a slow job runs the window goes on: a timer fires, the window repaints, the busy cursor
// shows and the status line names the running job. The boxes still come one job after another.
TEST(BatchProgress, TheWindowStaysAliveWhileAJobRuns) {
    BatchWindow w(std::chrono::milliseconds(300));
    MainWindow& form = *w.form;
    PaintCounter counter;
    form.installEventFilter(&counter);
    QStringList seenWhileRunning;
    bool busyCursor = false;
    int paintsWhileRunning = -1;
    w.dialogs.onShow = [&](const QString& line) {
        if (line != QStringLiteral("message||M101")) return;
        // The code box of the second job: once it is closed the job's statements start; the timer
        // fires while they run.
        QTimer::singleShot(100, &form, [&] {
            const int before = counter.paints;
            form.update();
            QCoreApplication::processEvents();
            paintsWhileRunning = counter.paints - before;
            seenWhileRunning << form.statusLine->text();
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
            seenWhileRunning << (form.stopButton->isVisible() ? QStringLiteral("stop shown") : QString());
            seenWhileRunning << (form.batchRunning() ? QStringLiteral("running") : QString());
        });
    };
    form.runAllButton->click();
    EXPECT_TRUE(w.offTheWindowThread);
    EXPECT_EQ(w.dialogs.shown, (QStringList{QStringLiteral("message||W101"), QStringLiteral("message||M101"),
                                            QStringLiteral("message||Y101")}));
    EXPECT_EQ(seenWhileRunning,
              (QStringList{QStringLiteral("正在執行 M101（清單 1 / 3 已完成）(running M101, 1 of 3 done)"),
                           QStringLiteral("stop shown"), QStringLiteral("running")}));
    EXPECT_GT(paintsWhileRunning, 0);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.statusLine->text(),
              QStringLiteral("批次完成：3 個作業已儲存，0 個失敗 (batch done: 3 stored, 0 failed)"));
    EXPECT_FALSE(form.stopButton->isVisible());
    EXPECT_TRUE(form.runAllButton->isEnabled());
    EXPECT_EQ(w.runRecords(), 3u);
}

// Stop ends the batch once the running job has stored its figures; a failed job is counted and
// shows its failure box, as ever.
TEST(BatchProgress, StopEndsTheBatchAfterTheRunningJob) {
    BatchWindow w(std::chrono::milliseconds(300));
    MainWindow& form = *w.form;
    w.sql(
        QStringLiteral("CREATE TRIGGER REFUSE_W101 BEFORE INSERT ON FADMXY WHEN NEW.XY001 = 'W101' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    w.dialogs.onShow = [&](const QString& line) {
        if (line == QStringLiteral("message||M101"))
            QTimer::singleShot(100, form.stopButton, [&] { form.stopButton->click(); });
    };
    form.runAllButton->click();
    EXPECT_EQ(w.dialogs.shown, (QStringList{QStringLiteral("message||W101"),
                                            QStringLiteral("box|錯誤|資料發生錯誤,資料無法新增"),
                                            QStringLiteral("message||M101")}));
    EXPECT_EQ(w.runRecords(), 1u);  // M101's; Y101 never started
    EXPECT_EQ(form.statusLine->text(),
              QStringLiteral("批次已停止：1 個作業已儲存，1 個失敗 (batch stopped: 1 stored, 1 failed)"));

    // The next press runs the whole list again.
    w.dialogs.onShow = nullptr;
    form.runAllButton->click();
    EXPECT_EQ(w.runRecords(), 3u);
}

// The report button pressed during the batch fills the grid once the batch has ended, with the
// figures it stored.
TEST(BatchProgress, TheReportWaitsForTheBatch) {
    BatchWindow w(std::chrono::milliseconds(200));
    MainWindow& form = *w.form;
    w.dialogs.onShow = [&](const QString& line) {
        if (line == QStringLiteral("message||W101"))
            QTimer::singleShot(50, &form, [&] { form.reportButton->click(); });
    };
    form.runAllButton->click();
    EXPECT_EQ(w.dialogs.shown, (QStringList{QStringLiteral("message||W101"), QStringLiteral("message||M101"),
                                            QStringLiteral("message||Y101")}));
    const platform::GridModel& grid = form.summaryGrid->cells();
    ASSERT_EQ(grid.gridRowCount(), 2);
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("S1"));
    EXPECT_EQ(grid.cell(2, 1), QStringLiteral("5"));  // week 3
    EXPECT_EQ(grid.cell(4, 1), QStringLiteral("5"));  // month 1
    EXPECT_EQ(grid.cell(6, 1), QStringLiteral("5"));  // 2005
}

// After a fill the status line says which columns' jobs have run for the period, and when, and
// names those that have not; the grid's texts are those of the fill alone.
TEST(BatchProgress, TheStatusLineTellsThePeriodsState) {
    BatchWindow w;
    MainWindow& form = *w.form;
    const auto fillAndSay = [&] {
        w.dialogs.shown.clear();
        form.reportButton->click();
        return form.statusLine->isVisible() ? form.statusLine->text() : QStringLiteral("<hidden>");
    };
    EXPECT_EQ(form.statusLine->isVisible(), false);

    // No job has run: the no-data warning, and every column not yet computed.
    EXPECT_EQ(fillAndSay(),
              QStringLiteral("尚未計算 (not yet computed)：週數量、週金額、月數量、月金額、年數量、年金額　"
                             "年目標值：無"));
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("warning|Warning|查無此資料")});

    // Some: W101 only, by the window's own job. The time is the stamp's, in local time.
    form.runJobByCode(QStringLiteral("W101"));
    const std::vector<QString> stamps =
        w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT MAX(XX006) FROM FADMXX WHERE XX001 = 'W101'"));
    ASSERT_EQ(stamps.size(), 1u);
    QDateTime time = QDateTime::fromString(stamps[0], QStringLiteral("yyyyMMddHHmmsszzz"));
    time.setTimeSpec(Qt::UTC);
    const QString when = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(fillAndSay(),
              QStringLiteral("已計算：週數量（%1）　尚未計算 (not yet computed)：週金額、月數量、月金額、"
                             "年數量、年金額　年目標值：無")
                  .arg(when));
    EXPECT_EQ(w.dialogs.shown, QStringList());

    // All: one run of each (Y102 found no order, so it stored its run record alone), M102's rows
    // from before stamps, and a target.
    for (const char* code : {"W102", "M101", "M102", "Y101"}) form.runJobByCode(QLatin1String(code));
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
}

}  // namespace
