#pragma once

#include "Database.h"

#include <QDate>
#include <QString>

// Today's date values, set once at start-up by setToday and the current-week lookup.
extern quint16 CurYear;
extern quint16 CurMonth;
extern quint16 CurWeek;  // 0 until the company calendar has answered
extern QString TodayText;

namespace calendar {

// Sets CurYear, CurMonth and TodayText from a date.
void setToday(const QDate& today);

// The statement that finds today's week in the company calendar; :Today is the date text.
QString currentWeekStatement();

// Today's week number from the company calendar: DT002 of the first row of FCMSDT that covers
// `todayText`, as an integer. Fails with "Invalid variant type conversion" when no row covers it or
// its DT002 is not a whole number.
qint32 lookUpCurrentWeek(platform::TADOQuery& query, const QString& todayText);

// The period boxes as a job or the report reads them when it runs.
struct PeriodBoxes {
    QString yearBoxText;  // as typed, untrimmed
    qint32 week = 0;      // the week box's value
    qint32 month = 0;     // the month box's value
};

// The year text: the year box's text without leading and trailing characters of code 32 or
// below. Stored with every figure and run record and matched as text by the report.
QString yearText(const PeriodBoxes& boxes);

// What a period counts: a week, a month or a year.
enum class PeriodKind { Week, Month, Year };

// The period value of a kind: the week box's value, the month box's value, or the ROC year of
// the year text. Fails with "'<year text>' is not a valid integer value" for a year that is not a
// whole number.
qint32 periodValue(PeriodKind kind, const PeriodBoxes& boxes);

// The period as the batch and the failure log name it: "2026 week 10", "2026 month 3",
// "2026 (ROC year 115)"; the year text alone when its period value cannot be worked out.
QString periodText(PeriodKind kind, const PeriodBoxes& boxes);

// The ROC year of a calendar year (2005 gives 94), in 32-bit arithmetic that wraps rather than
// overflows.
qint32 rocYear(qint32 year);

// A date as the week labels show it: the user's short date format; empty for a date outside the
// years 1 to 9999.
QString labelText(const QDate& date);

}  // namespace calendar
