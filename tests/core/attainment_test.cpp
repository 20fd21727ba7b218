// Attainment of the annual target and the pace the elapsed part of the year calls for.

#include "report/Attainment.h"
#include "base/Exception.h"
#include "support/GTestPrinters.h"
#include "support/SummaryOf.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using report::Pace;
using report::PaceSource;

const char* const kNoTarget = "無目標";

report::Summary tableOf(const QString& year, const std::vector<QStringList>& rows) {
    return summaryOf(year, rows);
}

// One salesperson with a year quantity and a target; the other figures are noise the computation
// must not read.
QStringList salesperson(const QString& quantity, const QString& target) {
    return {"S01", "王小明", "7", "70", "8", "80", quantity, "99999", target};
}

// "310,,310": month targets, January first; an empty place has none.
targets::MeasureTargets monthTargets(const char* csv) {
    targets::MeasureTargets t;
    const QStringList parts = QString::fromUtf8(csv).split(u',');
    for (qsizetype m = 0; m < parts.size() && m < 12; ++m)
        if (!parts[m].isEmpty()) t.months[static_cast<size_t>(m)] = platform::Decimal::parse(parts[m].toStdString());
    return t;
}

std::optional<report::MonthShares> sharesOf(const char* csv) {
    if (!csv) return std::nullopt;
    report::MonthShares shares;
    const QStringList parts = QString::fromUtf8(csv).split(u',');
    for (size_t m = 0; m < 12; ++m) shares[m] = *platform::Decimal::parse(parts[qsizetype(m)].toStdString());
    return shares;
}

}  // namespace

// The target to date of one salesperson: their month targets where they have any (a month without
// one asks for nothing, and they rule the pace however they add up against the annual target,
// which stays the per cent's), else the profile's month shares, else the days; the current month
// by its elapsed days, the pace date counted. On the line is on pace.
TEST(Attainment, TheTargetToDateFollowsMonthTargetsTheProfileOrTheDays) {
    const char* const kTwelveHundred = "100,100,100,100,100,100,100,100,100,100,100,100";
    const char* const kSpring = "6,6,8,8,9,9,9,9,9,9,9,9";
    const char* const kDecimals = "8.5,8.5,8,8,8,8,8,8,8,8,8,11";
    struct Case {
        const char* label;
        const char* year;
        QDate today;
        const char* quantity;
        const char* target;   // the summary's annual target
        const char* months;   // month targets; null: the salesperson has none read
        const char* profile;  // null: none set
        PaceSource source;
        Pace pace;
        const char* due;
        const char* shortfall;
        const char* percent;
    } cases[] = {
        // clang-format off
        // January's 310 over its 31 days: 10 due on 1 January.
        {"1 Jan, on the line",      "2023", {2023, 1, 1},   "10",  "3650", "310,310", nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "10",  "",    "0.2 %"},
        {"1 Jan, short",            "2023", {2023, 1, 1},   "9",   "3650", "310,310", nullptr, PaceSource::MonthlyTargets, Pace::Behind, "10",  "1",   "0.2 %"},
        {"31 Jan, January whole",   "2023", {2023, 1, 31},  "309", "3650", "310,310", nullptr, PaceSource::MonthlyTargets, Pace::Behind, "310", "1",   "8.4 %"},
        // January whole and a day of February's 280 over 28 days.
        {"1 Feb",                   "2023", {2023, 2, 1},   "320", "3650", "310,280", nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "320", "",    "8.7 %"},
        {"29 Feb of a leap year",   "2024", {2024, 2, 29},  "599", "3650", "310,290", nullptr, PaceSource::MonthlyTargets, Pace::Behind, "600", "1",   "16.4 %"},
        {"28 Feb of a leap year",   "2024", {2024, 2, 28},  "590", "3650", "310,290", nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "590", "",    "16.1 %"},
        // The months add up to 1,200 against an annual 1,000: they rule the pace, the per cent
        // stays the annual target's.
        {"31 Dec, months over the annual", "2023", {2023, 12, 31}, "1100", "1000", kTwelveHundred, nullptr, PaceSource::MonthlyTargets, Pace::Behind, "1,200", "100", "110.0 %"},
        {"a past year, all months due",    "2022", {2023, 3, 1},   "1200", "1000", kTwelveHundred, nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "1,200", "",    "120.0 %"},
        {"a later year, nothing due",      "2024", {2023, 3, 1},   "0",    "1000", kTwelveHundred, nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "0",     "",    "0.0 %"},
        // February has none: January's 310 and half of March's 310 (15 of 31 days: 150).
        {"a month without a target",       "2023", {2023, 3, 15},  "459",  "3650", "310,,310",     nullptr, PaceSource::MonthlyTargets, Pace::Behind, "460", "1", "12.5 %"},
        {"a month target of 0 or below",   "2023", {2023, 3, 15},  "460",  "3650", "310,-50,310",  nullptr, PaceSource::MonthlyTargets, Pace::OnPace, "460", "",  "12.6 %"},
        {"month targets before a profile", "2023", {2023, 1, 31},  "310",  "3650", "310",          kSpring, PaceSource::MonthlyTargets, Pace::OnPace, "310", "",  "8.4 %"},
        // Profile: 1,000 x (8.5 + 8.5 x 14 / 28) / 100 = 127.5 by 14 February.
        {"profile with decimals, on the line", "2023", {2023, 2, 14}, "127.5", "1000", nullptr, kDecimals, PaceSource::Profile, Pace::OnPace, "127.5", "",    "12.7 %"},
        {"profile with decimals, short",       "2023", {2023, 2, 14}, "127.4", "1000", nullptr, kDecimals, PaceSource::Profile, Pace::Behind, "127.5", "0.1", "12.7 %"},
        {"profile, no months read",            "2024", {2024, 2, 29}, "119",   "1000", "",      kSpring,   PaceSource::Profile, Pace::Behind, "120",   "1",   "11.9 %"},
        {"profile, 1 Jan",                     "2023", {2023, 1, 1},  "1",     "3100", nullptr, kSpring,   PaceSource::Profile, Pace::Behind, "6",     "5",   "0.0 %"},
        {"profile, 31 Dec",                    "2023", {2023, 12, 31}, "999",  "1000", nullptr, kSpring,   PaceSource::Profile, Pace::Behind, "1,000", "1",   "99.9 %"},
        // Even by days, as without targets: 365 x 183 / 365.
        {"even by days",                       "2023", {2023, 7, 2},  "183",   "365",  nullptr, nullptr,   PaceSource::Even,    Pace::OnPace, "183",   "",    "50.1 %"},
        {"even, the targets without months",   "2023", {2023, 7, 2},  "182",   "365",  "",      nullptr,   PaceSource::Even,    Pace::Behind, "183",   "1",   "49.8 %"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const report::Summary table =
            tableOf(QString::fromUtf8(c.year), {salesperson(QString::fromUtf8(c.quantity), QString::fromUtf8(c.target))});
        targets::YearTargets read;
        read.year = QByteArray(c.year).toInt();
        read.salespeople[QStringLiteral("S02")].quantity = monthTargets(kTwelveHundred);  // someone else's
        if (c.months) {
            targets::SalespersonTargets& own = read.salespeople[QStringLiteral("S01")];
            own.quantity = monthTargets(c.months);
            own.quantity.annual = platform::Decimal::parse(c.target);
            own.amount = monthTargets(kTwelveHundred);  // the amount's months are not the quantity's pace
        }
        const report::AttainmentReport report = report::computeAttainment(table, c.today, &read, sharesOf(c.profile));
        ASSERT_EQ(report.rows.size(), 1u);
        const report::Attainment& a = report.rows[0];
        EXPECT_EQ(a.paceSource, c.source);
        EXPECT_EQ(a.pace, c.pace);
        EXPECT_EQ(a.dueText, QString::fromUtf8(c.due));
        EXPECT_EQ(a.shortfallText, QString::fromUtf8(c.shortfall));
        EXPECT_EQ(report::percentText(a), QString::fromUtf8(c.percent));
        EXPECT_DOUBLE_EQ(a.target, QByteArray(c.target).toDouble());  // the annual target stays the summary's
        EXPECT_EQ(report.paceSources, std::vector<PaceSource>{c.source});
        EXPECT_DOUBLE_EQ(a.expected, QByteArray(c.due).replace(",", "").toDouble());
    }
}

// The team's target to date sums its members', each by their own pace; the report names the paces
// it uses and says how each is made.
TEST(Attainment, TheTeamSumsEachMembersPace) {
    report::Summary table = tableOf(QStringLiteral("2023"), {salesperson(QStringLiteral("300"), QStringLiteral("3650")),
                                                             salesperson(QStringLiteral("183"), QStringLiteral("365")),
                                                             salesperson(QStringLiteral("5"), QString())});
    table.rows[1].code = QStringLiteral("S02");
    table.rows[2].code = QStringLiteral("S03");
    targets::YearTargets read;
    read.year = 2023;
    read.salespeople[QStringLiteral("S01")].quantity = monthTargets("310,280");
    read.salespeople[QStringLiteral("S03")].quantity = monthTargets("310,280");  // no annual target: none
    const report::AttainmentReport report = report::computeAttainment(table, QDate(2023, 2, 14), &read);
    // S01: 310 + 280 x 14 / 28 = 450; S02: 365 x 45 / 365 = 45.
    EXPECT_EQ(report.rows[0].dueText, QStringLiteral("450"));
    EXPECT_EQ(report.rows[0].pace, Pace::Behind);
    EXPECT_EQ(report.rows[1].dueText, QStringLiteral("45"));
    EXPECT_EQ(report.rows[1].pace, Pace::OnPace);
    EXPECT_EQ(report.rows[2].pace, Pace::NoTarget);
    EXPECT_EQ(report.total.dueText, QStringLiteral("495"));
    EXPECT_EQ(report.total.shortfallText, QStringLiteral("12"));
    EXPECT_EQ(report.paceSources, (std::vector<PaceSource>{PaceSource::MonthlyTargets, PaceSource::Even}));
    EXPECT_EQ(report::paceSourcesText(report), QStringLiteral("月目標、平均分配"));
    EXPECT_EQ(report::paceRuleLines(report),
              (QStringList{"月目標：進度目標 = 1 月目標 + 2 月目標 × 14 / 28 天", "平均分配：進度目標 = 年目標值 × 45 / 365 天"}));
    // 495 of 4,015 due: 12.3 %, rounded down.
    EXPECT_EQ(report::teamDueShareText(report), QStringLiteral("12.3 %"));

    // The profile's line gives the shares due: 6 + 6 + 8 x 14 / 31 = 15.6 % by 14 March.
    const report::AttainmentReport profiled =
        report::computeAttainment(table, QDate(2023, 3, 14), nullptr, sharesOf("6,6,8,8,9,9,9,9,9,9,9,9"));
    EXPECT_EQ(report::paceRuleLines(profiled),
              QStringList{"季節比例：進度目標 = 年目標值 × 15.6 %（各月比例計至 3 月 14 / 31 天，捨去至 0.1 %）"});

    read.year = 2024;
    EXPECT_THROW(report::computeAttainment(table, QDate(2023, 2, 14), &read), platform::Exception);
}

TEST(Attainment, PerCentAndPaceAgainstTheElapsedYear) {
    struct Case {
        const char* label;
        const char* year;
        QDate today;
        const char* quantity;  // column 6
        const char* target;    // column 8
        Pace pace;
        const char* percent;
        int elapsedDays;
        int daysInYear;
        const char* shortfall;  // behind: the pace's share of the target less the quantity, in their places
    } cases[] = {
        // clang-format off
        // 2 July 2023 is day 183 of 365.
        {"no target",                "2023", {2023, 7, 2}, "500",  "",     Pace::NoTarget, kNoTarget, 183, 365, ""},
        {"zero target",              "2023", {2023, 7, 2}, "500",  "0",    Pace::NoTarget, kNoTarget, 183, 365, ""},
        {"zero target with places",  "2023", {2023, 7, 2}, "500",  "0.00", Pace::NoTarget, kNoTarget, 183, 365, ""},
        {"negative target",          "2023", {2023, 7, 2}, "5",    "-10",  Pace::NoTarget, kNoTarget, 183, 365, ""},
        {"target that is no number", "2023", {2023, 7, 2}, "5",    "n/a",  Pace::NoTarget, kNoTarget, 183, 365, ""},
        {"over 100 %",               "2023", {2023, 7, 2}, "1234.5", "1000", Pace::OnPace, "123.4 %", 183, 365, ""},
        {"exactly 100 %",            "2023", {2023, 7, 2}, "1000", "1000", Pace::OnPace,   "100.0 %", 183, 365, ""},
        {"behind mid-year",          "2023", {2023, 7, 2}, "182",  "365",  Pace::Behind,   "49.8 %",  183, 365, "1"},
        {"on the line is on pace",   "2023", {2023, 7, 2}, "183",  "365",  Pace::OnPace,   "50.1 %",  183, 365, ""},
        // 0.1 x 219 / 365 is 0.06 exactly; in doubles it comes out above 0.06.
        {"on the line in decimals",  "2023", {2023, 8, 7}, "0.06", "0.1",  Pace::OnPace,   "60.0 %",  219, 365, ""},
        {"under it in decimals",     "2023", {2023, 8, 7}, "0.0599", "0.1", Pace::Behind,  "59.9 %",  219, 365, "0.0001"},
        // Today counts as elapsed: on 1 January a day's share is due.
        {"first day, nothing sold",  "2023", {2023, 1, 1}, "0",    "365",  Pace::Behind,   "0.0 %",   1,   365, "1"},
        {"first day, a day's share", "2023", {2023, 1, 1}, "1",    "365",  Pace::OnPace,   "0.2 %",   1,   365, ""},
        // 99.96 % is shown as 99.9 %, never as a 100.0 % that was not reached.
        {"last day, all due",        "2023", {2023, 12, 31}, "999.96", "1000", Pace::Behind, "99.9 %", 365, 365, "0.04"},
        {"leap year's last day, short", "2024", {2024, 12, 31}, "365", "366", Pace::Behind, "99.7 %",  366, 366, "1"},
        {"leap year's last day, met",   "2024", {2024, 12, 31}, "366", "366", Pace::OnPace, "100.0 %", 366, 366, ""},
        {"past year fully elapsed",  "2022", {2023, 3, 1}, "999",  "1000", Pace::Behind,   "99.9 %",  365, 365, "1"},
        {"future year not started",  "2024", {2023, 12, 31}, "0",  "1000", Pace::OnPace,   "0.0 %",   0,   366, ""},
        {"negative quantity, future year", "2024", {2023, 12, 31}, "-5", "100", Pace::Behind, "-5.0 %", 0, 366, "5"},
        // The shortfall exact, rounded half away from zero and grouped: 0.5 due by 1 July 2024
        // (day 183 of 366) comes to 1; 1,830,000 due by 2 July 2023, 0.1 sold.
        {"half a unit short",        "2024", {2024, 7, 1}, "0",    "1",    Pace::Behind,   "0.0 %",   183, 366, "1"},
        {"short in thousands",       "2023", {2023, 7, 2}, "0.1",  "3650000", Pace::Behind, "0.0 %",  183, 365, "1,829,999.9"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const report::Summary table =
            tableOf(QString::fromUtf8(c.year),
                    {salesperson(QString::fromUtf8(c.quantity), QString::fromUtf8(c.target))});
        const report::AttainmentReport report = report::computeAttainment(table, c.today);
        EXPECT_EQ(report.progress.elapsedDays, c.elapsedDays);
        EXPECT_EQ(report.progress.daysInYear, c.daysInYear);
        ASSERT_EQ(report.rows.size(), 1u);
        const report::Attainment& a = report.rows[0];
        EXPECT_EQ(a.pace, c.pace);
        EXPECT_EQ(report::percentText(a), QString::fromUtf8(c.percent));
        EXPECT_EQ(a.shortfallText, QString::fromUtf8(c.shortfall));
        if (c.pace == Pace::NoTarget) continue;
        const double target = QByteArray(c.target).toDouble();
        const double quantity = QByteArray(c.quantity).toDouble();
        EXPECT_DOUBLE_EQ(a.target, target);
        EXPECT_DOUBLE_EQ(a.actual, quantity);
        EXPECT_DOUBLE_EQ(a.percent, quantity / target * 100);
        EXPECT_DOUBLE_EQ(a.expected, target * c.elapsedDays / c.daysInYear);
    }
}

// The pace counts to the day the year figures were computed (their run stamp, UTC, read in local
// time: the stamps here are at noon, the same day in every time zone a user is in), not to the
// day they are looked at; figures without a stamp count to today.
TEST(Attainment, ThePaceCountsToTheDayTheYearFiguresWereComputed) {
    const QDate today(2023, 11, 30);  // day 334
    struct Case {
        const char* stamp;
        QDate paceDate;
        bool fromStamp;
        int elapsedDays;
        Pace pace;  // 300 of 1000
        const char* share;  // of the target, due by the pace date, rounded down
    } cases[] = {
        // clang-format off
        {"20230331120000000", {2023, 3, 31},  true,  90,  Pace::OnPace, "24.6 %"},   // a quarter due: 246.6
        {"20230930120000000", {2023, 9, 30},  true,  273, Pace::Behind, "74.7 %"},   // 747.9 due
        {"20240105120000000", {2024, 1, 5},   true,  365, Pace::Behind, "100.0 %"},  // after the year: all due
        {"20221231120000000", {2022, 12, 31}, true,  0,   Pace::OnPace, "0.0 %"},    // before it: nothing due
        {"",                  today,          false, 334, Pace::Behind, "91.5 %"},
        {"not a stamp",       today,          false, 334, Pace::Behind, "91.5 %"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        report::Summary table =
            tableOf(QStringLiteral("2023"), {salesperson(QStringLiteral("300"), QStringLiteral("1000"))});
        table.yearFiguresStamp = QString::fromUtf8(c.stamp);
        const report::AttainmentReport report = report::computeAttainment(table, today);
        EXPECT_EQ(report.paceDate, c.paceDate);
        EXPECT_EQ(report.paceDateFromStamp, c.fromStamp);
        EXPECT_EQ(report.progress.elapsedDays, c.elapsedDays);
        EXPECT_EQ(report.rows[0].pace, c.pace);
        EXPECT_EQ(report::paceShareText(report.progress), QString::fromUtf8(c.share));
    }
}

// The team total sums the targets and year quantities of the salespeople with a target, exactly,
// and takes its per cent and pace from those sums.
TEST(Attainment, TheTeamTotalSumsTheSalespeopleWithATarget) {
    const report::AttainmentReport report = report::computeAttainment(
        tableOf(QStringLiteral("2023"), {salesperson(QStringLiteral("0.1"), QStringLiteral("1000")),
                                         salesperson(QStringLiteral("0.2"), QStringLiteral("0.5")),
                                         salesperson(QStringLiteral("999"), QString()),  // no target
                                         salesperson(QString(), QStringLiteral("1"))}),
        QDate(2023, 7, 2));
    const report::Attainment& total = report.total;
    EXPECT_EQ(total.name, QString::fromUtf8(report::kTeamTotalName));
    EXPECT_EQ(total.targetText, QStringLiteral("1,001.5"));
    EXPECT_EQ(total.yearQuantityText, QStringLiteral("0.3"));  // not 0.30000000000000004
    EXPECT_EQ(report::percentText(total), QStringLiteral("0.0 %"));
    EXPECT_EQ(total.pace, Pace::Behind);

    const report::AttainmentReport none = report::computeAttainment(
        tableOf(QStringLiteral("2023"), {salesperson(QStringLiteral("5"), QString())}), QDate(2023, 7, 2));
    EXPECT_EQ(none.total.pace, Pace::NoTarget);
}

// Before the year job has run no salesperson has a year quantity: the year has no figures yet,
// which is neither 0 % nor behind. One year quantity anywhere makes an empty one a 0.
TEST(Attainment, AYearWithoutFiguresIsNotZeroPerCent) {
    report::AttainmentReport report = report::computeAttainment(
        tableOf(QStringLiteral("2023"),
                {salesperson(QString(), QStringLiteral("365")), salesperson(QString(), QString())}),
        QDate(2023, 7, 2));
    EXPECT_TRUE(report.yearFiguresMissing);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].pace, Pace::NoFigures);
    EXPECT_EQ(report::percentText(report.rows[0]), QStringLiteral("尚無年度數字"));
    EXPECT_EQ(report.rows[1].pace, Pace::NoTarget);

    report = report::computeAttainment(
        tableOf(QStringLiteral("2023"),
                {salesperson(QString(), QStringLiteral("365")), salesperson(QStringLiteral("9"), QString())}),
        QDate(2023, 7, 2));
    EXPECT_FALSE(report.yearFiguresMissing);
    EXPECT_EQ(report.rows[0].pace, Pace::Behind);
    EXPECT_EQ(report::percentText(report.rows[0]), QStringLiteral("0.0 %"));
}

// Targets and year quantities grouped in thousands with as many places as the most precise of them
// needs, so that their points line up; a text that is no number stays as it is.
TEST(Attainment, FiguresAreGroupedWithTheirPointsLinedUp) {
    const report::AttainmentReport report = report::computeAttainment(
        tableOf(QStringLiteral("2023"), {salesperson(QStringLiteral("1234567.5"), QStringLiteral("2000000")),
                                         salesperson(QStringLiteral("0.0599"), QStringLiteral("n/a")),
                                         salesperson(QStringLiteral("-12"), QStringLiteral("0.10"))}),
        QDate(2023, 7, 2));
    QStringList texts;
    for (const report::Attainment& a : report.rows) texts << a.yearQuantityText + u'|' + a.targetText;
    EXPECT_EQ(texts, (QStringList{"1,234,567.5000|2,000,000.0000", "0.0599|n/a", "-12.0000|0.1000"}));
    EXPECT_EQ(report.total.yearQuantityText + u'|' + report.total.targetText,
              QStringLiteral("1,234,555.5000|2,000,000.1000"));
}

TEST(Attainment, RowsKeepTheSummaryOrderAndTheirTexts) {
    const report::Summary table =
        tableOf(QStringLiteral("2023"), {
                                            {"B2", "乙", "", "", "", "", "50", "", "100"},
                                            {"A1", "甲", "", "", "", "", "300", "", ""},
                                            {"C3"},  // a short row reads as empty cells
                                            {"D4", "丁", "", "", "", "", "", "", "40"},
                                        });
    const report::AttainmentReport report = report::computeAttainment(table, QDate(2023, 12, 31));
    ASSERT_EQ(report.rows.size(), 4u);
    struct Expected {
        const char* code;
        const char* name;
        Pace pace;
        const char* percent;
    } expected[] = {
        {"B2", "乙", Pace::Behind, "50.0 %"},
        {"A1", "甲", Pace::NoTarget, "無目標"},
        {"C3", "", Pace::NoTarget, "無目標"},
        {"D4", "丁", Pace::Behind, "0.0 %"},
    };
    for (size_t i = 0; i < report.rows.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(report.rows[i].code, QString::fromUtf8(expected[i].code));
        EXPECT_EQ(report.rows[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(report.rows[i].pace, expected[i].pace);
        EXPECT_EQ(report::percentText(report.rows[i]), QString::fromUtf8(expected[i].percent));
    }
}

// The figures are numbers; only their texts follow the user's locale. A stored text that is no
// number counts as an empty quantity.
TEST(Attainment, ShowsTheUsersDecimalSeparator) {
    struct GermanLocale {
        QLocale previous;
        GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
        ~GermanLocale() { QLocale::setDefault(previous); }
    } german;
    const report::Summary table =
        tableOf(QStringLiteral("2023"), {salesperson("1234.5", "1000"), salesperson("1234,5", "1000")});
    const report::AttainmentReport report = report::computeAttainment(table, QDate(2023, 7, 2));
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(report.rows[0].actual, 1234.5);
    EXPECT_EQ(report.rows[0].yearQuantityText, QStringLiteral("1.234,5"));
    EXPECT_EQ(report::percentText(report.rows[0]), QStringLiteral("123,4 %"));
    EXPECT_DOUBLE_EQ(report.rows[1].actual, 0);
    EXPECT_EQ(report.rows[1].pace, Pace::Behind);
}

TEST(Attainment, NeedsAYearAndADate) {
    for (const char* year : {"", "abc", "0", "10000", "20 24"}) {
        SCOPED_TRACE(year);
        EXPECT_THROW(report::computeAttainment(tableOf(QString::fromUtf8(year), {}), QDate(2023, 7, 2)),
                     platform::Exception);
    }
    EXPECT_THROW(report::computeAttainment(tableOf(QStringLiteral("2023"), {}), QDate()),
                 platform::Exception);
    EXPECT_EQ(
        report::computeAttainment(tableOf(QStringLiteral(" 2023"), {}), QDate(2023, 7, 2)).progress.year,
        2023);
}
