#include "calendar/Period.h"
#include "erp/Weeks.h"

#include <gtest/gtest.h>

#include <climits>

TEST(WeekStartDate, WeekOneStartsOnTheSundayOnOrBeforeJanuaryFirst) {
    struct Case {
        quint16 year;
        qint32 week;
        QDate first;
    } cases[] = {
        {2023, 1, {2023, 1, 1}},    // 1 January a Sunday
        {2024, 1, {2023, 12, 31}},  // Monday
        {2019, 1, {2018, 12, 30}},  // Tuesday
        {2025, 1, {2024, 12, 29}},  // Wednesday
        {2026, 1, {2025, 12, 28}},  // Thursday
        {2021, 1, {2020, 12, 27}},  // Friday
        {2022, 1, {2021, 12, 26}},  // Saturday
        {2024, 10, {2024, 3, 3}},   {2024, 53, {2024, 12, 29}}, {2024, 0, {2023, 12, 24}},
        {2024, -1, {2023, 12, 17}}, {2024, 60, {2025, 2, 16}},
    };
    for (const Case& c : cases) {
        const QDate first = erp::weekStart(c.year, c.week);
        EXPECT_EQ(first, c.first) << c.year << " week " << c.week;
        EXPECT_EQ(first.dayOfWeek(), Qt::Sunday);
    }
}

// Extreme week numbers give dates far outside the usual years; the labels show nothing for them
// rather than failing.
TEST(WeekStartDate, ExtremeWeeksNeverFail) {
    for (qint32 week : {INT32_MAX, INT32_MIN, INT32_MIN + 1, 306783379, -306783379}) {
        const QDate first = erp::weekStart(2026, week);
        const QString label = calendar::labelText(first);
        if (first.isValid() && first.year() >= 1 && first.year() <= 9999) {
            EXPECT_FALSE(label.isEmpty()) << week;
        } else {
            EXPECT_TRUE(label.isEmpty()) << week;
        }
    }
    // 1 January of year 1 is a Monday, so week 1 of year 1 starts in the year before it.
    EXPECT_TRUE(calendar::labelText(erp::weekStart(1, 1)).isEmpty());
    EXPECT_FALSE(calendar::labelText(erp::weekStart(1, 2)).isEmpty());
    EXPECT_TRUE(calendar::labelText(erp::weekStart(9999, 60)).isEmpty());
    EXPECT_FALSE(calendar::labelText(erp::weekStart(9999, 52)).isEmpty());
}
