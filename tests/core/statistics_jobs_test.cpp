// The nine statistics jobs on real embedded databases: which orders count, the figures, the
// stored rows, the statement order and the failures.
#include "db/Backend.h"
#include "db/Database.h"
#include "statistics/JobBatch.h"
#include "statistics/Jobs.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <map>
#include <memory>

using namespace platform;
using statistics::JobInputs;

namespace {

struct Order {
    const char* salesperson;
    const char* date;  // TC003
    const char* type;  // TC001
    const char* confirmed = "Y";
    const char* price = "1.00";      // TC029
    const char* extra = "0.00";      // TC030
    const char* rate = "1";          // TC009
    const char* quantity = "1.000";  // TC031
};

// A company database with a connection as the window has it.
struct Company {
    Company() {
        connection.setEngine(EngineSettings{Engine::Embedded});
        connection.setConnectionString(dbs.connectionString(QStringLiteral("C01")));
        query.setConnection(&connection);
    }

    void add(const std::vector<Order>& orders) const {
        for (const Order& o : orders) {
            dbs.exec(
                dbs.companyPath(),
                QStringLiteral(
                    "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                    "VALUES (?, '0001', ?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromLatin1(o.type), QString::fromLatin1(o.date), QString::fromLatin1(o.salesperson),
                 QString::fromLatin1(o.rate), QString::fromLatin1(o.confirmed), QString::fromLatin1(o.price),
                 QString::fromLatin1(o.extra), QString::fromLatin1(o.quantity)});
        }
    }

    void sql(const char* text) const { dbs.exec(dbs.companyPath(), QString::fromUtf8(text)); }

    // Runs a job for company C01 and the period in `boxes`, on its own or as a job of batch `batch`
    // (a JobBatch::sharedRead()) on the connection's one runner.
    statistics::JobOutcome run(const char* code, quint64 batch = 0) {
        const JobInputs inputs{QStringLiteral("C01"),
                               calendar::Period::fromBoxes(boxes.year, boxes.week, boxes.month), batch};
        return runner.run(statistics::jobByCode(code), inputs);
    }

    std::vector<QString> rows(const char* select) const {
        return dbs.rows(dbs.companyPath(), QString::fromUtf8(select));
    }
    std::vector<QString> figureRows() const {
        return rows(
            "SELECT COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006 FROM FADMXX ORDER BY rowid");
    }
    std::vector<QString> runRecords() const {
        return rows("SELECT COMPANY, XY000, XY001, XY002, XY003 FROM FADMXY ORDER BY rowid");
    }
    // The number of rows of a table, or -1 when the table does not exist.
    int count(const char* table) const {
        const QString name = QString::fromLatin1(table);
        if (dbs.rows(dbs.companyPath(),
                     QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1'").arg(name))
                .empty())
            return -1;
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(name))
            .front()
            .toInt();
    }

    TestDatabases dbs;
    Connection connection;
    Query query;
    statistics::JobRunner runner{query};
    // The period boxes: the year box's text, the week and the month.
    struct Boxes {
        QString year;
        qint32 week;
        qint32 month;
    } boxes{QStringLiteral("2005"), 1, 1};
};

class StatisticsJobs : public ::testing::Test, protected Company {};

// Which orders each job counts, for the year text 2005. 1 January 2005 is a Saturday: week 1 of
// 2005 is that one day, since 26-31 December 2004 are week 53 of 2004; week 10 runs from Sunday
// 27 February to Saturday 5 March 2005.
TEST_F(StatisticsJobs, CountsTheOrdersOfThePeriodOnly) {
    struct Run {
        const char* label;
        const char* code;
        int week;
        int month;
        int period;  // XX003 of its rows
    };
    const Run runs[] = {{"W1", "W101", 1, 0, 1},     {"W10", "W101", 10, 0, 10}, {"W53", "W101", 53, 0, 53},
                        {"M1", "M101", 0, 1, 1},     {"M3", "M101", 0, 3, 3},    {"Y", "Y101", 0, 0, 94},
                        {"W10b", "W103", 10, 0, 10}, {"M3b", "M103", 0, 3, 3},   {"Yb", "Y103", 0, 0, 94}};
    struct Case {
        Order order;
        const char* countedIn;
    };
    const Case cases[] = {
        {{"S01", "20050101", "3221"}, "W1 M1 Y"},   // Saturday: all of week 1
        {{"S02", "20050102", "5221"}, "M1 Y"},      // Sunday: week 2 begins
        {{"S03", "20041231", "3221"}, ""},          // week 53 of 2004
        {{"S04", "20041226", "5221"}, ""},          // Sunday, week 53 of 2004
        {{"S05", "20050226", "3221"}, "Y"},         // Saturday, week 9
        {{"S06", "20050227", "3221"}, "W10 Y"},     // Sunday, week 10 begins
        {{"S07", "20050305", "5221"}, "W10 M3 Y"},  // Saturday, week 10 ends
        {{"S08", "20050306", "3221"}, "M3 Y"},      // week 11
        {{"S08b", "20050331", "5221"}, "M3 Y"},     // the month's last day
        {{"S09", "20040305", "3221"}, ""},          // week 10 and March, of 2004
        {{"S10", "20060101", "5221"}, ""},          // week 1 and January, of 2006
        {{"S11", "20051225", "3221"}, "W53 Y"},     // Sunday, week 53 begins
        {{"S12", "20051231", "5221"}, "W53 Y"},
        {{"S13", "20050301", "3221", "N"}, ""},  // not confirmed
        {{"S14", "20050301", "2221"}, "W10b M3b Yb"},
        {{"S15", "20050227", "222U"}, "W10b Yb"},
        {{"S16", "20050301", "222U", "N"}, ""},
        {{"S17", "20050301", "1111"}, ""},  // another order type
        {{"S18", "20050301", "3222"}, ""},
    };
    std::vector<Order> orders;
    for (const Case& c : cases) orders.push_back(c.order);
    add(orders);

    for (const Run& r : runs) {
        boxes.week = r.week;
        boxes.month = r.month;
        EXPECT_TRUE(run(r.code).stored) << r.label;
    }
    for (const Run& r : runs) {
        QStringList expected;
        for (const Case& c : cases) {
            const QStringList labels = QString::fromLatin1(c.countedIn).split(u' ', Qt::SkipEmptyParts);
            if (labels.contains(QLatin1String(r.label)))
                expected << QString::fromLatin1(c.order.salesperson) + "|1";
        }
        QStringList actual;
        for (const QString& row : figureRows()) {
            const QStringList cells = row.split(u'|');
            if (cells[2] == QLatin1String(r.code) && cells[4].toInt() == r.period)
                actual << cells[6] + u'|' + cells[5];
        }
        actual.sort();
        expected.sort();
        EXPECT_EQ(actual, expected) << r.label;
    }
    EXPECT_EQ(count("FADMXY"), 9);
}

// The amount is the exact sum of (TC029 + TC030) x TC009, rounded once to cents, halves away
// from zero.
TEST_F(StatisticsJobs, RoundsTheExactAmountOnceAfterSumming) {
    struct Line {
        const char* price;
        const char* extra;
        const char* rate;
    };
    struct Case {
        const char* salesperson;
        std::vector<Line> lines;
        const char* amount;
    } cases[] = {
        {"P1", {{"0.01", "0", "0.4"}, {"0.01", "0", "0.4"}}, "0.01"},    // 0.008; each rounded first: 0
        {"P2", {{"0.01", "0", "0.4"}}, "0"},                             // 0.004
        {"P3", {{"2.01", "0", "0.5"}}, "1.01"},                          // 1.005
        {"P4", {{"1.00", "0.01", "0.5"}}, "0.51"},                       // 0.505
        {"P5", {{"-2.01", "0", "0.5"}}, "-1.01"},                        // -1.005
        {"P6", {{"1.00", "0", "0.5"}, {"-2.01", "0", "0.5"}}, "-0.51"},  // -0.505
        {"P7", {{"123.45", "6.78", "30.123456"}, {"10.00", "0", "0.333333"}}, "3926.31"},  // 3926.31100488
    };
    std::vector<Order> orders;
    std::vector<QString> expected;
    for (const Case& c : cases) {
        for (const Line& l : c.lines)
            orders.push_back({c.salesperson, "20050615", "3221", "Y", l.price, l.extra, l.rate});
        expected.push_back(QLatin1String(c.salesperson) + u'|' + QLatin1String(c.amount));
    }
    add(orders);

    run("Y102");
    EXPECT_EQ(rows("SELECT XX005, XX004 FROM FADMXX ORDER BY XX005"), expected);
}

// The embedded engine's number column keeps 15 significant digits: a figure of 15 is stored as it
// is, a longer one fails its job naming the salesperson, and nothing is stored, whether the job
// reads its orders alone or from the batch's one read of the year.
TEST_F(StatisticsJobs, AFigureTheColumnCannotHoldExactlyIsRefused) {
    struct Case {
        const char* name;
        const char* price;  // one order of S9, rate 1
        const char* quantity;
        const char* job;
        const char* stored;  // the figure, or nullptr for refused
    } cases[] = {
        {"an amount of 15 digits", "9999999999999.99", "1.000", "Y102", "9999999999999.99"},
        {"an amount of 16 digits", "12345678901234.56", "1.000", "Y102", nullptr},
        {"an amount of 18 digits", "1234567890123383.27", "1.000", "Y102", nullptr},
        {"a quantity of 15 digits", "1.00", "999999999999.999", "Y101", "999999999999.999"},
        {"a quantity of 16 digits", "1.00", "1234567890123.456", "Y101", nullptr},
    };
    for (const Case& c : cases) {
        for (const quint64 batch : {quint64{0}, quint64{11}}) {
            SCOPED_TRACE(std::string(c.name) + (batch ? " in a batch" : " alone"));
            Company db;
            db.add({{"S9", "20050615", "3221", "Y", c.price, "0.00", "1", c.quantity}});
            const statistics::JobOutcome outcome = db.run(c.job, batch);
            if (c.stored) {
                EXPECT_TRUE(outcome.stored) << outcome.cause.toStdString();
                EXPECT_EQ(db.rows("SELECT XX004 FROM FADMXX"), std::vector<QString>{QLatin1String(c.stored)});
                continue;
            }
            EXPECT_FALSE(outcome.stored);
            EXPECT_TRUE(outcome.cause.contains(QStringLiteral("salesperson S9"))) << outcome.cause.toStdString();
            EXPECT_EQ(db.count("FADMXX"), 0);
            EXPECT_EQ(db.count("FADMXY"), 0);
        }
    }
}

// 1001 orders of 0.10 x 0.05: exactly 5.005, so 5.01; a sum in doubles ends just below 5.005.
TEST_F(StatisticsJobs, ManyAmountsSumWithoutDrift) {
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "INSERT INTO COPTC (TC001, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
        "SELECT '5221', '20050315', 'S1', '0.05', 'Y', '0.10', '0.00', '0.001' FROM n");
    double naive = 0;
    for (int i = 0; i < 1001; ++i) naive += (0.10 + 0.00) * 0.05;
    ASSERT_EQ(std::llround(naive * 100), 500) << "the case no longer tells exact sums from double sums";

    boxes.month = 3;
    run("M102");
    run("M101");
    EXPECT_EQ(rows("SELECT XX001, XX004 FROM FADMXX ORDER BY rowid"),
              (std::vector<QString>{"M102|5.01", "M101|1.001"}));
}

// An order without its amount, its extra amount or its rate adds nothing to the amount, as its
// product is Null on the server; a salesperson with no such product gets a Null figure.
TEST_F(StatisticsJobs, AnOrderWithoutAnAmountOrARateAddsNothing) {
    add({{"S1", "20050615", "3221", "Y", "10.00", "1.00", "2"},
         {"S1", "20050615", "3221", "Y", "5.00", "0.00", "2"},
         {"S1", "20050616", "5221", "Y", "3.00", "0.50", "0.5"},
         {"S1", "20050617", "3221", "Y", "7.00", "1.00", "3"},
         {"S1", "20050618", "3221", "Y", "4.00", "0.00", "1"},
         {"S2", "20050618", "3221", "Y", "4.00", "0.00", "1"},
         {"S3", "20050618", "3221", "Y", "5.00", "0.00", "2"}});
    sql("UPDATE COPTC SET TC030 = NULL WHERE TC029 = 5");
    sql("UPDATE COPTC SET TC029 = NULL WHERE TC029 = 7");
    sql("UPDATE COPTC SET TC009 = NULL WHERE TC029 = 4");
    boxes.month = 6;
    boxes.week = 25;  // 12 to 18 June 2005
    for (const char* code : {"W102", "M102", "Y102"}) {
        SCOPED_TRACE(code);
        sql("DELETE FROM FADMXX");
        const statistics::JobOutcome outcome = run(code);
        EXPECT_TRUE(outcome.stored) << outcome.cause.toStdString();
        // 11 x 2 + 3.5 x 0.5 = 23.75
        EXPECT_EQ(rows("SELECT XX005, quote(XX004) FROM FADMXX ORDER BY XX005"),
                  (std::vector<QString>{"S1|23.75", "S2|NULL", "S3|NULL"}));
    }
}

// Every job stores its rows with the company, '1', its code, the trimmed year text and its
// period: the week or month box value, or the ROC year (2005 - 1911 = 94) for year jobs.
TEST_F(StatisticsJobs, StoresFigureRowsAndRunRecords) {
    add({{"S1", "20050301", "3221", "Y", "100.00", "5.50", "1.5", "2.500"},
         {"S1", "20050305", "5221", "Y", "10.00", "0", "0.333333", "1"},
         {"S1", "20050301", "2221", "Y", "7.00", "0", "1", "4"},
         {"S2", "20050228", "222U", "Y", "3.10", "0.20", "2", "1"},
         {"S3", "20050110", "3221", "Y", "1.00", "0", "1", "1"}});
    boxes = {QStringLiteral("\t 2005 \r\n"), 10, 3};
    const struct {
        const char* code;
        std::vector<QString> figures;
        QString record;
    } jobs[] = {
        {"W101", {"C01|1|W101|2005|10|3.5|S1|STAMP"}, "C01|1|W101|2005|10"},
        {"W102", {"C01|1|W102|2005|10|161.58|S1|STAMP"}, "C01|1|W102|2005|10"},
        {"W103", {"C01|1|W103|2005|10|7|S1|STAMP", "C01|1|W103|2005|10|6.6|S2|STAMP"}, "C01|1|W103|2005|10"},
        {"M101", {"C01|1|M101|2005|3|3.5|S1|STAMP"}, "C01|1|M101|2005|3"},
        {"M102", {"C01|1|M102|2005|3|161.58|S1|STAMP"}, "C01|1|M102|2005|3"},
        {"M103", {"C01|1|M103|2005|3|7|S1|STAMP"}, "C01|1|M103|2005|3"},
        {"Y101", {"C01|1|Y101|2005|94|3.5|S1|STAMP", "C01|1|Y101|2005|94|1|S3|STAMP"}, "C01|1|Y101|2005|94"},
        {"Y102",
         {"C01|1|Y102|2005|94|161.58|S1|STAMP", "C01|1|Y102|2005|94|1|S3|STAMP"},
         "C01|1|Y102|2005|94"},
        {"Y103", {"C01|1|Y103|2005|94|7|S1|STAMP", "C01|1|Y103|2005|94|6.6|S2|STAMP"}, "C01|1|Y103|2005|94"},
    };
    // Every row of a run carries the same stamp: the clock in UTC while the job ran, to the
    // millisecond, yyyymmddhhmmssfff.
    const auto utcNow = [] {
        return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.code);
        sql("DELETE FROM FADMXX");
        sql("DELETE FROM FADMXY");
        const QString before = utcNow();
        const statistics::JobOutcome outcome = run(job.code);
        const QString after = utcNow();
        EXPECT_TRUE(outcome.stored) << outcome.cause.toStdString();
        EXPECT_EQ(outcome.figureRows, static_cast<qint64>(job.figures.size()));
        const std::vector<QString> stamps = rows("SELECT DISTINCT XX006 FROM FADMXX");
        ASSERT_EQ(stamps.size(), 1u);
        const QString& stamp = stamps.front();
        EXPECT_EQ(stamp.size(), statistics::kStampLength);
        EXPECT_TRUE(stamp >= before && stamp <= after) << stamp.toStdString();
        std::vector<QString> figures = rows(
            "SELECT COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006 FROM FADMXX ORDER BY XX005");
        for (QString& row : figures) row.replace(stamp, QStringLiteral("STAMP"));
        EXPECT_EQ(figures, job.figures);
        EXPECT_EQ(runRecords(), std::vector<QString>{job.record});
    }
    EXPECT_EQ(rows("SELECT typeof(XX003), typeof(XX006) FROM FADMXX GROUP BY 1, 2"),
              std::vector<QString>{"integer|text"});
}

TEST_F(StatisticsJobs, APeriodWithoutOrdersStoresTheRunRecordOnly) {
    add({{"S1", "20050301", "3221"}});
    boxes.week = 20;
    boxes.month = 4;
    for (const char* code : {"W101", "M102", "Y103"}) {
        const statistics::JobOutcome outcome = run(code);
        EXPECT_TRUE(outcome.stored);
        EXPECT_EQ(outcome.figureRows, 0);
    }
    EXPECT_EQ(count("FADMXX"), 0);
    EXPECT_EQ(runRecords(),
              (std::vector<QString>{"C01|1|W101|2005|20", "C01|1|M102|2005|4", "C01|1|Y103|2005|94"}));
}

TEST_F(StatisticsJobs, AJobRunTwiceStoresEverythingTwice) {
    add({{"S1", "20050301", "3221", "Y", "2.00", "0", "1"},
         {"S2", "20050302", "5221", "Y", "3.00", "0", "1"}});
    boxes.month = 3;
    run("M102");
    run("M102");
    EXPECT_EQ(rows("SELECT XX005, XX004 FROM FADMXX ORDER BY XX005"),
              (std::vector<QString>{"S1|2", "S1|2", "S2|3", "S2|3"}));
    EXPECT_EQ(runRecords(), (std::vector<QString>{"C01|1|M102|2005|3", "C01|1|M102|2005|3"}));
}

// Triggers log each stored row, so the log shows which statement ran first.
TEST_F(StatisticsJobs, WeekJobsStoreTheRunRecordFirstOtherJobsTheFigureRows) {
    add({{"S1", "20050301", "3221"}, {"S1", "20050301", "2221"}});
    sql("CREATE TABLE STORED (seq INTEGER PRIMARY KEY, tbl TEXT)");
    sql("CREATE TRIGGER XX_STORED AFTER INSERT ON FADMXX BEGIN INSERT INTO STORED (tbl) VALUES ('XX'); END");
    sql("CREATE TRIGGER XY_STORED AFTER INSERT ON FADMXY BEGIN INSERT INTO STORED (tbl) VALUES ('XY'); END");
    boxes.week = 10;
    boxes.month = 3;
    for (const auto& job : statistics::jobTable()) {
        sql("DELETE FROM STORED");
        run(job.code);
        const std::vector<QString> order = job.period == statistics::PeriodKind::Week
                                               ? std::vector<QString>{"XY", "XX"}
                                               : std::vector<QString>{"XX", "XY"};
        EXPECT_EQ(rows("SELECT tbl FROM STORED ORDER BY seq"), order) << job.code;
    }
}

// A failure ends the job with its cause; what the first statement stored stays.
TEST_F(StatisticsJobs, AFailedJobStoresNothingAndSaysWhy) {
    struct Case {
        const char* name;
        const char* code;
        const char* yearText;
        const char* setUp;  // SQL run first, if any
        int figureRows;     // -1: the table is gone
        int runRecords;
        const char* cause;  // the start of the database's or the conversion's message
    } cases[] = {
        {"week job, no FADMXY: nothing stored", "W101", "2005", "DROP TABLE FADMXY", 0, -1,
         "no such table: FADMXY"},
        {"month job, no FADMXY: its figure rows are not kept", "M101", "2005", "DROP TABLE FADMXY", 0, -1,
         "no such table: FADMXY"},
        {"week job, no FADMXX: its run record is not kept", "W102", "2005", "DROP TABLE FADMXX", -1, 0,
         "no such table: FADMXX"},
        {"year job, no FADMXX: nothing stored", "Y103", "2005", "DROP TABLE FADMXX", -1, 0,
         "no such table: FADMXX"},
        {"year job, year text not a number", "Y101", "2OO5", nullptr, 0, 0, "'2OO5' is not a valid integer"},
        {"year job, empty year text", "Y102", " ", nullptr, 0, 0, "'' is not a valid integer"},
        {"year job, year text with a point", "Y103", "2005.0", nullptr, 0, 0, "'2005.0' is not a valid"},
        {"week job, year text not a number", "W101", "20O5", nullptr, 0, 0, "'20O5' is not a valid"},
        {"month job, year text not a number", "M103", "2005年", nullptr, 0, 0, "'2005年' is not a valid"},
        {"year job, an order of the year is no server date", "Y101", "1700",
         "UPDATE COPTC SET TC003 = '17000301'", 0, 0, "COPTC 訂單 3221-0001 的日期（TC003）「17000301」不是日期"},
        {"month job, amount overflow", "M102", "2005", "UPDATE COPTC SET TC029 = 1e30, TC009 = 1e10", 0, 0,
         "Arithmetic overflow"},
        {"week job, amount overflow: its run record is not kept", "W102", "2005",
         "UPDATE COPTC SET TC029 = 1e30, TC009 = 1e10", 0, 0, "Arithmetic overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Company db;
        db.add({{"S1", "20050301", "3221"}, {"S1", "20050301", "2221"}});
        if (c.setUp) db.sql(c.setUp);
        db.boxes = {QString::fromUtf8(c.yearText), 10, 3};
        const statistics::JobOutcome outcome = db.run(c.code);
        EXPECT_FALSE(outcome.stored);
        EXPECT_TRUE(outcome.cause.startsWith(QString::fromUtf8(c.cause))) << outcome.cause.toStdString();
        EXPECT_EQ(db.count("FADMXX"), c.figureRows);
        EXPECT_EQ(db.count("FADMXY"), c.runRecords);
        EXPECT_EQ(outcome.figureRows, 0);
        EXPECT_FALSE(db.connection.inTransaction());
    }
}

// Whichever statement a job runs second, a failure there takes back what the first stored: a week
// job keeps no run record without its figures, a month or year job no figures without their run
// record. The next job on the same connection is not held in the failed one's transaction.
TEST_F(StatisticsJobs, AJobWhoseSecondStatementFailsStoresNothing) {
    add({{"S1", "20050301", "3221"}, {"S2", "20050305", "2221"}});
    for (const auto& job : statistics::jobTable()) {
        SCOPED_TRACE(job.code);
        const bool weekJob = job.period == statistics::PeriodKind::Week;
        const QString second = weekJob ? QStringLiteral("FADMXX") : QStringLiteral("FADMXY");
        const QString codeColumn = weekJob ? QStringLiteral("XX001") : QStringLiteral("XY001");
        sql(QStringLiteral("CREATE TRIGGER REFUSE BEFORE INSERT ON %1 WHEN NEW.%2 = '%3' "
                           "BEGIN SELECT RAISE(ABORT, 'the second statement is refused'); END")
                .arg(second, codeColumn, QLatin1String(job.code))
                .toUtf8()
                .constData());
        boxes.week = 10;
        boxes.month = 3;
        const statistics::JobOutcome outcome = run(job.code);
        EXPECT_FALSE(outcome.stored);
        EXPECT_TRUE(outcome.cause.contains(QStringLiteral("the second statement is refused")))
            << outcome.cause.toStdString();
        EXPECT_EQ(count("FADMXX"), 0);
        EXPECT_EQ(count("FADMXY"), 0);
        sql("DROP TRIGGER REFUSE");
        // The connection is free for the next job, which stores both.
        ASSERT_TRUE(run(job.code).stored);
        EXPECT_GT(count("FADMXX"), 0);
        EXPECT_EQ(count("FADMXY"), 1);
        sql("DELETE FROM FADMXX");
        sql("DELETE FROM FADMXY");
    }
}

// Passes every statement to the embedded session and keeps the values bound to the figure-row
// statement by parameter name.
class BindingRecorder : public Backend {
  public:
    BindingRecorder(std::unique_ptr<Backend> inner, std::map<QString, QString>& figureBindings)
        : inner_(std::move(inner)), bindings_(figureBindings) {}
    Dialect dialect() const override { return inner_->dialect(); }
    void beginTransaction() override { inner_->beginTransaction(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    void interrupt() override { inner_->interrupt(); }
    void resume() override { inner_->resume(); }
    qint64 execute(const std::string& sql, const std::vector<ParamValue>& params) override {
        for (const auto& job : statistics::jobTable()) {
            const ParsedStatement parsed =
                parseParameters(statistics::figureRowStatement(job, Dialect::Sqlite));
            if (parsed.text != sql) continue;
            bindings_.clear();
            for (size_t i = 0; i < params.size(); ++i) {
                const QString name = parsed.names[parsed.occurrences[i]];
                if (const auto* text = std::get_if<QString>(&params[i])) bindings_[name] = *text;
                if (const auto* number = std::get_if<qint32>(&params[i]))
                    bindings_[name] = QString::number(*number);
            }
        }
        return inner_->execute(sql, params);
    }
    ResultSet query(const std::string& sql, const std::vector<ParamValue>& params) override {
        return inner_->query(sql, params);
    }

  private:
    std::unique_ptr<Backend> inner_;
    std::map<QString, QString>& bindings_;
};

// The order dates a job reads are the days of its period: the week's days within the year, the
// month, the year. A period without days binds a range that holds no date.
TEST_F(StatisticsJobs, BindsTheFirstAndLastDayOfItsPeriodAsTheDateRange) {
    struct Case {
        const char* code;
        const char* yearText;
        int week;
        int month;
        const char* from;
        const char* to;
    } cases[] = {
        {"W101", "2005", 10, 1, "20050227", "20050305"},  // Sunday to Saturday
        {"W102", "2005", 1, 1, "20050101", "20050101"},   // week 1 is one Saturday
        {"W103", "2005", 2, 1, "20050102", "20050108"},
        {"W101", "2005", 53, 1, "20051225", "20051231"},  // clipped to the year's last day
        {"W101", "2006", 1, 1, "20060101", "20060107"},
        {"W101", "2004", 53, 1, "20041226", "20041231"},
        {"W101", "2005", 54, 1, "99999999", "00000000"},  // no day in the year
        {"W101", "2005", 0, 1, "99999999", "00000000"},
        {"W101", "2005", -2147483647 - 1, 1, "99999999", "00000000"},
        {"W101", "0", 1, 1, "99999999", "00000000"},
        {"W101", "10000", 1, 1, "99999999", "00000000"},
        {"M101", "2005", 1, 3, "20050301", "20050331"},
        {"M102", "2004", 1, 2, "20040201", "20040229"},  // a leap year
        {"M103", "1900", 1, 2, "19000201", "19000228"},  // not one
        {"M101", " 0042 ", 1, 12, "00421201", "00421231"},
        {"M101", "2005", 1, 13, "99999999", "00000000"},
        {"M101", "2005", 1, 0, "99999999", "00000000"},
        {"Y101", "2005", 1, 1, "20050101", "20051231"},
        {"Y103", "9999", 1, 1, "99990101", "99991231"},
        {"Y102", "-5", 1, 1, "99999999", "00000000"},
    };
    std::map<QString, QString> bound;
    const QString folder = dbs.folder();
    connection.setBackendFactory([&bound, folder](const Connection& c) {
        return std::make_unique<BindingRecorder>(openSqlite(folder, QStringLiteral("C01"), c.commandTimeout()),
                                                 bound);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.yearText + " week " + std::to_string(c.week) + " month " +
                     std::to_string(c.month));
        bound.clear();
        boxes = {QString::fromUtf8(c.yearText), c.week, c.month};
        const statistics::JobOutcome outcome = run(c.code);
        EXPECT_TRUE(outcome.stored) << outcome.cause.toStdString();
        EXPECT_EQ(bound[QStringLiteral("DateFrom")], QString::fromLatin1(c.from));
        EXPECT_EQ(bound[QStringLiteral("DateTo")], QString::fromLatin1(c.to));
    }
}

// A counted order whose date is no date fails every job of its set for the year its first four
// characters name, or for any year when they name none, whether or not its text lies among the
// days of the job's period: the job names the order and stores nothing. Orders of another year,
// of the other set or not counted leave the job be.
TEST_F(StatisticsJobs, AnOrderWhoseDateIsNoDateFailsEveryJobOfItsYearNamingIt) {
    const QString noDate = QStringLiteral("COPTC 訂單 %1-0001 的日期（TC003）「%2」不是日期");
    struct Case {
        const char* code;
        int week;
        int month;
        const char* date;    // TC003 of a 3221 and a 2221 order; nullptr for Null
        const char* failed;  // the order type named, or nullptr when the job stores its rows
    } cases[] = {
        {"W101", 10, 1, "20050300", "3221"},  // among the week's days as text
        {"W101", 10, 1, "20051232", "3221"},  // among no period's days
        {"W102", 53, 1, "2005122x", "3221"},  {"W103", 1, 1, "20050229", "2221"},
        {"M101", 1, 3, "20051232", "3221"},   {"M102", 1, 12, "2005121X", "3221"},
        {"M103", 1, 6, "20051301", "2221"},   {"Y101", 1, 1, "20051232", "3221"},
        {"Y102", 1, 1, "20050000", "3221"},   {"Y103", 1, 1, "2005", "2221"},
        {"Y101", 1, 1, "ABCDEFGH", "3221"},  // names no year
        {"W101", 10, 1, nullptr, "3221"},
        {"Y101", 1, 1, "20041232", nullptr},  // another year's
        {"M101", 1, 3, "2006031x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + (c.date ? c.date : "Null"));
        Company db;
        db.add({{"S1", c.date ? c.date : "", "3221"}, {"S1", c.date ? c.date : "", "2221"},
                {"S2", "20050301", "3221"}, {"S2", "20050301", "2221"}});
        if (!c.date) db.sql("UPDATE COPTC SET TC003 = NULL WHERE TC003 = ''");
        db.boxes = {QStringLiteral("2005"), c.week, c.month};
        const statistics::JobOutcome outcome = db.run(c.code);
        EXPECT_EQ(outcome.stored, c.failed == nullptr) << outcome.cause.toStdString();
        const QString type = QString::fromLatin1(c.failed);
        EXPECT_EQ(outcome.cause, !c.failed ? QString()
                                 : c.date  ? noDate.arg(type, QString::fromLatin1(c.date))
                                           : QStringLiteral("COPTC 訂單 %1-0001 沒有日期（TC003 是 Null）").arg(type));
        EXPECT_EQ(db.count("FADMXX") + db.count("FADMXY"), c.failed ? 0 : 2 - (c.week == 53 ? 1 : 0));
    }
}

// Of several such orders the first in key order is named and the others counted; an order not
// counted (unconfirmed) is none of them.
TEST_F(StatisticsJobs, TheFirstUndatedOrderIsNamedAndTheOthersCounted) {
    add({{"S1", "20050631", "5221"}, {"S1", "2005063x", "3221"}, {"S1", "20050632", "3221", "N"},
         {"S2", "20050301", "3221"}});
    boxes = {QStringLiteral("2005"), 10, 3};
    const statistics::JobOutcome outcome = run("M101");
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(outcome.cause,
              QStringLiteral("COPTC 訂單 3221-0001 的日期（TC003）「2005063x」不是日期，另有 1 張訂單的日期也不是"));
    EXPECT_EQ(count("FADMXX") + count("FADMXY"), 0);
    // The other set's jobs count none of them.
    EXPECT_TRUE(run("M103").stored);
}

// A batch reads the year's counted orders once and each job sums its period from them: the rows
// stored are those each job stores reading its own period, for periods at the year's turn, part
// weeks, a month without orders and both order sets, with orders the jobs do not count around
// them, amounts whose cents are rounded once, several rates, amounts or rates missing, and a code
// with trailing blanks.
TEST_F(StatisticsJobs, ABatchThatReadsTheYearOnceStoresWhatEachJobStoresAlone) {
    const std::vector<Order> orders = {
        {"S1", "20041231", "3221", "Y", "10.00", "0.00", "1", "1.000"},
        {"S1", "20050101", "3221", "Y", "0.01", "0.00", "0.5", "0.125"},
        {"S1", "20050101", "5221", "Y", "0.01", "0.00", "0.5", "2.500"},
        {"S1 ", "20050102", "3221", "Y", "3.33", "0.01", "1.5", "1.001"},
        {"S2", "20050102", "2221", "Y", "7.77", "1.11", "30.123456", "4.000"},
        {"S2", "20050301", "222U", "Y", "1.05", "0.00", "0.1", "1.000"},
        {"S2", "20050301", "3221", "N", "99.00", "0.00", "1", "9.000"},
        {"S2", "20050301", "3210", "Y", "99.00", "0.00", "1", "9.000"},
        {"S3", "20050305", "3221", "Y", "2.50", "0.00", "1", "1.000"},
        {"S3", "20050305", "5221", "Y", "2.50", "0.50", "1", "3.000"},
        {"S4", "20050305", "3221", "Y", "8.00", "0.00", "1", "2.000"},
        {"S3", "20050306", "3221", "Y", "0.05", "0.00", "0.1", "0.001"},
        {"S1", "20051225", "3221", "Y", "12.34", "0.66", "1.25", "5.000"},
        {"S2", "20051231", "2221", "Y", "5.55", "0.00", "2", "1.000"},
        {"S1", "20060101", "3221", "Y", "1.00", "0.00", "1", "1.000"},
    };
    struct Period {
        const char* name;
        qint32 week;
        qint32 month;
    } periods[] = {
        {"week 1, one day, the year's turn", 1, 1},
        {"week 2 across January", 2, 1},
        {"week 10 across February and March", 10, 3},
        {"week 53, the year's last days", 53, 12},
        {"a month without orders", 20, 2},
        {"a week and a month without orders", 30, 7},
    };
    for (const Period& period : periods) {
        SCOPED_TRACE(period.name);
        Company alone, batch;
        for (Company* db : {&alone, &batch}) {
            db->add(orders);
            db->sql("UPDATE COPTC SET TC030 = NULL WHERE TC006 = 'S3' AND TC001 = '3221' AND TC003 = '20050305'");
            db->sql("UPDATE COPTC SET TC009 = NULL WHERE TC006 = 'S3' AND TC001 = '5221'");
            db->sql("UPDATE COPTC SET TC029 = NULL WHERE TC006 = 'S4'");
            db->boxes = {QStringLiteral("2005"), period.week, period.month};
        }
        for (const auto& job : statistics::jobTable()) {
            EXPECT_TRUE(alone.run(job.code).stored) << job.code;
            EXPECT_TRUE(batch.run(job.code, 7).stored) << job.code;
        }
        const char* stored =
            "SELECT COMPANY, XX000, XX001, XX002, XX003, typeof(XX004), XX004, XX005, length(XX006) FROM FADMXX "
            "ORDER BY rowid";
        EXPECT_EQ(batch.rows(stored), alone.rows(stored));
        EXPECT_EQ(batch.runRecords(), alone.runRecords());
        EXPECT_FALSE(alone.rows(stored).empty());
    }
}

// A batch shares one read of the year's orders when it lists a year job, which reads all of them
// anyway, and another job; each batch its own.
TEST(JobBatch, SharesOneReadWhenItListsAYearJobAndAnother) {
    const struct Case {
        QStringList codes;
        bool shared;
    } cases[] = {
        {{"W101", "M101", "Y101"}, true},
        {{"Y103", "X999", "W102"}, true},
        {{"Y101"}, false},
        {{"Y101", "X999"}, false},
        {{"W101", "M102", "W103"}, false},
        {{"Y101", "y101"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.join(u' ').toStdString());
        EXPECT_EQ(statistics::JobBatch(c.codes).sharedRead() != 0, c.shared);
    }
    const QStringList codes = {"W101", "Y101"};
    EXPECT_NE(statistics::JobBatch(codes).sharedRead(), statistics::JobBatch(codes).sharedRead());
}

// All the jobs of a batch see the orders as the batch first read them; the next batch reads them
// again. An order of the year whose date is no date fails every job of its set, as it would alone.
TEST_F(StatisticsJobs, TheJobsOfABatchShareOneReadOfTheOrders) {
    add({{"S1", "20050301", "3221"}});
    boxes = {QStringLiteral("2005"), 10, 3};
    ASSERT_TRUE(run("W101", 1).stored);
    add({{"S1", "20050302", "3221"}});
    ASSERT_TRUE(run("Y101", 1).stored);
    ASSERT_TRUE(run("Y101", 2).stored);
    EXPECT_EQ(rows("SELECT XX001, XX004 FROM FADMXX ORDER BY rowid"),
              (std::vector<QString>{"W101|1", "Y101|1", "Y101|2"}));

    sql("DELETE FROM FADMXX");
    add({{"S1", "2005030x", "3221"}});  // no date, but among the days of March and the year as text
    for (const char* code : {"W101", "M101", "Y101"}) {
        SCOPED_TRACE(code);
        const statistics::JobOutcome outcome = run(code, 3);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.cause, QStringLiteral("COPTC 訂單 3221-0001 的日期（TC003）「2005030x」不是日期"));
    }
    EXPECT_EQ(count("FADMXX"), 0);
    EXPECT_EQ(count("FADMXY"), 3);  // the first batches' run records only
}

}  // namespace
