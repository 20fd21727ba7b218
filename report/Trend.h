#pragma once

// Who is slipping: each salesperson's figures over the last weeks or months, the chosen period a
// year earlier and the change against it, computed live from the orders by the jobs' own rules
// (statistics/Jobs.h), so that a week's figure is what the week's job would store.

#include "base/Decimal.h"
#include "calendar/Period.h"
#include "db/Database.h"
#include "erp/Weeks.h"
#include "report/SummaryExport.h"
#include "statistics/Jobs.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace report {

// What the trend counts, as the jobs count it: the quantity (101), the amount (102), or the amount
// of the second order-type set (103).
enum class TrendMeasure { Quantity, Amount, SecondAmount };

// How many periods a trend may show: a little over two years.
inline constexpr int kMaxTrendWeeks = 106;
inline constexpr int kMaxTrendMonths = 24;
inline constexpr int kDefaultTrendWeeks = 13;
inline constexpr int kDefaultTrendMonths = 12;

// What the user asks for: the measure and the `count` weeks or months that end with the period
// of the year `year` and the week or month `period`.
struct TrendRequest {
    TrendMeasure measure = TrendMeasure::Amount;
    calendar::PeriodKind kind = calendar::PeriodKind::Week;  // Week or Month
    int count = kDefaultTrendWeeks;
    int year = 0;
    qint32 period = 0;
    // The date of the figures. When it falls within the chosen period before its last day, that
    // period is counted to date, and its year-ago figure over as many days from its own start.
    std::optional<QDate> asOf{};
};

// The trend of `count` weeks or months ending with the period's week or month. Fails with the
// conversion's message for a year text that is no whole number.
TrendRequest trendRequestFor(TrendMeasure measure, calendar::PeriodKind kind, int count,
                             const calendar::Period& period);

// The job whose rules count the trend's figures of a request.
const statistics::JobSpec& trendJob(TrendMeasure measure, calendar::PeriodKind kind);

// One column of the trend: a week as the jobs number it (the part-weeks at a year's turn are
// weeks of their own) or a month, and its days within its year.
struct TrendPeriod {
    int year = 0;
    qint32 value = 0;  // the week or the month
    std::optional<erp::DayRange> days;

    bool operator==(const TrendPeriod& other) const { return year == other.year && value == other.value; }
};

// What is wrong with a request, empty when nothing is: a year from 1 to 9999, a week from 1 to 53 or
// a month from 1 to 12, and 1 to kMaxTrendWeeks weeks or kMaxTrendMonths months.
QString trendRequestProblem(const TrendRequest& request);

// The periods of a request, oldest first, ending with the chosen one (fewer than asked when the
// range would start before the year 1); and the chosen period a year earlier (the same week number
// or month of the year before).
std::vector<TrendPeriod> trendPeriods(const TrendRequest& request);
TrendPeriod yearAgoPeriod(const TrendRequest& request);

// A column's header: "2005年第10週", "2005年3月"; "—" for a year before the year 1.
QString periodLabel(calendar::PeriodKind kind, const TrendPeriod& period);

// The same on two lines for a chart's axis, the period above its year: "第10週<br>2005年".
QString chartPeriodLabel(calendar::PeriodKind kind, const TrendPeriod& period);

// A row: the figures of the periods oldest first, then the year-ago figure; nothing where no
// counted order lies in the period. The change is that of the chosen (newest) period against the
// year-ago figure in per cent, rounded to one place; nothing where the year-ago figure is nothing
// or zero.
struct TrendRow {
    QString code;
    QString name;
    std::vector<std::optional<platform::Decimal>> figures;
    std::optional<double> change;
};

struct TrendTable {
    TrendRequest request;
    QString companyCode;  // for the files' titles; set by whoever reads the table
    std::vector<TrendPeriod> periods;
    TrendPeriod yearAgo;  // its days are those the year-ago figure counts: fewer when to date
    std::vector<TrendRow> rows;  // by code
    TrendRow totals;             // each column's exact sum; code kTotalsLabel

    // The last day the chosen period counts when it is counted to date (request.asOf).
    std::optional<QDate> toDate;

    // The column of the year-ago figure and of the change, after code, name and the periods.
    int yearAgoColumn() const { return 2 + static_cast<int>(periods.size()); }
    int changeColumn() const { return yearAgoColumn() + 1; }
    int columnCount() const { return changeColumn() + 1; }
};

// The statement of a measure and a kind of period, fixed text for each engine: per salesperson
// code, the year and the week or month of the counted orders, the figure of each, over the orders
// dated :RangeFrom to :RangeTo and :YearAgoFrom to :YearAgoTo (texts yyyymmdd, two ranges that do
// not overlap). Result columns CODE, NAME (the least of the staff's names in CMSMV), PERIOD_YEAR,
// PERIOD and FIGURE.
QString trendStatement(TrendMeasure measure, calendar::PeriodKind kind, platform::Dialect dialect);

// Result column PART is 1 for the range, 2 for the year-ago days.
//
// Runs the trend's one statement on `query` and builds the table. Fails with platform::Exception.
TrendTable computeTrend(platform::Query& query, const TrendRequest& request);

// The change in per cent of `current` against `yearAgo`, rounded to one place; nothing when the
// year-ago figure is nothing or zero. A current figure of nothing counts as zero.
std::optional<double> changePercent(const std::optional<platform::Decimal>& current,
                                    const std::optional<platform::Decimal>& yearAgo);

// The sums of some of the table's rows (indexes into table.rows), and their change, labelled as a
// subtotal of `count` salespeople: code kSubtotalLabel.
inline constexpr const char* kSubtotalLabel = "小計";
TrendRow subtotalOf(const TrendTable& table, const std::vector<size_t>& rows);
// The name the team's totals row carries beside kTotalsLabel.
QString teamTotalName();

// The table as texts, for the view and the files: the header row, then one row per salesperson,
// then the totals row. Figures are plain decimals with "." ("-3622238.5"), the change with one
// place ("12.5").
QStringList trendHeaders(const TrendTable& table);
QStringList trendCells(const TrendTable& table, const TrendRow& row);
QString figureText(const std::optional<platform::Decimal>& figure);
QString changeText(const std::optional<double>& change);

// The places each figure shows, so that decimal points line up: amounts 2, quantities as many as
// the table's figures need, at most 3.
int figurePlaces(const TrendTable& table);

// What the window shows of a table: which rows in which order, the filter that chose them and the
// column they are sorted by.
struct TrendView {
    std::vector<size_t> rows;  // indexes into table.rows, as shown
    QString filter;            // empty: every salesperson
    QString sortedBy;          // the sorted column's header; empty: by code
    bool descending = false;
};
// The chart's salespeople when none is chosen: the `count` of `rows` (indexes into table.rows)
// with the largest figure of the chosen period, largest first; a row without one comes last.
std::vector<size_t> topRows(const TrendTable& table, const std::vector<size_t>& rows, size_t count);

// Every row by code, unfiltered: what the command line writes.
TrendView wholeTrendView(const TrendTable& table);

// The table for the files: title rows (company, measure, range, date of the figures, and the filter
// and sort), the header row (each figure column's header naming the measure), the rows of the view,
// a subtotal under a filter, the team's totals row; figures as numbers.
ExportTable trendExport(const TrendTable& table, const TrendView& view);
ExportTable trendExport(const TrendTable& table);

// What the trend counts, for captions, headers and file names: "數量", "金額", "金額（單別 2221、
// 222U）".
QString measureName(TrendMeasure measure);
// A file name, without its ending, naming the measure and the range:
// "銷售趨勢_金額_13週_2005年第2週".
QString trendFileName(const TrendTable& table);
// The trend's title line: the measure, the range and the chosen period.
QString trendTitle(const TrendTable& table);
// What a reader must know of the chosen period counted to date, empty otherwise: "本期只計到
// 2026/12/15；去年同期也只比較相同天數（2025/12/1 ~ 2025/12/15）".
QString toDateNote(const TrendTable& table);
// Its first part, for a figure of the chosen period: "本期只計到 2026/12/15"; empty otherwise.
QString toDateLine(const TrendTable& table);

}  // namespace report
