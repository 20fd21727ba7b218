#pragma once

#include "db/Database.h"
#include "erp/Weeks.h"

#include <QDate>
#include <QString>
#include <optional>

namespace calendar {

// Today as start-up reads it: the date's year, month and text, and its week in the company
// calendar.
struct Today {
    QDate date;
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
// `todayText`. A week that is no whole number from 1 to 53, Null, or no row covering today is
// refused (checkedCurrentWeek), so that nothing runs or is stored for a week the calendar does
// not give.
qint32 lookUpCurrentWeek(platform::Query& query, const QString& todayText);
// That rule on the value read (nothing for no row): the week, or a platform::Exception naming
// FCMSDT, today's date and the value, in the user's language.
qint32 checkedCurrentWeek(const std::optional<platform::Variant>& week, const QString& todayText);

// The years a period may name, as an order date of eight digits can, and the last week a job
// counts (the week box's bound).
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;
inline constexpr qint32 kLastWeek = 53;
constexpr bool isPeriodYear(qint64 year) { return year >= kFirstYear && year <= kLastYear; }

// The bounds the month and week boxes hold until start-up has set their values.
inline constexpr qint32 kStoredMinimum = 1;
inline constexpr qint32 kStoredMaximum = kLastWeek;

// The period start-up offers: this year, this month and the week before today's week in the
// company calendar. Each value is set while its box still holds the stored bounds, so it is
// clamped to them; the bounds set afterwards (1 to this month, 1 to the week before today's) do
// not clamp it again.
struct DefaultPeriod {
    QString yearText;
    qint32 month = 0;
    qint32 monthMaximum = 0;
    qint32 week = 0;
    qint32 weekMaximum = 0;
};
DefaultPeriod defaultPeriod(const Today& today);

// What a period counts: a week, a month or a year.
enum class PeriodKind { Week, Month, Year };

// The ROC year of a calendar year (2005 gives 94), in 32-bit arithmetic that wraps rather than
// overflows.
qint32 rocYear(qint32 year);

// The days of a period of a year: the week's days within the year (the part-weeks at a year's
// turn are weeks of their own), the month, or the year; nothing for a period without a day in the
// years 1 to 9999, which no order date of eight digits can name.
std::optional<erp::DayRange> periodDays(PeriodKind kind, int year, qint32 value);

// The period a job or the summary works on, read once from the period boxes.
class Period {
  public:
    Period() = default;
    // The year box's text as typed, and the values of the week and month boxes.
    static Period fromBoxes(const QString& yearBoxText, qint32 week, qint32 month);

    // The year box's text without leading and trailing characters of code 32 or below: stored with
    // every figure and run record and matched as text by the summary.
    const QString& yearText() const { return yearText_; }
    // The year text read as a whole number; nothing when it is none.
    const std::optional<qint32>& year() const { return year_; }
    // The same, failing with "'<year text>' is not a valid integer value" when it is none.
    qint32 requireYear() const;
    std::optional<qint32> rocYear() const;
    qint32 week() const { return week_; }
    qint32 month() const { return month_; }

    // The period value of a kind: the week, the month, or the ROC year. Fails with
    // "'<year text>' is not a valid integer value" for a year that is no whole number.
    qint32 value(PeriodKind kind) const;
    // That failure's message; empty for a year text that is a whole number.
    QString yearProblem() const;
    // The days a period of the kind counts; nothing without a year from 1 to 9999.
    std::optional<erp::DayRange> days(PeriodKind kind) const;
    // The Sunday and Saturday of the week box's week of the year, as the labels number weeks;
    // nothing without a year from 1 to 9999.
    std::optional<erp::DayRange> wholeWeek() const;
    // For a week at the year's turn, which counts only the days within the year: those days, as
    // "第 1 週只計 2027-01-01 ~ 2027-01-02"; empty for a whole week or without a year.
    QString partWeekText() const;

    // The period as the batch and the failure log name it: "2026 week 10", "2026 month 3",
    // "2026 (ROC year 115)"; the year text alone for a year that is no whole number.
    QString text(PeriodKind kind) const;

    bool operator==(const Period&) const = default;

  private:
    QString yearText_;
    std::optional<qint32> year_;
    qint32 week_ = 0;
    qint32 month_ = 0;
};

// A date as the week labels show it: the user's short date format; empty for a date outside the
// years 1 to 9999.
QString labelText(const QDate& date);

}  // namespace calendar
