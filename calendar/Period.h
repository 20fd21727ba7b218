#pragma once

#include "db/Database.h"

#include <QDate>
#include <QString>

namespace calendar {

// Today as start-up reads it: the date's year, month and text, and its week in the company
// calendar. The window and the batch each hold their own.
struct Today {
    quint16 year = 0;
    quint16 month = 0;
    QString text;      // yyyyMMdd, as the calendar's date columns hold it
    quint16 week = 0;  // 0 until the company calendar has answered

    // The date's values; the week is for the company calendar to tell.
    static Today of(const QDate& date);
};

// The statement that finds today's week in the company calendar; :Today is the date text.
QString currentWeekStatement();

// Today's week number from the company calendar: DT002 of the first row of FCMSDT that covers
// `todayText`, as an integer. Fails with "Invalid variant type conversion" when no row covers it or
// its DT002 is not a whole number.
qint32 lookUpCurrentWeek(platform::Query& query, const QString& todayText);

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
