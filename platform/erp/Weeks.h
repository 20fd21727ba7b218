#pragma once

#include <QDate>
#include <QtGlobal>
#include <optional>

namespace erp {

// Weeks as the ERP server numbers them with its default first day of the week, Sunday: week 1 is
// the week that holds 1 January, and every Sunday starts the next one. The company calendar, the
// week jobs, the embedded engine's erp_week and the week labels all count this way.

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// 1 = Sunday ... 7 = Saturday.
int weekday(int year, int month, int day);
int dayOfYear(int year, int month, int day);
// The week number of a day within its own year.
int weekOfYear(int year, int month, int day);

// The Sunday that starts week `week` of `year`: the Sunday on or before 1 January plus
// 7 x (week - 1) days, that product wrapping in 32-bit signed arithmetic. Weeks are not bounded:
// 0 and below reach back into earlier years, weeks above 53 into later ones.
QDate weekStart(int year, qint32 week);

// The days of week `week` that lie in `year` itself, so week 1 may start on 1 January and the last
// week end on 31 December; nothing when no day of that week lies in the year.
struct DayRange {
    QDate first;
    QDate last;
};
std::optional<DayRange> weekDaysInYear(int year, qint32 week);

}  // namespace erp
