// The session without a window: start-up, the summary's rules, and a job stopped before or while
// it runs, on embedded test databases.

#include "session/Session.h"
#include "base/FailureLog.h"
#include "report/PeriodState.h"
#include "support/GTestPrinters.h"
#include "support/GatedBackend.h"
#include "support/TestDatabase.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <thread>

namespace {

using session::StartUpStep;

// A session on the test databases: the login names company C01; today is 15 June 2005.
class SessionTest : public ::testing::Test {
  protected:
    SessionTest() { writeLoginSettings(dbs, "C01"); }

    settings::DeploymentSettings deployment() const { return embeddedDeployment(dbs); }

    void system(const QString& sql, const std::vector<QVariant>& values = {}) const {
        dbs.exec(dbs.systemPath(), sql, values);
    }
    void company(const QString& sql, const std::vector<QVariant>& values = {}) const {
        dbs.exec(dbs.companyPath(), sql, values);
    }
    void addWeek() const {
        system(
            QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (25, '20050612', '20050618')"));
    }
    // A figure row: company, kind, job, year text, period, value (empty for Null), code, stamp.
    void figure(const QString& kind, const QString& job, qint32 period, const QVariant& value,
                const QString& code, const QString& stamp = QString(),
                const QString& yearText = QStringLiteral("2005")) const {
        company(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', ?, ?, ?, ?, ?, ?, ?)"),
                {kind, job, yearText, period, value, code, stamp});
    }

    std::unique_ptr<session::Session> started(const session::ConnectionSetup& companySetup = {}) {
        auto s = std::make_unique<session::Session>(deployment(), QDate(2005, 6, 15), companySetup);
        const session::StartUp result = s->startUp();
        if (result.failedStep != StartUpStep::Done) throw std::runtime_error(result.failure.toStdString());
        return s;
    }

    TestDatabases dbs;
};

// The texts of a summary row: code, name, then each figure as the grid shows it, "-" for absent.
QString rowText(const report::SummaryRow& row) {
    QStringList cells{row.code, row.name};
    for (const report::StoredFigure& figure : row.figures)
        cells << (figure.present() ? figure.shownText() : QStringLiteral("-"));
    return cells.join(u'|');
}

TEST_F(SessionTest, StartUpRunsItsStepsInOrderAndStopsAtTheFirstThatFails) {
    struct Case {
        const char* name;
        bool calendarRow;
        bool nullJobRow;
        StartUpStep failedStep;
        const char* failure;
        QStringList items;
    } cases[] = {
        {"every step", true, false, StartUpStep::Done, "", {"W101_週", "M101_月"}},
        {"no calendar row for today",
         false,
         false,
         StartUpStep::InitToday,
         "公司行事曆 FCMSDT 沒有涵蓋今天 2005-06-15 的週",
         {}},
        {"a job row without a code",
         true,
         true,
         StartUpStep::LoadJobList,
         "Invalid variant type conversion",
         {"W101_週"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system(QStringLiteral("DELETE FROM FCMSDT"));
        system(QStringLiteral("DELETE FROM FCMSFL"));
        if (c.calendarRow) addWeek();
        system(QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', 'W101', '週')"));
        system(c.nullJobRow
                   ? QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', NULL, 'x')")
                   : QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('41', 'M101', '月')"));
        session::Session s(deployment(), QDate(2005, 6, 15));
        const session::StartUp result = s.startUp();
        EXPECT_EQ(result.failedStep, c.failedStep);
        EXPECT_EQ(result.failure, QString::fromUtf8(c.failure));
        EXPECT_EQ(result.jobItems, c.items);
        // Today's date values are set whatever the calendar says.
        EXPECT_EQ(result.today.text, QStringLiteral("20050615"));
        EXPECT_EQ(result.companyCode, QStringLiteral("C01"));
        if (c.failedStep == StartUpStep::InitToday) {
            EXPECT_EQ(result.today.week, 0);
            // The company connection was never configured.
            try {
                s.readSummary(calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 2));
                ADD_FAILURE() << "the summary was read";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(e.message(), QStringLiteral("The company database connection is not configured"));
            }
        } else {
            EXPECT_EQ(result.today.week, 25);
            EXPECT_EQ(result.defaultPeriod.yearText, QStringLiteral("2005"));
            EXPECT_EQ(result.defaultPeriod.month, 6);
            EXPECT_EQ(result.defaultPeriod.week, 24);
            EXPECT_EQ(result.defaultPeriod.weekMaximum, 24);
        }
    }
}

// Today's week is the calendar's own or start-up ends naming FCMSDT and today: a week outside 1 to
// 53 is never clamped into the week boxes, nor is a week that is no whole number read as one.
TEST_F(SessionTest, ATodaysWeekThatIsNoWeekEndsStartUpNamingTheCalendar) {
    const QString outside = QStringLiteral("公司行事曆 FCMSDT 涵蓋今天 2005-06-15 的週次 DT002 是「%1」，不是 1 到 53 的整數");
    struct Case {
        const char* name;
        QVariant week;  // DT002 of the row covering today
        QString failure;
    } cases[] = {
        {"week 0", 0, outside.arg(0)},
        {"a negative week", -5, outside.arg(-5)},
        {"week 54", 54, outside.arg(54)},
        {"a week past 32767", 70000, outside.arg(70000)},
        {"a fraction", 25.5, outside.arg(QStringLiteral("25.5"))},
        {"a text", QStringLiteral("W12"), outside.arg(QStringLiteral("W12"))},
        {"Null", QVariant(QMetaType(QMetaType::QString)),
         QStringLiteral("公司行事曆 FCMSDT 涵蓋今天 2005-06-15 的週沒有週次（DT002 是 Null）")},
        {"week 1", 1, QString()},
        {"week 53", 53, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system(QStringLiteral("DELETE FROM FCMSDT"));
        system(QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (?, '20050612', '20050618')"),
               {c.week});
        session::Session s(deployment(), QDate(2005, 6, 15));
        const session::StartUp result = s.startUp();
        EXPECT_EQ(result.failure, c.failure);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result.failedStep, StartUpStep::Done);
            EXPECT_EQ(result.today.week, c.week.toInt());
        } else {
            EXPECT_EQ(result.failedStep, StartUpStep::InitToday);
            EXPECT_EQ(result.today.week, 0);
        }
    }
}

// The summary as data: one row per code and staff name; each figure the latest run's, exact; a
// figure without a value absent, a zero a zero; targets beside the year figures; only the
// company's figures.
TEST_F(SessionTest, TheSummaryHoldsTheLatestRunsExactFigures) {
    addWeek();
    company(QStringLiteral("INSERT INTO CMSMV VALUES ('S1', '王小明'), ('S3', '甲'), ('S3', '乙')"));
    figure("1", "W101", 3, QStringLiteral("12.5"), "S1", "20050110080000000");
    figure("1", "W101", 3, QStringLiteral("13.5"), "S1", "20050111080000000");  // the latest run
    figure("1", "W102", 3, QStringLiteral("0"), "S1", "20050111080000000");
    figure("1", "M101", 2, QVariant(), "S1", "20050111080000000");  // no value
    figure("1", "Y102", 94, QStringLiteral("1234567890123.45"), "S1", "20050111080000000");
    figure("3", "Y101", 94, QStringLiteral("500"), "S1");
    figure("1", "W101", 3, QStringLiteral("7"), "S2  ", "20050111080000000");  // trailing blanks
    figure("1", "Y101", 94, QStringLiteral("4"), "S3", "20050111080000000");
    company(QStringLiteral("INSERT INTO FADMXX VALUES ('C02', '1', 'W101', '2005', 3, 99, 'S4', '')"));
    auto s = started();
    const report::SummaryReading reading =
        s->readSummary(calendar::Period::fromBoxes(QStringLiteral(" 2005\t"), 3, 2));
    EXPECT_FALSE(reading.stoppedBy.has_value());
    QStringList rows;
    for (const report::SummaryRow& row : reading.summary.rows) rows << rowText(row);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"S1|王小明|13.5|0|-|-|-|1234567890123.45|500", "S2  ||7|-|-|-|-|-|-",
                                 "S3|乙|-|-|-|-|4|-|-", "S3|甲|-|-|-|-|4|-|-", "S4||-|-|-|-|-|-|-"}));
    EXPECT_EQ(reading.summary.title.period.yearText(), QStringLiteral("2005"));
    // The totals are exact sums of what is there; a column with no figure has none.
    const auto totals = report::columnTotals(reading.summary);
    ASSERT_EQ(totals.size(), report::kFigureColumns);
    EXPECT_EQ(report::shownTotals(reading.summary),
              (QStringList{"合計", "", "20.5", "0", "", "", "8", "1234567890123.45", "500"}));

    // The window's fill reads the period's state beside it: the year quantities' latest stamp.
    const session::SummaryFill fill =
        s->fillSummary(calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 2));
    EXPECT_EQ(fill.reading.summary.yearFiguresStamp, QStringLiteral("20050111080000000"));
    EXPECT_TRUE(fill.stateProblem.isEmpty());
}

// A figure row stamped after the server's present time never counts as the latest run, whether a
// clock ran a year ahead or the stamp was forged: the run before it shows, the state says such rows
// exist for which job, and the failure log names the job and the period. Within the tolerance for
// clocks a little apart, a stamp counts as usual.
TEST_F(SessionTest, ARowStampedAfterTheServersPresentNeverWins) {
    const QString log = QDir(dbs.folder()).filePath(QStringLiteral("failures.log"));
    platform::FailureLog::setPath(log);
    const auto stampIn = [](qint64 seconds) {
        return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    };
    const struct Case {
        const char* name;
        QString stamp;
        const char* shown;  // the week quantity the summary shows
        int futureRows;
    } cases[] = {
        {"a run with the clock a year ahead", stampIn(365 * 86400), "13.5", 1},
        {"a forged stamp", QStringLiteral("99991231235959999"), "13.5", 1},
        {"a clock two minutes ahead", stampIn(120), "99", 0},
    };
    addWeek();
    auto s = started();
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        company(QStringLiteral("DELETE FROM FADMXX"));
        QFile::remove(log);
        figure("1", "W101", 3, QStringLiteral("13.5"), "S1", stampIn(-3600));
        figure("1", "W101", 3, QStringLiteral("99"), "S1", c.stamp);
        const session::SummaryFill fill = s->fillSummary(period);
        ASSERT_EQ(fill.reading.summary.rows.size(), 1u);
        EXPECT_EQ(rowText(fill.reading.summary.rows[0]), QStringLiteral("S1||%1|-|-|-|-|-|-").arg(c.shown));
        ASSERT_FALSE(fill.states.empty());
        EXPECT_EQ(fill.states[0].futureRows, c.futureRows);
        EXPECT_TRUE(fill.states[0].present);
        const QString state = report::periodStateText(fill.states);
        QFile file(log);
        const QString logged = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (c.futureRows) {
            EXPECT_TRUE(state.endsWith(QStringLiteral("時間晚於伺服器現在而未採用：週數量（作業 W101，1 列）")))
                << state.toStdString();
            EXPECT_TRUE(logged.contains(QStringLiteral("1 figure rows of job W101 for 2005 week 3 stamped later")))
                << logged.toStdString();
            // The state's stamp is the run that counts.
            EXPECT_EQ(fill.states[0].latestStamp.left(10), stampIn(-3600).left(10));
        } else {
            EXPECT_FALSE(state.contains(QStringLiteral("未採用"))) << state.toStdString();
            EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
        }
    }
    platform::FailureLog::setPath(QString());
}

// On the embedded engine the summary's own statement reads what the period's state needs of the
// figure rows, so that only the run records are counted apart: the state is the one its own
// statement reads, for stamped, unstamped and future rows, a run without rows and targets.
TEST_F(SessionTest, TheStateReadWithTheSummaryIsTheStateReadAlone) {
    addWeek();
    platform::Connection* companyDb = nullptr;
    auto s = started([&companyDb](platform::Connection& company) { companyDb = &company; });
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 2);
    figure("1", "W101", 3, QStringLiteral("1"), "S1", QStringLiteral("20050101080000000"));
    figure("1", "W101", 3, QStringLiteral("2"), "S2", QStringLiteral("99991231235959999"));
    figure("1", "W102", 3, QStringLiteral("3"), "S1");
    figure("1", "M101", 2, QStringLiteral("4"), "S1", QStringLiteral("20050301080000000"));
    figure("3", "Y101", 94, QStringLiteral("500"), "S1", QStringLiteral("20050101000000000"));
    company(QStringLiteral("INSERT INTO FADMXY VALUES ('C01', '1', 'M102', '2005', 2)"));
    const session::SummaryFill fill = s->fillSummary(period);
    ASSERT_FALSE(fill.reading.figureRowCounts.empty());
    platform::Query query;
    query.setConnection(companyDb);
    const std::vector<report::ColumnState> alone = report::readPeriodState(query, QStringLiteral("C01"), period);
    ASSERT_EQ(fill.states.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(alone[i].column->header);
        EXPECT_EQ(fill.states[i].present, alone[i].present);
        EXPECT_EQ(fill.states[i].latestStamp, alone[i].latestStamp);
        EXPECT_EQ(fill.states[i].futureRows, alone[i].futureRows);
    }
    EXPECT_EQ(report::periodStateText(fill.states), report::periodStateText(alone));
    EXPECT_EQ(alone[0].futureRows, 1);
    EXPECT_TRUE(alone[3].present);  // M102: a run record without rows
    EXPECT_FALSE(alone[4].present);
}

// A year text that is no whole number stops the summary at the first salesperson's first year
// figure, with the conversion's message: the week and month figures before it are there.
TEST_F(SessionTest, AYearThatIsNoNumberStopsTheSummaryAtTheFirstYearFigure) {
    addWeek();
    figure("1", "W101", 3, QStringLiteral("5"), "S1", "", QStringLiteral("20O5"));
    figure("1", "M101", 2, QStringLiteral("6"), "S1", "", QStringLiteral("20O5"));
    figure("1", "W101", 3, QStringLiteral("7"), "S2", "", QStringLiteral("20O5"));
    auto s = started();
    const report::SummaryReading reading =
        s->readSummary(calendar::Period::fromBoxes(QStringLiteral("20O5"), 3, 2));
    ASSERT_TRUE(reading.stoppedBy.has_value());
    EXPECT_EQ(*reading.stoppedBy, QStringLiteral("'20O5' is not a valid integer value"));
    ASSERT_EQ(reading.summary.rows.size(), 1u);
    const QString row = rowText(reading.summary.rows[0]);
    EXPECT_TRUE(row == QStringLiteral("S1||5|-|6|-|-|-|-") || row == QStringLiteral("S2||7|-|-|-|-|-|-"))
        << row.toStdString();
}

// A job stopped before it starts stores nothing and runs no statement; one stopped while its
// statement runs rolls back whole; the next job on the session runs as usual.
TEST_F(SessionTest, AStoppedJobStoresNothing) {
    addWeek();
    company(
        QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                       "VALUES ('3221', 'A1', '20050112', 'S1', 1, 'Y', 0, 0, 5)"));
    auto gate = std::make_shared<Gate>();
    const QString folder = dbs.folder();
    auto s = std::make_unique<session::Session>(
        deployment(), QDate(2005, 6, 15), [gate, folder](platform::Connection& company) {
            company.setBackendFactory([gate, folder](const platform::Connection& c) {
                return std::make_unique<GatedBackend>(
                    platform::openSqlite(folder, QStringLiteral("C01"), c.commandTimeout()), gate,
                    [](const std::string& sql) { return sql.rfind("INSERT", 0) == 0; });
            });
        });
    ASSERT_EQ(s->startUp().failedStep, StartUpStep::Done);
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1);
    const statistics::JobSpec& job = statistics::jobByCode("M101");
    const auto stored = [&](const char* table) {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))
            .size();
    };

    session::StopToken before;
    before.stop();
    statistics::JobOutcome outcome = s->runJob(job, period, &before);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(gate->statements().empty());

    gate->close();
    session::StopToken during;
    std::thread stopper([&] {
        while (gate->waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        during.stop();
    });
    outcome = s->runJob(job, period, &during);
    stopper.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(stored("FADMXX"), 0u);
    EXPECT_EQ(stored("FADMXY"), 0u);

    gate->open();
    outcome = s->runJob(job, period);
    EXPECT_TRUE(outcome.stored) << outcome.cause.toStdString();
    EXPECT_EQ(outcome.figureRows, 1);
    EXPECT_EQ(stored("FADMXY"), 1u);
}

}  // namespace
