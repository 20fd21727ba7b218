#pragma once

#include "Database.h"

#include <QDate>
#include <QString>

// Today's date values, set once at start-up.
extern quint16 CurYear;
extern quint16 CurMonth;
extern quint16 CurWeek;  // 0 until the company calendar has answered
extern QString TodayText;

namespace calendar {

// Sets CurYear, CurMonth and TodayText from a date.
void setToday(const QDate& today);

// Today's week number from the company calendar: DT002 of the first row of FCMSDT that covers
// `todayText`, as an integer. Fails with "Invalid variant type conversion" when no row covers it or
// its DT002 is not a whole number.
qint32 lookUpCurrentWeek(platform::TADOQuery& query, const QString& todayText);

// The ROC year of a calendar year (2005 gives 94), in 32-bit arithmetic that wraps rather than
// overflows.
qint32 rocYear(qint32 year);

// A date as the week labels show it: the user's short date format; empty for a date outside the
// years 1 to 9999.
QString labelText(const QDate& date);

}  // namespace calendar
