// The trend and the orders behind a figure on a small company database whose figures are worked
// out by hand, checked against what the jobs store; then the same statements through FreeTDS
// against the TDS test server.
#include "report/Trend.h"
#include "base/Decimal.h"
#include "db/Database.h"
#include "report/OrdersBehind.h"
#include "report/TrendTargets.h"
#include "statistics/Jobs.h"
#include "support/TdsServer.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>

using calendar::PeriodKind;
using report::TrendMeasure;

namespace {

// One order, its values kept as text just as they are bound in SetUp. The order number is not
// given here: it follows from the place in kOrders, so the third entry is 0003. The tests of the
// orders behind a figure name these numbers, so a new order belongs at the end of the list, or
// those expectations shift.
struct Order {
    // May carry a trailing blank, which must not split one person into two rows.
    const char* salesperson;
    const char* date;  // TC003
    const char* type;  // TC001
    // Plays no part in the amount, which is (price + extra) x rate: the order of 5 January 2005
    // has quantity 5 and the amount (20 + 5) x 2 = 50, not 250.
    const char* quantity;
    const char* price;  // TC029; TC030 is 0 unless given
    const char* rate;   // TC009
    // Orders with "N" are left out: 0006 would otherwise add 100 to S01's quantity in week 2 of
    // 2005.
    const char* confirmed = "Y";
    const char* extra = "0";
};

// 1 January 2005 is a Saturday: week 1 of 2005 is that one day and 26-31 December 2004 are week 53
// of 2004; week 2 of 2004 runs from 4 to 10 January 2004.
const Order kOrders[] = {
    {"S01", "20041220", "3221", "2", "100", "1"},           // 2004 week 52
    {"S01 ", "20041231", "5221", "1.5", "10", "1"},         // 2004 week 53, the code with a blank
    {"S01", "20050101", "3221", "3", "0.25", "0.5"},        // 2005 week 1: 0.125
    {"S01", "20050101", "3221", "1", "0.25", "0.5"},        // 0.125 more: 0.25 rounded once
    {"S01", "20050105", "3221", "5", "20", "2", "Y", "5"},  // 2005 week 2: (20 + 5) x 2
    {"S01", "20050106", "3221", "100", "100", "1", "N"},    // not confirmed
    {"S01", "20050107", "2221", "7", "30", "1"},            // the second set
    {"S01", "20050109", "3221", "50", "50", "1"},           // 2005 week 3: after the range
    {"S01", "20041218", "3221", "60", "60", "1"},           // 2004 week 51: before it
    {"S01", "20040105", "3221", "4", "10", "1"},            // 2004 week 2: a year earlier
    {"S02", "20040107", "3221", "3", "7", "1"},             // only a year earlier
    {"S03", "20040108", "5221", "0", "0", "1"},             // a year earlier, zero
    {"S03", "20050108", "5221", "2", "3", "2"},             // 2005 week 2
    {"S04", "20041227", "222U", "1", "12.5", "2"},          // second set, 2004 week 53
    {"S04", "20040106", "222U", "1", "5", "1"},             // second set, a year earlier
    {"S05", "20050104", "1111", "9", "9", "1"},             // another order type
};

// Every row of the table as its cells joined by "|", the totals row last.
QStringList lines(const report::TrendTable& table) {
    // A missing figure leaves nothing between two bars while a zero shows as 0, so the expected
    // texts tell the two apart.
    QStringList out;
    for (const report::TrendRow& row : table.rows) out << report::trendCells(table, row).join(u'|');
    out << report::trendCells(table, table.totals).join(u'|');
    return out;
}

// Gives each test fresh databases with the orders of kOrders and an embedded connection to read
// them. A test can therefore add orders or run jobs without disturbing the next one.
class TrendFixture : public ::testing::Test {
  protected:
    // S02's longer name is stored first, yet the tests expect the shorter one and a quantity of 3,
    // not 6: a second staff row must neither decide the name by its place nor count an order
    // twice.
    void SetUp() override {
        connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
        connection.setConnectionString(dbs.connectionString(QStringLiteral("C01")));
        query.setConnection(&connection);
        for (const Order& o : kOrders) {
            // TC002 is the running number padded to four digits. Rows go in through the test
            // databases, not through the query under test.
            dbs.exec(
                dbs.companyPath(),
                QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, "
                               "TC031) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromLatin1(o.type), QStringLiteral("%1").arg(++number, 4, 10, QChar(u'0')),
                 QString::fromLatin1(o.date), QString::fromLatin1(o.salesperson), QString::fromLatin1(o.rate),
                 QString::fromLatin1(o.confirmed), QString::fromLatin1(o.price), QString::fromLatin1(o.extra),
                 QString::fromLatin1(o.quantity)});
        }
        // S02 has two staff rows; S03 none.
        for (const auto& [code, name] : {std::pair{"S01", "王小明"}, std::pair{"S02", "林志玲乙"},
                                         std::pair{"S02", "林志玲"}, std::pair{"S04", "陳大文"}})
            dbs.exec(dbs.companyPath(), QStringLiteral("INSERT INTO CMSMV VALUES (?, ?)"),
                     {QString::fromLatin1(code), QString::fromUtf8(name)});
    }

    // What a job stores for a period, per salesperson code without trailing blanks.
    std::map<QString, QString> stored(const statistics::JobSpec& job, int year, qint32 period) {
        // The range starts and ends at the same period, so the job counts just that one.
        const statistics::JobInputs inputs{
            QStringLiteral("C01"), calendar::Period::fromBoxes(QString::number(year), period, period)};
        EXPECT_TRUE(statistics::JobRunner(query).run(job, inputs).stored);
        std::map<QString, QString> figures;
        // Running a job again adds a newer set of rows, and the largest XX006 picks the latest.
        // This matters when a period is both a column and the year-ago period, as January 2004 is
        // in the range of 14 months. For a year's job XX003 holds the result of rocYear, not the
        // period, which the cases give as 0.
        for (const QString& row :
             dbs.rows(dbs.companyPath(),
                      QStringLiteral(
                          "SELECT rtrim(XX005), XX004 FROM FADMXX WHERE XX001 = '%1' AND XX002 = '%2' "
                          "AND XX003 = %3 AND XX006 = (SELECT MAX(XX006) FROM FADMXX WHERE XX001 = '%1' "
                          "AND XX002 = '%2' AND XX003 = %3)")
                          .arg(QLatin1String(job.code))
                          .arg(year)
                          .arg(job.period == PeriodKind::Year ? calendar::rocYear(year) : period))) {
            const QStringList cells = row.split(u'|');
            // Writing the parsed decimal out in plain form lets the result be compared as text
            // with figureText. A cell that does not parse is passed on unchanged and so shows up
            // in the comparison.
            const auto d = platform::Decimal::parse(cells[1].toStdString());
            figures[cells[0]] = d ? QString::fromStdString(d->toPlainString()) : cells[1];
        }
        return figures;
    }

    // Declared first and so destroyed last: the query and the connection are gone before the
    // databases they use.
    TestDatabases dbs;
    platform::Connection connection;
    platform::Query query;
    // Goes up with each order inserted, so it starts at 0 to make the first number 0001.
    int number = 0;
};

// Four weeks ending with week 2 of 2005. The year-ago column has the same week number in the year
// before, not the week 52 or 53 weeks back.
const QString kWeekHeaders = QStringLiteral(
    "業務代號|業務名稱|2004年第52週|2004年第53週|2005年第1週|2005年第2週|去年同期 2004年第2週|增減%");

// S01's week 2 has quantity 5 against 4 a year earlier: (5 - 4) / 4 gives 25.0. S02 sold only a
// year earlier, and a missing current figure counts as nothing, giving -100.0. S03's year-ago
// figure is a true zero, which cannot be divided by, so its change stays empty. The team's change
// comes from its own sums, 7 against 7, and not from the rows' percentages.
TEST_F(TrendFixture, FiguresWorkedOutByHand) {
    struct Case {
        const char* label;
        TrendMeasure measure;
        PeriodKind kind;
        int count;
        int year;
        // The last period of the range, a week or a month by the kind; the count runs back from
        // it.
        int period;
        QString headers;
        QStringList rows;  // the totals row last
    };
    // Week 1 of 2005 shows the rounding: two orders of 0.125 add up to 0.25, whereas rounding each
    // first would give 0.26 or 0.24. December 2004 is 2 + 1.5 + 60 = 63.5, as week 51 belongs to
    // the month though it lies before the range of weeks. January 2004 appears twice in the
    // longest range, as a column and as the year-ago figure, with the same value.
    const Case cases[] = {
        {"weeks across the year's turn, quantity",
         TrendMeasure::Quantity,
         PeriodKind::Week,
         4,
         2005,
         2,
         kWeekHeaders,
         {"S01|王小明|2|1.5|4|5|4|25.0", "S02|林志玲|||||3|-100.0", "S03|||||2|0|", "合計||2|1.5|4|7|7|0.0"}},
        {"weeks across the year's turn, amount rounded once per cell",
         TrendMeasure::Amount,
         PeriodKind::Week,
         4,
         2005,
         2,
         kWeekHeaders,
         {"S01|王小明|100|10|0.25|50|10|400.0", "S02|林志玲|||||7|-100.0", "S03|||||6|0|",
          "合計||100|10|0.25|56|17|229.4"}},
        {"weeks, the amount of the second order types",
         TrendMeasure::SecondAmount,
         PeriodKind::Week,
         4,
         2005,
         2,
         kWeekHeaders,
         {"S01|王小明||||30||", "S04|陳大文||25|||5|-100.0", "合計|||25||30|5|500.0"}},
        {"months across the year's turn",
         TrendMeasure::Quantity,
         PeriodKind::Month,
         3,
         2005,
         1,
         "業務代號|業務名稱|2004年11月|2004年12月|2005年1月|去年同期 2004年1月|增減%",
         {"S01|王小明||63.5|59|4|1375.0", "S02|林志玲||||3|-100.0", "S03||||2|0|", "合計|||63.5|61|7|771.4"}},
        {"a range longer than a year holds its year-ago period",
         TrendMeasure::Amount,
         PeriodKind::Month,
         13,
         2005,
         1,
         "業務代號|業務名稱|2004年1月|2004年2月|2004年3月|2004年4月|2004年5月|2004年6月|2004年7月|2004年8月|"
         "2004年9月|2004年10月|2004年11月|2004年12月|2005年1月|去年同期 2004年1月|增減%",
         {"S01|王小明|10|||||||||||170|100.25|10|902.5", "S02|林志玲|7|||||||||||||7|-100.0",
          "S03||0||||||||||||6|0|", "合計||17|||||||||||170|106.25|17|525.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const report::TrendTable table =
            report::computeTrend(query, {c.measure, c.kind, c.count, c.year, c.period});
        EXPECT_EQ(report::trendHeaders(table).join(u'|'), c.headers);
        EXPECT_EQ(lines(table), c.rows);
    }
}

// A week's figure is what that week's job stores, and a month's what the month's job stores, for
// every measure: the jobs' rules, part-weeks at the year's turn included.
TEST_F(TrendFixture, EachFigureIsWhatTheJobStoresForItsPeriod) {
    for (TrendMeasure measure : {TrendMeasure::Quantity, TrendMeasure::Amount, TrendMeasure::SecondAmount}) {
        // Both ranges cross from 2004 into 2005, so the one-day week 1 and the shortened week 53
        // are among the periods compared.
        for (const auto& [kind, count, period] :
             {std::tuple{PeriodKind::Week, 13, 2}, std::tuple{PeriodKind::Month, 14, 1}}) {
            const report::TrendTable table =
                report::computeTrend(query, {measure, kind, count, 2005, period});
            const statistics::JobSpec& job = report::trendJob(measure, kind);
            SCOPED_TRACE(job.code);
            // The year-ago period is put after the range because each row's figures are held in
            // that order, so one index serves both.
            std::vector<report::TrendPeriod> columns = table.periods;
            columns.push_back(table.yearAgo);
            for (size_t c = 0; c < columns.size(); ++c) {
                SCOPED_TRACE(report::periodLabel(kind, columns[c]).toStdString());
                std::map<QString, QString> shown;
                for (const report::TrendRow& row : table.rows) {
                    // A missing figure is left out, as the job stores no row for it, but a zero is
                    // kept. Comparing whole maps then finds a salesperson too many as well as one
                    // too few.
                    if (row.figures[c]) shown[row.code] = report::figureText(row.figures[c]);
                }
                EXPECT_EQ(shown, stored(job, columns[c].year, columns[c].value));
            }
        }
    }
}

// Years 1 to 9999 and weeks 1 to 53 as everywhere else: a range never reaches before the year 1
// or into a week 54 (2028 ends with a one-day week 54 that no job counts), and a request beyond
// the bounds is refused with its reason, never wrapped round.
TEST(TrendBounds, TheRangeStaysWithinTheYearsAndWeeksAJobCounts) {
    // Lists the labels of the range from oldest to newest and puts the year-ago label last.
    const auto labels = [](const report::TrendRequest& request) {
        QStringList shown;
        for (const report::TrendPeriod& p : report::trendPeriods(request)) shown << report::periodLabel(request.kind, p);
        shown << report::periodLabel(request.kind, report::yearAgoPeriod(request));
        return shown;
    };
    // Stepping back from week 1 of 2029 must land on week 53 of 2028, not on the week 54 that the
    // calendar would give.
    EXPECT_EQ(labels({TrendMeasure::Amount, PeriodKind::Week, 3, 2029, 2}),
              (QStringList{"2028年第53週", "2029年第1週", "2029年第2週", "2028年第2週"}));
    // Of the 106 weeks asked for, three exist since the start of year 1. The year-ago week would
    // fall in the year 0, so its label is a dash.
    const QStringList fromYearOne = labels({TrendMeasure::Amount, PeriodKind::Week, 106, 1, 3});
    EXPECT_EQ(fromYearOne, (QStringList{"1年第1週", "1年第2週", "1年第3週", "—"}));
    EXPECT_EQ(labels({TrendMeasure::Amount, PeriodKind::Month, 24, 1, 2}), (QStringList{"1年1月", "1年2月", "—"}));
    EXPECT_EQ(labels({TrendMeasure::Amount, PeriodKind::Week, 2, 9999, 53}).first(), QStringLiteral("9999年第52週"));

    // The smallest int is here because taking a year or a period off it would overflow: the bounds
    // have to be tested before any arithmetic. The other requests lie just outside a limit, such
    // as week 54 or 107 weeks.
    const struct {
        report::TrendRequest request;
        const char* problem;
    } refused[] = {
        {{TrendMeasure::Amount, PeriodKind::Week, 13, 0, 10}, "A trend needs a year from 1 to 9999; the year is 0."},
        {{TrendMeasure::Amount, PeriodKind::Week, 13, std::numeric_limits<int>::min(), 50},
         "A trend needs a year from 1 to 9999; the year is -2147483648."},
        {{TrendMeasure::Amount, PeriodKind::Week, 13, 10000, 1}, "A trend needs a year from 1 to 9999; the year is 10000."},
        {{TrendMeasure::Amount, PeriodKind::Week, 13, 2028, 54}, "A trend needs a week from 1 to 53; the week is 54."},
        {{TrendMeasure::Amount, PeriodKind::Month, 12, 2028, 13}, "A trend needs a month from 1 to 12; the month is 13."},
        {{TrendMeasure::Amount, PeriodKind::Week, 107, 2028, 5}, "A trend shows 1 to 106 weeks."},
    };
    for (const auto& [request, problem] : refused) {
        SCOPED_TRACE(problem);
        EXPECT_EQ(report::trendRequestProblem(request), QString::fromUtf8(problem));
    }
    // The largest count, the first year and the last week together are still accepted, and an
    // empty text means there is no problem.
    EXPECT_EQ(report::trendRequestProblem({TrendMeasure::Amount, PeriodKind::Week, 106, 1, 53}), QString());
}

// The orders behind a week's, a month's and a year's figure add up to it: the figure the job
// stores, and the trend's cell where the trend shows one.
// Month targets of 2004 and 2005. S01 has quantity targets in November 2004 to January 2005 and in
// March 2005, none in February, and an amount target in December 2004; S02 a quantity and an amount
// target in December 2004; S03, who sold nothing, a quantity target in March 2005.
std::vector<targets::YearTargets> trendYearTargets() {
    // Indexing with a new code adds that salesperson, so the first target set for someone creates
    // the entry. Months are numbered from 1 but stored from index 0.
    const auto set = [](targets::YearTargets& year, const char* code, targets::TargetMeasure measure, int month,
                        const char* target) {
        targets::SalespersonTargets& person = year.salespeople[QString::fromLatin1(code)];
        targets::MeasureTargets& of = measure == targets::TargetMeasure::Quantity ? person.quantity : person.amount;
        of.months[static_cast<size_t>(month - 1)] = platform::Decimal::parse(target);
    };
    targets::YearTargets y2004{2004, {}};
    targets::YearTargets y2005{2005, {}};
    using targets::TargetMeasure;
    set(y2004, "S01", TargetMeasure::Quantity, 11, "10");
    set(y2004, "S01", TargetMeasure::Quantity, 12, "20");
    set(y2004, "S01", TargetMeasure::Amount, 12, "1000.5");
    set(y2004, "S02", TargetMeasure::Quantity, 12, "5");
    set(y2004, "S02", TargetMeasure::Amount, 12, "0.25");
    set(y2005, "S01", TargetMeasure::Quantity, 1, "30");
    set(y2005, "S01", TargetMeasure::Quantity, 3, "40");
    set(y2005, "S03", TargetMeasure::Quantity, 3, "1.25");
    // An annual target is not spread over the months: S02 must show three gaps in early 2005, and
    // the team's sums must leave the 99 out.
    y2005.salespeople[QStringLiteral("S02")].quantity.annual = platform::Decimal::parse("99");  // no month
    // The year 2004 comes first; a later test takes the second entry to get 2005 alone.
    return {y2004, y2005};
}

// A month without a target adds an empty text, so "||" means three months with none.
QString targetTexts(const report::TrendTargets& targets) {
    QStringList texts;
    for (const auto& target : targets) texts << report::figureText(target);
    return texts.join(u'|');
}

// Five months to March 2005 begin in November 2004. The team's December is 20 + 5 = 25 and its
// March is 40 + 1.25 = 41.25, the latter with S03, who has a target but no sales. February has no
// target from anyone, so it is a gap and not 0.
TEST(TrendTargets, EachMonthItsTargetTheTeamsSumAndGapsWhereNoneIsGiven) {
    const struct {
        const char* what;
        TrendMeasure measure;
        PeriodKind kind;
        int count;
        qint32 period;  // of 2005
        const char* code;
        // The years whose targets have to be read for the range. The list is empty for weeks and
        // for the second amount, which have no targets, so nothing needs reading.
        std::vector<int> years;
        const char* salesperson;
        const char* team;
    } cases[] = {
        {"quantity over two years", TrendMeasure::Quantity, PeriodKind::Month, 5, 3, "S01", {2004, 2005},
         "10|20|30||40", "10|25|30||41.25"},
        {"the code as the trend holds it, with a blank", TrendMeasure::Quantity, PeriodKind::Month, 5, 3, "S01 ",
         {2004, 2005}, "10|20|30||40", "10|25|30||41.25"},
        {"a salesperson with an annual target only", TrendMeasure::Quantity, PeriodKind::Month, 3, 3, "S02", {2005},
         "||", "30||41.25"},
        {"a salesperson without targets", TrendMeasure::Quantity, PeriodKind::Month, 2, 12, "S09", {2005}, "|",
         "|"},
        {"amount", TrendMeasure::Amount, PeriodKind::Month, 3, 1, "S01", {2004, 2005}, "|1000.5|", "|1000.75|"},
        {"the second amount has no targets", TrendMeasure::SecondAmount, PeriodKind::Month, 5, 3, "S01", {},
         "||||", "||||"},
        {"weeks have no targets", TrendMeasure::Quantity, PeriodKind::Week, 3, 2, "S01", {}, "||", "||"},
    };
    const std::vector<targets::YearTargets> yearTargets = trendYearTargets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is filled by hand and has no rows: the targets follow from the request and its
        // periods alone, so no database is needed.
        report::TrendTable table;
        table.request.measure = c.measure;
        table.request.kind = c.kind;
        table.request.count = c.count;
        table.request.year = 2005;
        table.request.period = c.period;
        // The periods are derived from the request, so its fields have to be set first.
        table.periods = report::trendPeriods(table.request);
        EXPECT_EQ(report::trendTargetYears(table), c.years);
        // The code is passed as the case spells it. "S01 " must find the targets stored under
        // "S01".
        EXPECT_EQ(targetTexts(report::salespersonTrendTargets(table, yearTargets, QString::fromLatin1(c.code))),
                  QString::fromLatin1(c.salesperson));
        EXPECT_EQ(targetTexts(report::teamTrendTargets(table, yearTargets)), QString::fromLatin1(c.team));
    }
}

TEST(TrendTargets, ALineBreaksWhereAMonthHasNoTarget) {
    const auto d = [](const char* text) { return platform::Decimal::parse(text); };
    using Runs = std::vector<std::vector<std::pair<int, double>>>;
    // Each point carries its place in the range, so 40 stays at 3 after the gap instead of moving
    // up to 2. A month between two gaps still makes a run, of one point.
    EXPECT_EQ(report::targetRuns({d("10"), d("20.5"), std::nullopt, d("40"), std::nullopt}),
              (Runs{{{0, 10.0}, {1, 20.5}}, {{3, 40.0}}}));
    EXPECT_EQ(report::targetRuns({std::nullopt, std::nullopt}), Runs{});
}

TEST(TrendTargets, AYearWhoseTargetsWereNotReadHasNone) {
    report::TrendTable table;
    table.request = {TrendMeasure::Quantity, PeriodKind::Month, 3, 2005, 1};
    table.periods = report::trendPeriods(table.request);
    // The range is November 2004 to January 2005 but only the targets of 2005 are passed. The two
    // months of 2004 become gaps and January keeps its 30, without a failure for the absent year.
    EXPECT_EQ(targetTexts(report::teamTrendTargets(table, {trendYearTargets()[1]})), QStringLiteral("||30"));
}

// Compares up to three sources for one figure: the sum of the listed orders, the row the job
// stores and the trend's cell. The cases take in a week, months and a year, both sets of orders,
// and a month without orders.
TEST_F(TrendFixture, TheOrdersBehindAFigureAddUpToIt) {
    struct Case {
        const char* code;
        int year;
        // A week or a month by the job's kind; 0 for a year's job, where the year says it all.
        qint32 period;
        const char* salesperson;
        // Empty where no order counts: February 2005 must give no figure, not 0.
        const char* figure;
        QStringList orders;  // type|number|date|quantity|amount
    } const cases[] = {
        {"W102", 2005, 1, "S01", "0.25", {"3221|0003|20050101|3|0.125", "3221|0004|20050101|1|0.125"}},
        {"M101",
         2005,
         1,
         "S01",
         "59",
         {"3221|0003|20050101|3|0.125", "3221|0004|20050101|1|0.125", "3221|0005|20050105|5|50",
          "3221|0008|20050109|50|50"}},
        {"Y102",
         2004,
         0,
         "S01",
         "180",
         {"3221|0010|20040105|4|10", "3221|0009|20041218|60|60", "3221|0001|20041220|2|100",
          "5221|0002|20041231|1.5|10"}},
        {"W103", 2005, 2, "S01", "30", {"2221|0007|20050107|7|30"}},
        {"M102", 2005, 2, "S01", "", {}},
    };
    for (const Case& c : cases) {
        const statistics::JobSpec& job = statistics::jobByCode(c.code);
        SCOPED_TRACE(c.code);
        const report::OrdersBehind behind =
            report::readOrdersBehind(query, {&job, c.year, c.period, QString::fromLatin1(c.salesperson)});
        QStringList orders;
        for (const report::OrderLine& line : behind.orders) {
            const QStringList cells = report::orderCells(line);
            // The orders are expected by date, so in 2004 number 0010 of January comes before 0009
            // of December.
            orders << QStringList{cells[0], cells[1], cells[2], cells[4], cells[5]}.join(u'|');
        }
        EXPECT_EQ(orders, c.orders);
        // The listed amounts stay unrounded at 0.125 each, and the sum gives 0.25. For January
        // 2005 the quantities are 3 + 1 + 5 + 50 = 59.
        EXPECT_EQ(report::figureText(behind.figure()), QLatin1String(c.figure));
        const std::map<QString, QString> storedFigures = stored(job, c.year, c.period);
        const auto it = storedFigures.find(QString::fromLatin1(c.salesperson));
        // No stored row for the salesperson reads as an empty text, which is what the case without
        // orders expects.
        EXPECT_EQ(it == storedFigures.end() ? QString() : it->second, QLatin1String(c.figure));
        // A trend has weeks and months but no years, so a year's figure is compared with the job
        // alone.
        if (job.period != PeriodKind::Year) {
            // The measure is worked out from the job's own properties, the reverse of trendJob.
            // The set of orders matters for amounts only, as quantity has a single trend measure.
            const auto measure = job.measure == statistics::Measure::Quantity ? TrendMeasure::Quantity
                                 : job.orders == statistics::OrderSet::First  ? TrendMeasure::Amount
                                                                              : TrendMeasure::SecondAmount;
            const report::TrendTable table =
                report::computeTrend(query, {measure, job.period, 1, c.year, c.period});
            // Stays empty if the salesperson has no row in the table, which again matches a case
            // without orders.
            QString cell;
            for (const report::TrendRow& row : table.rows) {
                if (row.code == QLatin1String(c.salesperson)) cell = report::figureText(row.figures[0]);
            }
            EXPECT_EQ(cell, QLatin1String(c.figure));
        }
    }
}

// The files hold what the window shows: title rows naming company, measure, range, the date of
// the figures and the filter and sort; the header row naming the measure; the shown rows in their
// order, their subtotal and the team's totals, each labelled; figures as numbers with "."
// whatever the locale.
TEST_F(TrendFixture, TheCsvHoldsTheShownRowsUnderTheirTitle) {
    // Holds the default locale from before the change. German writes a decimal comma, so a figure
    // formatted by locale would come out as 0,25 and also break the columns.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    report::TrendTable table =
        report::computeTrend(query, {TrendMeasure::Amount, PeriodKind::Week, 4, 2005, 2, QDate(2005, 3, 1)});
    // The title line names the company, so its code has to be in the table before the export.
    table.companyCode = QStringLiteral("C01");
    report::TrendView view;
    // Indexes into the table's rows, which are ordered by code; S02 at 1 is filtered out. Their
    // order here is the order in the file, 50 before 6.
    view.rows = {0, 2};  // S01 and S03, by the chosen week's figure, largest first
    view.filter = QStringLiteral("S0");
    view.sortedBy = QStringLiteral("2005年第2週");
    view.descending = true;
    const QByteArray csv = report::tableCsv(report::trendExport(table, view));
    // Restored before the first check, because a failing ASSERT leaves the test at once and would
    // pass the German locale on to later tests.
    QLocale::setDefault(previous);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the mark are cut off before the text is split. The last line ends with a
    // line break too, hence the empty text at the end of the list. The subtotal's change uses the
    // shown rows, (56 - 10) / 10 = 460.0, while the total still includes S02's 7: (56 - 17) / 17 =
    // 229.4.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n")),
              (QStringList{
                  "公司 C01　金額　4 週　2004年第52週 ~ 2005年第2週（對照去年同期 2004年第2週）",
                  "資料日期 2005-03-01",
                  "篩選「S0」：2 位，依「2005年第2週」由大到小排序",
                  "業務代號,業務名稱,2004年第52週 金額,2004年第53週 金額,2005年第1週 金額,2005年第2週 金額,"
                  "去年同期 2004年第2週 金額,增減%",
                  "S01,王小明,100,10,0.25,50,10,400.0",
                  "S03,,,,,6,0,",
                  "小計,篩選的 2 位,100,10,0.25,56,10,460.0",
                  "合計,全體業務,100,10,0.25,56,17,229.4",
                  "",
              }));
    // Unfiltered, as the command line writes it: every row by code, and the totals alone.
    const report::ExportTable whole = report::trendExport(table);
    // QStringList::value returns an empty text if the line is absent, so a shorter title fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(whole.titleLines.value(2), QStringLiteral("全部 3 位，依業務代號排序"));
    EXPECT_EQ(whole.rows.size(), 3u);
    EXPECT_EQ(whole.totals.join(u'|'), QStringLiteral("合計||100|10|0.25|56|17|229.4"));
}

// The chosen period counted to date: on Wednesday 5 January 2005 week 2 of 2005 (from Sunday 2
// January) has counted four days, and its year-ago figure counts the first four days of week 2 of
// 2004 (4 to 7 January 2004) only; the month of January likewise against 1 to 5 January 2004.
// Its header and the note say so, and the orders behind the year-ago figure are those days' only.
TEST_F(TrendFixture, APeriodToDateIsComparedWithTheSameDaysAYearEarlier) {
    // 8 January 2004 is the fourth day of its week 2: outside the like-for-like days.
    dbs.exec(dbs.companyPath(),
             QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                            "VALUES ('3221', '9001', '20040108', 'S01', 1, 'Y', 1000, 0, 100)"));
    // The order just added is worth 1000, so a year-ago figure that wrongly reached 8 January 2004
    // would be 1010 instead of 10.
    const QDate asOf(2005, 1, 5);
    struct Case {
        const char* label;
        PeriodKind kind;
        int period;
        QString chosenHeader, yearAgoHeader, note;
        QStringList s01;  // chosen, year ago, change
    } const cases[] = {
        {"a week to date", PeriodKind::Week, 2, "2005年第2週（至1/5）", "去年同期 2004年第2週（至1/7）",
         "本期只計到 2005/1/5；去年同期也只比較相同天數（2004/1/4 ~ 2004/1/7）", {"50", "10", "400.0"}},
        {"a month to date", PeriodKind::Month, 1, "2005年1月（至1/5）", "去年同期 2004年1月（至1/5）",
         "本期只計到 2005/1/5；去年同期也只比較相同天數（2004/1/1 ~ 2004/1/5）", {"100.25", "10", "902.5"}},
    };
    // January's 100.25 includes the 50 of 9 January 2005, which is after the date: the date cuts
    // the year-ago period, while the chosen one shows what the database holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const report::TrendTable table =
            report::computeTrend(query, {TrendMeasure::Amount, c.kind, 3, 2005, c.period, asOf});
        ASSERT_EQ(table.toDate, asOf);
        const QStringList headers = report::trendHeaders(table);
        // The chosen period is the last of the range, so its column stands right before the
        // year-ago column.
        EXPECT_EQ(headers[table.yearAgoColumn() - 1], c.chosenHeader);
        EXPECT_EQ(headers[table.yearAgoColumn()], c.yearAgoHeader);
        EXPECT_EQ(report::toDateNote(table), c.note);
        // The row is taken by index below, so an empty table has to end the test here.
        ASSERT_FALSE(table.rows.empty());
        const QStringList cells = report::trendCells(table, table.rows[0]);
        // From the chosen column to the end there are three cells: the figure, the year-ago figure
        // and the change.
        EXPECT_EQ(cells.mid(table.yearAgoColumn() - 1), c.s01);

        // The last counted day of the year-ago period is handed on, so the orders stop where the
        // figure stops. Without it the list for the week would include the 1000 and no longer add
        // up to the cell.
        const report::OrdersBehind behind = report::readOrdersBehind(
            query, {&report::trendJob(TrendMeasure::Amount, c.kind), 2004, c.period, QStringLiteral("S01"),
                    QStringLiteral("王小明"), table.yearAgo.days->last});
        EXPECT_EQ(report::figureText(behind.figure()), QStringLiteral("10"));
        EXPECT_TRUE(report::ordersTitle(behind).contains(QStringLiteral("S01 王小明"))) << report::ordersTitle(behind).toStdString();
    }
    // A day after the chosen week, or its last day, counts it whole: the year-ago week too.
    for (const QDate& day : {QDate(2005, 1, 8), QDate(2005, 3, 1)}) {
        // Saturday 8 January is the last day of week 2, so the period is complete on that day and
        // no date is kept as a limit.
        const report::TrendTable whole =
            report::computeTrend(query, {TrendMeasure::Amount, PeriodKind::Week, 3, 2005, 2, day});
        EXPECT_FALSE(whole.toDate.has_value());
        // The year-ago figure comes last in a row. It is now 10 + 1000, since 8 January 2004 lies
        // within the whole week.
        EXPECT_EQ(report::figureText(whole.rows[0].figures.back()), QStringLiteral("1010"));
    }
}

// ---------------------------------------------------------------------------------------------
// SQL Server through FreeTDS: one request for the trend and one for the orders behind a figure,
// every value a typed parameter.

QString sent(const QString& sql) {
    // Replaces the statement's parameters the way the connection does and evens out the text. The
    // test server's replies and requests are looked up by this form, so both tests have to pass
    // their statements through here.
    return TdsServer::normalise(QString::fromStdString(platform::parseParameters(sql).text));
}

// Runs the same report functions against a test server that answers with prepared replies. What is
// tested is the request that goes out and the reading of what comes back, not the result of the
// SQL.
class TrendOnSqlServer : public ::testing::Test {
  protected:
    void SetUp() override {
        server.setLogin(QStringLiteral("sa"), QStringLiteral("pw"), {QStringLiteral("C01")});
        // In clear: these cases are about the requests; the encrypted session has tests of its own.
        connection.setEngine({platform::Engine::SqlServer, QStringLiteral("FreeTDS"),
                              platform::TransportSecurity{false, false, {}}});
        connection.setConnectionTimeout(10);
        connection.setConnectionString(
            server.connectionString(QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("C01")));
        query.setConnection(&connection);
    }

    // The runs of one statement. A call of sp_prepare names the same statement without running it,
    // so it is left out of the count.
    std::vector<TdsServer::Request> runsOf(const QString& statement) const {
        std::vector<TdsServer::Request> found;
        for (const auto& r : server.requestsFor(statement)) {
            if (r.proc != QStringLiteral("sp_prepare")) found.push_back(r);
        }
        return found;
    }

    // Declared before the connection and so destroyed after it: the session can close while the
    // server is still there.
    TdsServer server;
    platform::Connection connection;
    platform::Query query;
};

TEST_F(TrendOnSqlServer, TheTrendIsOneRequestWithItsRangesAsTexts) {
    // The statement depends on the measure, the kind and the dialect but not on the dates, which
    // travel as parameters. The reply can therefore be set before the trend is computed.
    const QString statement =
        sent(report::trendStatement(TrendMeasure::Amount, PeriodKind::Week, platform::Dialect::TSql));
    const QJsonValue null;
    // PART is 1 for a row of the range and 2 for the year-ago period. The large figure has 18
    // digits, more than a double can hold, so it survives only if it stays a decimal throughout.
    server.setReply(
        statement,
        TdsServer::Reply::result(
            {TdsServer::integer(QStringLiteral("PART")), TdsServer::varchar(QStringLiteral("CODE"), 10),
             TdsServer::nvarchar(QStringLiteral("NAME"), 20), TdsServer::integer(QStringLiteral("PERIOD_YEAR")),
             TdsServer::integer(QStringLiteral("PERIOD")), TdsServer::decimal(QStringLiteral("FIGURE"), 38, 2)},
            {{1, QStringLiteral("S01"), QStringLiteral("王小明"), 2004, 53, QStringLiteral("9999999999999999.99")},
             {1, QStringLiteral("S01 "), QStringLiteral("王小明"), 2005, 1, QStringLiteral("0.25")},
             {2, QStringLiteral("S01"), QStringLiteral("王小明"), 2004, 1, QStringLiteral("0.20")},
             {1, QStringLiteral("S01"), QStringLiteral("王小明"), 2004, 2, QStringLiteral("99")},
             {1, QStringLiteral("S02"), null, 2004, 52, QStringLiteral("-3.10")}}));
    const report::TrendTable table =
        report::computeTrend(query, {TrendMeasure::Amount, PeriodKind::Week, 3, 2005, 1});
    // The reply's row for week 2 of 2004 lies outside weeks 52, 53 and 1, so its 99 appears
    // nowhere. "S01 " joins S01, the null name becomes an empty cell, and the zeros at the end of
    // 0.20 and -3.10 are dropped. The change is (0.25 - 0.2) / 0.2 = 25.0.
    EXPECT_EQ(lines(table), (QStringList{"S01|王小明||9999999999999999.99|0.25|0.2|25.0", "S02||-3.1||||",
                                         "合計||-3.1|9999999999999999.99|0.25|0.2|25.0"}));
    const auto runs = runsOf(statement);
    // ASSERT, because the parameters of the first run are read next.
    ASSERT_EQ(runs.size(), 1u);
    QStringList values;
    for (const auto& p : runs[0].params) {
        // The dates go out as plain varchar, like the date column they are compared with. SQL
        // Server would convert a varchar column to compare it with an nvarchar value, which can
        // keep it from using an index well.
        EXPECT_EQ(p.type, QStringLiteral("BIGVARCHAR"));
        values << p.value.toString();
    }
    // 2004 week 52 to 2005 week 1, and 2004 week 1 (1 to 3 January 2004).
    EXPECT_EQ(values, (QStringList{"20041219", "20050101", "20040101", "20040103"}));
    // runsOf leaves out preparing calls, but this counts the remote calls as a whole, so a
    // separate prepare or a second query for the year-ago period would fail here.
    EXPECT_EQ(server.requests(QStringLiteral("rpc")).size(), 1u);
}

TEST_F(TrendOnSqlServer, TheOrdersBehindAFigureAreOneRequest) {
    const statistics::JobSpec& job = statistics::jobByCode("M102");
    const QString statement = sent(report::ordersBehindStatement(job, platform::Dialect::TSql));
    // Two orders of different types from the first and the last day of the month, each worth
    // 0.125. The server sends fixed places, 3.000 and 0.12500000, which must not show in the
    // texts.
    server.setReply(
        statement,
        TdsServer::Reply::result(
            {TdsServer::varchar(QStringLiteral("TC001"), 4), TdsServer::varchar(QStringLiteral("TC002"), 11),
             TdsServer::varchar(QStringLiteral("TC003"), 8), TdsServer::varchar(QStringLiteral("TC006"), 10),
             TdsServer::decimal(QStringLiteral("QUANTITY"), 18, 3),
             TdsServer::decimal(QStringLiteral("AMOUNT"), 38, 8)},
            {{QStringLiteral("3221"), QStringLiteral("0001"), QStringLiteral("20050101"),
              QStringLiteral("S01"), QStringLiteral("3.000"), QStringLiteral("0.12500000")},
             {QStringLiteral("5221"), QStringLiteral("0002"), QStringLiteral("20050131"),
              QStringLiteral("S01"), QStringLiteral("1.500"), QStringLiteral("0.12500000")}}));
    const report::OrdersBehind behind =
        report::readOrdersBehind(query, {&job, 2005, 1, QStringLiteral("S01")});
    ASSERT_EQ(behind.orders.size(), 2u);
    // The totals line gives the number of orders in the second cell, then 3 + 1.5 = 4.5 and 0.125
    // + 0.125 = 0.25.
    EXPECT_EQ(report::orderTotals(behind).join(u'|'), QStringLiteral("合計|2 筆|||4.5|0.25"));
    EXPECT_EQ(report::figureText(behind.figure()), QStringLiteral("0.25"));
    const auto runs = runsOf(statement);
    ASSERT_EQ(runs.size(), 1u);
    QStringList values;
    // Type and value are joined so that one comparison covers the order, the type and the content
    // of the parameters. The month is sent as its first and last day, 1 and 31 January 2005, with
    // both ends included in the reply above.
    for (const auto& p : runs[0].params) values << p.type + u'=' + p.value.toVariant().toString();
    EXPECT_EQ(values,
              (QStringList{"BIGVARCHAR=20050101", "BIGVARCHAR=20050131", "INTN=1", "BIGVARCHAR=S01"}));
    EXPECT_EQ(server.requests(QStringLiteral("rpc")).size(), 1u);
}

}  // namespace
