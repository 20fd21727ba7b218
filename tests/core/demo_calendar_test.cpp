#include "demo/Generator.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <set>

namespace {

struct WeekRow {
    QString year;
    int week;
    QDate first;
    QDate last;
};

// Every FCMSDT row of a generated system database.
std::vector<WeekRow> calendarRows(const QString& folder) {
    TestDatabases reader;
    std::vector<WeekRow> rows;
    for (const QString& line : reader.rows(QDir(folder).filePath(QStringLiteral("ERPSYS.db")),
                                           QStringLiteral("SELECT DT001, DT002, DT003, DT004 FROM FCMSDT"))) {
        const QStringList cells = line.split(u'|');
        bool whole = false;
        const int week = cells[1].toInt(&whole);
        EXPECT_TRUE(whole) << line.toStdString();
        rows.push_back({cells[0], week, QDate::fromString(cells[2], QStringLiteral("yyyyMMdd")),
                        QDate::fromString(cells[3], QStringLiteral("yyyyMMdd"))});
    }
    return rows;
}

std::vector<WeekRow> generateCalendar(const QString& folder, QDate today, int yearsAround) {
    demo::GeneratorOptions options;
    options.folder = folder;
    options.today = today;
    options.calendarYearsAround = yearsAround;
    options.orders = 0;
    demo::generateDemo(options);
    return calendarRows(folder);
}

// The server's week of a date with weeks beginning on Sunday: 1 plus the Sundays after 1 January
// up to the date.
int sundaysWeek(const QDate& date) {
    int week = 1;
    for (QDate d(date.year(), 1, 2); d <= date; d = d.addDays(1)) {
        if (d.dayOfWeek() == Qt::Sunday) ++week;
    }
    return week;
}

TEST(DemoCalendar, NumbersEveryDayAsTheServerDoes) {
    // 1 January on Sunday 2017, Monday 2018, Tuesday 2019, Wednesday 2025, Thursday 2026, Friday
    // 2021, Saturday 2022; 2000 is a leap year starting on Saturday, the one shape with 54 weeks.
    struct Case {
        QDate today;
        int yearsAround;
        int firstYear;
        int lastYear;
    } cases[] = {
        {QDate(2021, 6, 30), 5, 2016, 2026},
        {QDate(2000, 2, 29), 0, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        QTemporaryDir dir;
        const std::vector<WeekRow> rows = generateCalendar(dir.path(), c.today, c.yearsAround);
        ASSERT_FALSE(rows.empty());
        for (const WeekRow& row : rows) {
            EXPECT_LE(row.first, row.last);
            EXPECT_EQ(row.first.year(), row.last.year());
            EXPECT_EQ(row.year, QString::number(row.first.year()));
        }
        for (QDate day(c.firstYear, 1, 1); day <= QDate(c.lastYear, 12, 31); day = day.addDays(1)) {
            std::vector<const WeekRow*> covering;
            for (const WeekRow& row : rows) {
                if (row.first <= day && day <= row.last) covering.push_back(&row);
            }
            ASSERT_EQ(covering.size(), 1u) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(covering[0]->week, sundaysWeek(day)) << day.toString(Qt::ISODate).toStdString();
        }
        // The rows cover exactly the years asked for.
        EXPECT_EQ(rows.front().first, QDate(c.firstYear, 1, 1));
        EXPECT_EQ(rows.back().last, QDate(c.lastYear, 12, 31));
    }
}

TEST(DemoCalendar, WeeksOfAYearSplitAtNewYear) {
    struct Case {
        int year;
        int weeks;
        int firstWeekDays;
    } cases[] = {
        {2017, 53, 7},  // starts on Sunday; 31 December is a Sunday of its own week
        {2018, 53, 6}, {2019, 53, 5}, {2025, 53, 4},
        {2026, 53, 3}, {2021, 53, 2}, {2022, 53, 1},  // starts on Saturday: week 1 is 1 January alone
        {2000, 54, 1},                                // leap year starting on Saturday
    };
    for (const Case& c : cases) {
        const std::vector<demo::CalendarWeek> weeks = demo::calendarWeeks(c.year);
        ASSERT_EQ(static_cast<int>(weeks.size()), c.weeks) << c.year;
        EXPECT_EQ(weeks.front().first.daysTo(weeks.front().last) + 1, c.firstWeekDays) << c.year;
        EXPECT_EQ(weeks.back().last, QDate(c.year, 12, 31)) << c.year;
        for (size_t i = 1; i < weeks.size(); ++i) {
            EXPECT_EQ(weeks[i].week, static_cast<int>(i) + 1);
            EXPECT_EQ(weeks[i].first.dayOfWeek(), Qt::Sunday) << c.year << " week " << weeks[i].week;
            EXPECT_EQ(weeks[i].first, weeks[i - 1].last.addDays(1));
        }
    }
}

TEST(DemoCalendar, CoversTodaysYearAndItsNeighboursByDefault) {
    QTemporaryDir dir;
    demo::GeneratorOptions options;
    options.folder = dir.path();
    options.today = QDate(2026, 3, 18);
    options.orders = 0;
    demo::generateDemo(options);
    std::set<QString> years;
    for (const WeekRow& row : calendarRows(dir.path())) years.insert(row.year);
    EXPECT_EQ(years,
              (std::set<QString>{QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("2027")}));
}

}  // namespace
