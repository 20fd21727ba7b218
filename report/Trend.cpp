/*
 * Computes each salesperson's order figures over a run of weeks or months beside the same period a
 * year earlier, and turns the result into labels, cells and an export table. computeTrend() checks
 * the request, lists the periods, runs one fixed statement over two date ranges and puts each
 * result group into a column; the later functions read the finished table. A row's figures run
 * from the oldest period to the chosen one, then the year-ago figure, so the chosen period stands
 * second to last. A missing figure stays empty through the sums and does not become zero.
 */
#include "report/Trend.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "report/Summary.h"
#include "report/Words.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace report {

using calendar::PeriodKind;
using platform::Decimal;
using platform::Dialect;

// Quantity and Amount both count the first order set; SecondAmount is an amount too, but over the
// second set.
const statistics::JobSpec& trendJob(TrendMeasure measure, PeriodKind kind) {
    return statistics::jobFor(
        kind, measure == TrendMeasure::Quantity ? statistics::Measure::Quantity : statistics::Measure::Amount,
        measure == TrendMeasure::SecondAmount ? statistics::OrderSet::Second : statistics::OrderSet::First);
}

namespace {

TrendPeriod periodOf(PeriodKind kind, int year, qint32 value) {
    return {year, value, calendar::periodDays(kind, year, value)};
}

// The period before, as the jobs number weeks; nothing before the year 1. A leap year that starts
// on a Saturday ends with a one-day week 54, which no job can count (the week box, --week and the
// jobs stop at 53), so the trend shows none either: its week before week 1 is week 53.
std::optional<TrendPeriod> previousPeriod(PeriodKind kind, const TrendPeriod& p) {
    if (p.value > 1) return periodOf(kind, p.year, p.value - 1);
    const int year = p.year - 1;
    if (year < calendar::kFirstYear) return std::nullopt;
    return periodOf(kind, year,
                    kind == PeriodKind::Week ? std::min(erp::weekOfYear(year, 12, 31), calendar::kLastWeek) : 12);
}

// The days from the first day of `from` to the last day of `to`, either of them possibly without
// days (before the year 1).
std::optional<erp::DayRange> spanOf(const std::vector<TrendPeriod>& periods) {
    std::optional<erp::DayRange> span;
    for (const TrendPeriod& p : periods) {
        if (!p.days) continue;
        // Seeds the span with the first period that has days; the min and max then widen it, so
        // the result does not depend on the order of the periods. If none has days, the span stays
        // empty.
        if (!span) span = p.days;
        span->first = std::min(span->first, p.days->first);
        span->last = std::max(span->last, p.days->last);
    }
    return span;
}

QString buildTrendStatement(TrendMeasure measure, PeriodKind kind, Dialect dialect) {
    const statistics::JobSpec& job = trendJob(measure, kind);
    // Two ranges of days, each read through the order index on its own and kept apart by PART, so
    // that a year-ago period within the range (a range longer than a year) may count fewer days.
    const auto branch = [&](const QString& range, int part) {
        // The range text completes the parameter names: "Range" gives :RangeFrom and :RangeTo,
        // "YearAgo" gives :YearAgoFrom and :YearAgoTo, which computeTrend() must set under exactly
        // these names. The five texts go in with one arg() call, so a percent sign inside an
        // inserted condition is not taken for a placeholder.
        return QStringLiteral(
                   "SELECT %1 AS PART, TC006, %2 AS PERIOD_YEAR, %3 AS PERIOD, TC009, TC029, TC030, TC031\n"
                   "FROM COPTC\n"
                   "WHERE %4\n"
                   "AND TC003 >= :%5From AND TC003 <= :%5To\n")
            .arg(QString::number(part), statistics::orderDatePart(PeriodKind::Year, dialect),
                 statistics::orderDatePart(kind, dialect), statistics::countedOrderCondition(job.orders), range);
    };
    // UNION ALL and not UNION: the branches select no order number, so two orders with the same
    // salesperson, period and amounts give equal rows, and UNION would fold them into one and lose
    // a figure.
    const QString rows = QStringLiteral("FROM (") + branch(QStringLiteral("Range"), 1) +
                         QStringLiteral("UNION ALL\n") + branch(QStringLiteral("YearAgo"), 2) +
                         QStringLiteral(") AS o\n");
    const QString keys = QStringLiteral("PART, TC006, PERIOD_YEAR, PERIOD");
    // Grouping CMSMV by code leaves one name per code, so several staff rows for a code cannot
    // multiply its figures. The left join keeps a salesperson without a staff row, with a Null
    // name. The text ends at the equals sign, and each engine's statement appends its own code
    // expression.
    const QString names =
        QStringLiteral("LEFT JOIN (SELECT MV001, MIN(MV002) AS MV002 FROM CMSMV GROUP BY MV001) AS n ON n.MV001 = ");
    if (dialect == Dialect::Sqlite) {
        // The embedded engine sums the groups without sorting the rows (dec_sums_by): each order's
        // exact amount (or quantity) adds to its group, and an amount is rounded once, after.
        const bool quantity = job.measure == statistics::Measure::Quantity;
        // Each element of the JSON array is itself an array: positions 0 to 3 are the four keys in
        // the order of the keys text, position 4 is the sum. Reordering the keys means renumbering
        // the positions read here.
        return QStringLiteral(
                   "SELECT g.value ->> 0 AS PART, g.value ->> 1 AS CODE, n.MV002 AS NAME, g.value ->> 2 AS PERIOD_YEAR,\n"
                   "g.value ->> 3 AS PERIOD, %1 AS FIGURE\n"
                   "FROM json_each((SELECT dec_sums_by(4, %2, %3)\n"
                   "%4)) AS g\n"
                   "%5g.value ->> 1")
            .arg(quantity ? QStringLiteral("g.value ->> 4") : QStringLiteral("dec_round(g.value ->> 4, 2)"), keys,
                 quantity ? QStringLiteral("TC031") : statistics::orderAmount(dialect), rows, names);
    }
    const statistics::MeasuredRows measured = statistics::measuredRows(job.measure, dialect, keys, rows);
    // The key list fills both the select list and the GROUP BY, so the two cannot drift apart. The
    // result columns carry the same names as in the embedded engine's text, since computeTrend()
    // reads them by name for either engine.
    return QStringLiteral(
               "SELECT g.PART, g.TC006 AS CODE, n.MV002 AS NAME, g.PERIOD_YEAR, g.PERIOD, g.FIGURE\n"
               "FROM (SELECT %1, %2 AS FIGURE\n"
               "%3"
               "GROUP BY %1) AS g\n"
               "%4g.TC006")
        .arg(keys, measured.measure, measured.source, names);
}

// Empty when the value has no plain number or its text does not parse; plus() then leaves the sum
// as it was.
std::optional<Decimal> decimalOf(const platform::Variant& value) {
    const std::optional<std::string> plain = value.plainNumber();
    if (!plain) return std::nullopt;
    return Decimal::parse(*plain);
}

// A code as the server compares it: trailing blanks do not count.
QString shortDate(const QDate& day) { return QStringLiteral("%1/%2").arg(day.month()).arg(day.day()); }
QString longDate(const QDate& day) {
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

// Takes off blanks at the end alone: "A01  " becomes "A01", while a leading blank still makes a
// different code. A code of nothing but blanks becomes the empty key.
QString codeKey(const QString& code) {
    qsizetype end = code.size();
    while (end > 0 && code[end - 1] == u' ') --end;
    return code.left(end);
}

// Empty means no figure, not zero: empty and empty stay empty, empty and 5 give 5. A sum that
// cannot be held exactly throws, so that no total silently lacks a figure.
std::optional<Decimal> plus(const std::optional<Decimal>& sum, const std::optional<Decimal>& figure) {
    if (!figure) return sum;
    if (!sum) return figure;
    const std::optional<Decimal> total = sum->add(*figure);
    if (!total) throw platform::Exception(QStringLiteral("The trend's totals exceed exact arithmetic."));
    return total;
}

}  // namespace

// Takes the week or the month out of the period according to the kind, as the last one of the
// range. The count and the period number are not checked here; computeTrend() does that through
// trendRequestProblem().
TrendRequest trendRequestFor(TrendMeasure measure, calendar::PeriodKind kind, int count,
                             const calendar::Period& period) {
    TrendRequest request;
    request.measure = measure;
    request.kind = kind;
    request.count = count;
    request.year = period.requireYear();
    request.period = period.value(kind);
    return request;
}

// Returns the first problem found as a message, or an empty text for a request that can run. The
// limits depend on the kind: weeks end at kLastWeek, months at 12, each with its own largest
// count.
QString trendRequestProblem(const TrendRequest& request) {
    const bool weeks = request.kind == PeriodKind::Week;
    const int maxCount = weeks ? kMaxTrendWeeks : kMaxTrendMonths;
    const qint32 last = weeks ? calendar::kLastWeek : 12;
    // Has to be caught here, because the weeks flag treats a kind other than Week as months.
    if (request.kind == PeriodKind::Year) return QStringLiteral("A trend runs over weeks or months.");
    if (!calendar::isPeriodYear(request.year))
        return QStringLiteral("A trend needs a year from %1 to %2; the year is %3.")
            .arg(calendar::kFirstYear)
            .arg(calendar::kLastYear)
            .arg(request.year);
    if (request.period < 1 || request.period > last)
        return QStringLiteral("A trend needs a %1 from 1 to %2; the %1 is %3.")
            .arg(weeks ? QStringLiteral("week") : QStringLiteral("month"))
            .arg(last)
            .arg(request.period);
    if (request.count < 1 || request.count > maxCount)
        return QStringLiteral("A trend shows 1 to %1 %2.").arg(maxCount).arg(weeks ? "weeks" : "months");
    return {};
}

// Walks back from the chosen period and reverses at the end, so the chosen one comes last, where
// computeTrend(), topRows() and the titles look for it. Month 2 of 2024 with a count of 4 gives
// 2023/11, 2023/12, 2024/1 and 2024/2. The list can be shorter than the count, but holds at least
// the chosen period.
std::vector<TrendPeriod> trendPeriods(const TrendRequest& request) {
    std::vector<TrendPeriod> periods{periodOf(request.kind, request.year, request.period)};
    while (static_cast<int>(periods.size()) < request.count) {
        const std::optional<TrendPeriod> before = previousPeriod(request.kind, periods.back());
        if (!before) break;  // the range starts with the year 1
        periods.push_back(*before);
    }
    std::reverse(periods.begin(), periods.end());
    return periods;
}

// Keeps the week or month number and takes one from the year. From the year 1 this gives the year
// 0, which the labels show as a dash.
TrendPeriod yearAgoPeriod(const TrendRequest& request) {
    return periodOf(request.kind, request.year - 1, request.period);
}

QString periodLabel(PeriodKind kind, const TrendPeriod& period) {
    if (period.year < calendar::kFirstYear) return QStringLiteral("—");  // the year before the year 1
    return kind == PeriodKind::Week ? tr("%1年第%2週").arg(period.year).arg(period.value)
                                    : tr("%1年%2月").arg(period.year).arg(period.value);
}

// Puts the year on a second line through a markup break, unlike periodLabel(), whose text goes
// into plain headers and titles.
QString chartPeriodLabel(PeriodKind kind, const TrendPeriod& period) {
    if (period.year < calendar::kFirstYear) return QStringLiteral("—");
    return (kind == PeriodKind::Week ? tr("第%1週<br>%2年") : tr("%1月<br>%2年"))
        .arg(period.value)
        .arg(period.year);
}

QString trendStatement(TrendMeasure measure, PeriodKind kind, Dialect dialect) {
    // Twelve fixed texts, each built once.
    static const auto texts = [] {
        std::map<std::tuple<TrendMeasure, PeriodKind, Dialect>, QString> all;
        for (TrendMeasure m : {TrendMeasure::Quantity, TrendMeasure::Amount, TrendMeasure::SecondAmount}) {
            for (PeriodKind k : {PeriodKind::Week, PeriodKind::Month}) {
                for (Dialect d : {Dialect::TSql, Dialect::Sqlite})
                    all[{m, k, d}] = buildTrendStatement(m, k, d);
            }
        }
        return all;
    }();
    // A kind other than Month is looked up as Week, so at() finds a text for Year as well instead
    // of throwing.
    return texts.at({measure, kind == PeriodKind::Month ? PeriodKind::Month : PeriodKind::Week, dialect});
}

std::optional<double> changePercent(const std::optional<Decimal>& current,
                                    const std::optional<Decimal>& yearAgo) {
    if (!yearAgo) return std::nullopt;
    // QString reads "." whatever the C library's locale.
    const double before = QString::fromStdString(yearAgo->toString()).toDouble();
    // No percentage exists against zero, so the change stays empty, as it does without a year-ago
    // figure.
    if (before == 0) return std::nullopt;
    // Nothing sold now counts as 0, so 200 a year ago and no figure now give -100. With -100 a
    // year ago and 150 now, the difference 250 over the size 100 gives 250.0. The result is
    // rounded to one decimal: from 3 to 1 is -66.7.
    const double now = current ? QString::fromStdString(current->toString()).toDouble() : 0.0;
    // Against the size of the year-ago figure, so that a rise is positive also from a negative one.
    const double percent = std::round((now - before) / std::fabs(before) * 1000.0) / 10.0;
    return percent == 0 ? 0.0 : percent;  // no "-0"
}

TrendTable computeTrend(platform::Query& query, const TrendRequest& request) {
    // A bad request throws here, before the query is touched.
    if (const QString problem = trendRequestProblem(request); !problem.isEmpty())
        throw platform::Exception(problem);
    TrendTable table;
    table.request = request;
    table.periods = trendPeriods(request);
    table.yearAgo = yearAgoPeriod(request);

    // The chosen period counted to date: the year-ago figure counts as many days from its start.
    const std::optional<erp::DayRange>& chosenDays = table.periods.back().days;
    // Strictly before the last day: on the last day itself the period is complete and needs no
    // cut. A date outside the chosen period leaves toDate unset as well.
    if (request.asOf && chosenDays && *request.asOf >= chosenDays->first && *request.asOf < chosenDays->last) {
        table.toDate = *request.asOf;
        if (table.yearAgo.days) {
            // Counted from the first day: for March 2024 as of the 10th, 9 days are added to 1
            // March 2023, which gives 10 March 2023. The min below keeps the cut within a year-ago
            // period that is shorter than the chosen one.
            const QDate last = table.yearAgo.days->first.addDays(chosenDays->first.daysTo(*request.asOf));
            table.yearAgo.days->last = std::min(table.yearAgo.days->last, last);
        }
    }
    const statistics::DateTexts range = statistics::dateTexts(spanOf(table.periods));
    // Has to come after the cut above, which shortens the days this range is taken from.
    const statistics::DateTexts yearAgo = statistics::dateTexts(table.yearAgo.days);

    query.setSql(trendStatement(request.measure, request.kind, query.dialect()));
    query.setParameter(QStringLiteral("RangeFrom"), range.from);
    query.setParameter(QStringLiteral("RangeTo"), range.to);
    query.setParameter(QStringLiteral("YearAgoFrom"), yearAgo.from);
    query.setParameter(QStringLiteral("YearAgoTo"), yearAgo.to);
    query.open();

    // One column per period and a last one for the year-ago figure: with 12 periods, columns 0 to
    // 11 are the periods and 12 is the year-ago figure.
    const size_t figureCount = table.periods.size() + 1;
    std::map<QString, TrendRow> rows;
    for (query.first(); !query.atEnd(); query.next()) {
        const TrendPeriod period{query.fieldValue(QStringLiteral("PERIOD_YEAR")).toInt(),
                                 query.fieldValue(QStringLiteral("PERIOD")).toInt(),
                                 {}};
        // The column that the group belongs to; a date of another period (a text
        // that sorts among the range's days) belongs to none, as it would count in no job.
        std::optional<size_t> column;
        // PART decides, not the date alone: a 13-month range ending in 2024/5 starts with 2023/5,
        // which is also the year-ago period, so the same month arrives once per part and belongs
        // in two columns.
        if (query.fieldValue(QStringLiteral("PART")).toInt() == 2) {
            if (period == table.yearAgo) column = table.periods.size();
        } else {
            const auto found = std::find(table.periods.begin(), table.periods.end(), period);
            if (found != table.periods.end()) column = static_cast<size_t>(found - table.periods.begin());
        }
        // Skipped before the row is created, so a salesperson whose groups all fall outside the
        // columns does not appear with an empty row.
        if (!column) continue;
        const QString code = codeKey(query.fieldAsString(QStringLiteral("CODE")));
        TrendRow& row = rows[code];
        // Empty figures mark a row the map has just created. The name comes from the first group
        // that reaches it.
        if (row.figures.empty()) {
            row.code = code;
            row.name = query.fieldAsString(QStringLiteral("NAME"));
            row.figures.resize(figureCount);
        }
        const std::optional<Decimal> figure = decimalOf(query.fieldValue(QStringLiteral("FIGURE")));
        // Codes that differ in trailing blanks only are one salesperson, as the server groups them.
        row.figures[*column] = plus(row.figures[*column], figure);
    }
    query.close();

    table.totals.code = QString::fromUtf8(kTotalsLabel);
    table.totals.figures.resize(figureCount);
    // The map hands out the rows in code order, which is the order the export states when the view
    // names no sort.
    for (auto& [code, row] : rows) {
        row.change = changePercent(row.figures[figureCount - 2], row.figures.back());
        for (size_t c = 0; c < figureCount; ++c)
            table.totals.figures[c] = plus(table.totals.figures[c], row.figures[c]);
        // Moved last, because the change and the totals above still read the row's figures.
        table.rows.push_back(std::move(row));
    }
    // Taken from the summed figures, not from the rows' percentages: 100 to 150 and 300 to 300
    // make 400 to 450, which is 12.5 and not the mean of 50 and 0.
    table.totals.change = changePercent(table.totals.figures[figureCount - 2], table.totals.figures.back());
    return table;
}

// The row numbers index table.rows; one beyond the end throws, and one given twice counts twice.
// Without rows the figures and the change stay empty.
TrendRow subtotalOf(const TrendTable& table, const std::vector<size_t>& rows) {
    TrendRow subtotal;
    subtotal.code = QString::fromUtf8(kSubtotalLabel);
    subtotal.name = tr("篩選的 %1 位").arg(rows.size());
    subtotal.figures.resize(table.periods.size() + 1);
    for (size_t r : rows) {
        for (size_t c = 0; c < subtotal.figures.size(); ++c)
            subtotal.figures[c] = plus(subtotal.figures[c], table.rows.at(r).figures[c]);
    }
    subtotal.change = changePercent(subtotal.figures[subtotal.figures.size() - 2], subtotal.figures.back());
    return subtotal;
}

QString teamTotalName() { return tr("全體業務"); }

QString figureText(const std::optional<Decimal>& figure) {
    return figure ? QString::fromStdString(figure->toPlainString()) : QString();
}

// One decimal, also for whole numbers: 5 becomes "5.0". QString::number() writes a point whatever
// the user's locale.
QString changeText(const std::optional<double>& change) {
    return change ? QString::number(*change, 'f', 1) : QString();
}

QStringList trendHeaders(const TrendTable& table) {
    QStringList headers{tr("業務代號"), tr("業務名稱")};
    for (const TrendPeriod& p : table.periods) headers << periodLabel(table.request.kind, p);
    QString yearAgo = periodLabel(table.request.kind, table.yearAgo);
    // At this moment the last header is still the chosen period's; once the year-ago header is
    // appended, back() would mark the wrong column.
    if (table.toDate) {
        // The chosen period and its year-ago figure count the days up to these.
        headers.back() += tr("（至%1）").arg(shortDate(*table.toDate));
        if (table.yearAgo.days) yearAgo += tr("（至%1）").arg(shortDate(table.yearAgo.days->last));
    }
    headers << tr("去年同期 %1").arg(yearAgo) << tr("增減%");
    return headers;
}

// The cells must keep the order of trendHeaders(): code, name, the figures, the change. With 12
// periods that makes 2 + 13 + 1 = 16 cells.
QStringList trendCells(const TrendTable&, const TrendRow& row) {
    QStringList cells{platform::visibleText(row.code), platform::visibleText(row.name)};
    for (const auto& figure : row.figures) cells << figureText(figure);
    cells << changeText(row.change);
    return cells;
}

// Amounts show 2 places. Quantities share the largest number of places found in the rows, at most
// 3: 1.5 and 2.25 give 2, whole numbers alone give 0.
int figurePlaces(const TrendTable& table) {
    if (table.request.measure != TrendMeasure::Quantity) return 2;
    int places = 0;
    for (const TrendRow& row : table.rows) {
        for (const auto& figure : row.figures) {
            if (figure) places = std::max(places, std::min(figure->places(), 3));
        }
    }
    return places;
}

std::vector<size_t> topRows(const TrendTable& table, const std::vector<size_t>& rows, size_t count) {
    std::vector<size_t> top = rows;
    // The last period, not the last figure, which is the year-ago one.
    const size_t chosen = table.periods.size() - 1;
    std::stable_sort(top.begin(), top.end(), [&](size_t a, size_t b) {
        const auto& l = table.rows.at(a).figures[chosen];
        const auto& r = table.rows.at(b).figures[chosen];
        // Rows without a figure go behind those with one, even a negative one, and two without
        // count as equal, which keeps the ordering consistent as the sort requires. Equal rows
        // stay in the order they were given.
        if (!l || !r) return l.has_value() && !r.has_value();
        return r->compare(*l) < 0;
    });
    if (top.size() > count) top.resize(count);
    return top;
}

// Sets neither a filter nor a sort text, which trendExport() words as all salespeople in code
// order.
TrendView wholeTrendView(const TrendTable& table) {
    TrendView view;
    for (size_t r = 0; r < table.rows.size(); ++r) view.rows.push_back(r);
    return view;
}

ExportTable trendExport(const TrendTable& table, const TrendView& view) {
    ExportTable out;
    const bool weeks = table.request.kind == PeriodKind::Week;
    out.sheetName = QStringLiteral("%1 %2").arg(weeks ? tr("週趨勢") : tr("月趨勢"),
                                                periodLabel(table.request.kind, table.periods.back()));
    // A file read on its own says whose figures it holds, which measure and range, as of when,
    // and which rows in which order.
    out.titleLines << tr("公司 %1　%2").arg(table.companyCode, trendTitle(table));
    QString asOf = table.request.asOf
                       ? tr("資料日期 %1").arg(table.request.asOf->toString(Qt::ISODate))
                       : QString();
    if (const QString note = toDateNote(table); !note.isEmpty()) asOf += QStringLiteral("　") + note;
    if (!asOf.isEmpty()) out.titleLines << asOf;
    QString shown = view.filter.isEmpty()
                        ? tr("全部 %1 位").arg(table.rows.size())
                        : tr("篩選「%1」：%2 位").arg(view.filter).arg(view.rows.size());
    shown += view.sortedBy.isEmpty() ? tr("，依業務代號排序")
                                     : tr("，依「%1」%2排序")
                                           .arg(view.sortedBy, view.descending ? tr("由大到小")
                                                                               : tr("由小到大"));
    out.titleLines << shown;

    out.headers = trendHeaders(table);
    // Each figure column's header names the measure.
    const QString measure = measureName(table.request.measure);
    // Starts after code and name and stops before the change column, so the year-ago header gets
    // the measure too.
    for (qsizetype c = 2; c < out.headers.size() - 1; ++c) out.headers[c] += u' ' + measure;
    for (size_t r : view.rows) out.rows.push_back(trendCells(table, table.rows.at(r)));
    out.totals = trendCells(table, table.totals);
    // The totals cover the whole table whatever the filter, so a filtered export needs a subtotal
    // for the rows it shows. It goes in as the last ordinary row, directly above the totals.
    if (!view.filter.isEmpty()) {
        // The shown rows' subtotal, then the team's totals, each saying which it is.
        out.rows.push_back(trendCells(table, subtotalOf(table, view.rows)));
        out.totals[1] = teamTotalName();
    }
    // Fills all columns with the figures' places, then overwrites the exceptions: the two text
    // columns, and the change, whose 1 must match the one decimal of changeText().
    out.decimals.assign(static_cast<size_t>(table.columnCount()), figurePlaces(table));
    out.decimals[0] = out.decimals[1] = -1;
    out.decimals.back() = 1;
    return out;
}

ExportTable trendExport(const TrendTable& table) { return trendExport(table, wholeTrendView(table)); }

QString measureName(TrendMeasure measure) {
    switch (measure) {
        case TrendMeasure::Quantity:
            return tr("數量");
        case TrendMeasure::Amount:
            return tr("金額");
        case TrendMeasure::SecondAmount:
            // Leaves the switch for the return below, which gives every path a result.
            break;
    }
    return tr("金額（單別 2221、222U）");
}

// Names the number of periods really listed, which near the year 1 can be below the count asked
// for.
QString trendFileName(const TrendTable& table) {
    const bool weeks = table.request.kind == PeriodKind::Week;
    // Made of the program's own words and numbers: nothing a file system refuses.
    return tr("銷售趨勢_%1_%2%3_%4")
        .arg(measureName(table.request.measure))
        .arg(table.periods.size())
        .arg(weeks ? tr("週") : tr("個月"),
             periodLabel(table.request.kind, table.periods.back()));
}

QString toDateLine(const TrendTable& table) {
    return table.toDate ? tr("本期只計到 %1").arg(longDate(*table.toDate)) : QString();
}

// Without year-ago days there is nothing to compare, so the note ends after the first part.
QString toDateNote(const TrendTable& table) {
    if (!table.toDate) return {};
    QString note = toDateLine(table);
    if (table.yearAgo.days)
        note += tr("；去年同期也只比較相同天數（%1 ~ %2）")
                    .arg(longDate(table.yearAgo.days->first), longDate(table.yearAgo.days->last));
    return note;
}

// The first and last listed periods bound the range; with a count of 1 both are the chosen period.
QString trendTitle(const TrendTable& table) {
    const bool weeks = table.request.kind == PeriodKind::Week;
    return (weeks ? tr("%1　%2 週　%3 ~ %4（對照去年同期 %5）") : tr("%1　%2 個月　%3 ~ %4（對照去年同期 %5）"))
        .arg(measureName(table.request.measure))
        .arg(table.periods.size())
        .arg(periodLabel(table.request.kind, table.periods.front()),
             periodLabel(table.request.kind, table.periods.back()), periodLabel(table.request.kind, table.yearAgo));
}

}  // namespace report
