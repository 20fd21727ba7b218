#include "report/Trend.h"

#include "base/Exception.h"
#include "report/Summary.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace report {

using calendar::PeriodKind;
using platform::Decimal;
using platform::Dialect;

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
        if (!span) span = p.days;
        span->first = std::min(span->first, p.days->first);
        span->last = std::max(span->last, p.days->last);
    }
    return span;
}

QString buildTrendStatement(TrendMeasure measure, PeriodKind kind, Dialect dialect) {
    const statistics::JobSpec& job = trendJob(measure, kind);
    const QString branch =
        QStringLiteral(
            "SELECT TC006, %1 AS PERIOD_YEAR, %2 AS PERIOD, TC009, TC029, TC030, TC031\n"
            "FROM COPTC\n"
            "WHERE %3\n"
            "AND TC003 >= :%4From AND TC003 <= :%4To\n")
            .arg(statistics::orderDatePart(PeriodKind::Year, dialect),
                 statistics::orderDatePart(kind, dialect), statistics::countedOrderCondition(job.orders));
    // Two ranges of days, each read through the order index on its own.
    const QString rows = QStringLiteral("FROM (") + branch.arg(QStringLiteral("Range")) +
                         QStringLiteral("UNION ALL\n") + branch.arg(QStringLiteral("YearAgo")) +
                         QStringLiteral(") AS o\n");
    const QString keys = QStringLiteral("TC006, PERIOD_YEAR, PERIOD");
    const statistics::MeasuredRows measured = statistics::measuredRows(job.measure, dialect, keys, rows);
    return QStringLiteral(
               "SELECT g.TC006 AS CODE, n.MV002 AS NAME, g.PERIOD_YEAR, g.PERIOD, g.FIGURE\n"
               "FROM (SELECT %1, %2 AS FIGURE\n"
               "%3"
               "GROUP BY %1) AS g\n"
               "LEFT JOIN (SELECT MV001, MIN(MV002) AS MV002 FROM CMSMV GROUP BY MV001) AS n ON n.MV001 = "
               "g.TC006")
        .arg(keys, measured.measure, measured.source);
}

std::optional<Decimal> decimalOf(const platform::Variant& value) {
    const std::optional<std::string> plain = value.plainNumber();
    if (!plain) return std::nullopt;
    return Decimal::parse(*plain);
}

// A code as the server compares it: trailing blanks do not count.
QString codeKey(const QString& code) {
    qsizetype end = code.size();
    while (end > 0 && code[end - 1] == u' ') --end;
    return code.left(end);
}

std::optional<Decimal> plus(const std::optional<Decimal>& sum, const std::optional<Decimal>& figure) {
    if (!figure) return sum;
    if (!sum) return figure;
    const std::optional<Decimal> total = sum->add(*figure);
    if (!total) throw platform::Exception(QStringLiteral("The trend's totals exceed exact arithmetic."));
    return total;
}

}  // namespace

QString trendRequestProblem(const TrendRequest& request) {
    const bool weeks = request.kind == PeriodKind::Week;
    const int maxCount = weeks ? kMaxTrendWeeks : kMaxTrendMonths;
    const qint32 last = weeks ? calendar::kLastWeek : 12;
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

TrendPeriod yearAgoPeriod(const TrendRequest& request) {
    return periodOf(request.kind, request.year - 1, request.period);
}

QString periodLabel(PeriodKind kind, const TrendPeriod& period) {
    if (period.year < calendar::kFirstYear) return QStringLiteral("—");  // the year before the year 1
    return kind == PeriodKind::Week ? QStringLiteral("%1年第%2週").arg(period.year).arg(period.value)
                                    : QStringLiteral("%1年%2月").arg(period.year).arg(period.value);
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
    return texts.at({measure, kind == PeriodKind::Month ? PeriodKind::Month : PeriodKind::Week, dialect});
}

std::optional<double> changePercent(const std::optional<Decimal>& current,
                                    const std::optional<Decimal>& yearAgo) {
    if (!yearAgo) return std::nullopt;
    // QString reads "." whatever the C library's locale.
    const double before = QString::fromStdString(yearAgo->toString()).toDouble();
    if (before == 0) return std::nullopt;
    const double now = current ? QString::fromStdString(current->toString()).toDouble() : 0.0;
    // Against the size of the year-ago figure, so that a rise is positive also from a negative one.
    const double percent = std::round((now - before) / std::fabs(before) * 1000.0) / 10.0;
    return percent == 0 ? 0.0 : percent;  // no "-0"
}

TrendTable computeTrend(platform::Query& query, const TrendRequest& request) {
    if (const QString problem = trendRequestProblem(request); !problem.isEmpty())
        throw platform::Exception(problem);
    TrendTable table;
    table.request = request;
    table.periods = trendPeriods(request);
    table.yearAgo = yearAgoPeriod(request);

    // The year-ago period lies within the range when the range spans more than a year; its
    // figures then come with the range's, and its own range reads nothing.
    const statistics::DateTexts range = statistics::dateTexts(spanOf(table.periods));
    const bool yearAgoInRange =
        std::find(table.periods.begin(), table.periods.end(), table.yearAgo) != table.periods.end();
    const statistics::DateTexts yearAgo =
        statistics::dateTexts(yearAgoInRange ? std::nullopt : table.yearAgo.days);

    query.setSql(trendStatement(request.measure, request.kind, query.dialect()));
    query.setParameter(QStringLiteral("RangeFrom"), range.from);
    query.setParameter(QStringLiteral("RangeTo"), range.to);
    query.setParameter(QStringLiteral("YearAgoFrom"), yearAgo.from);
    query.setParameter(QStringLiteral("YearAgoTo"), yearAgo.to);
    query.open();

    const size_t figureCount = table.periods.size() + 1;
    std::map<QString, TrendRow> rows;
    for (query.first(); !query.atEnd(); query.next()) {
        const TrendPeriod period{query.fieldValue(QStringLiteral("PERIOD_YEAR")).toInt(),
                                 query.fieldValue(QStringLiteral("PERIOD")).toInt(),
                                 {}};
        // The column, or columns, that the group belongs to; a date of another period (a text
        // that sorts among the range's days) belongs to none, as it would count in no job.
        std::vector<size_t> columns;
        for (size_t c = 0; c < table.periods.size(); ++c) {
            if (table.periods[c] == period) columns.push_back(c);
        }
        if (period == table.yearAgo) columns.push_back(table.periods.size());
        if (columns.empty()) continue;
        const QString code = codeKey(query.fieldAsString(QStringLiteral("CODE")));
        TrendRow& row = rows[code];
        if (row.figures.empty()) {
            row.code = code;
            row.name = query.fieldAsString(QStringLiteral("NAME"));
            row.figures.resize(figureCount);
        }
        const std::optional<Decimal> figure = decimalOf(query.fieldValue(QStringLiteral("FIGURE")));
        // Codes that differ in trailing blanks only are one salesperson, as the server groups them.
        for (size_t c : columns) row.figures[c] = plus(row.figures[c], figure);
    }
    query.close();

    table.totals.code = QString::fromUtf8(kTotalsLabel);
    table.totals.figures.resize(figureCount);
    for (auto& [code, row] : rows) {
        row.change = changePercent(row.figures[figureCount - 2], row.figures.back());
        for (size_t c = 0; c < figureCount; ++c)
            table.totals.figures[c] = plus(table.totals.figures[c], row.figures[c]);
        table.rows.push_back(std::move(row));
    }
    table.totals.change = changePercent(table.totals.figures[figureCount - 2], table.totals.figures.back());
    return table;
}

QString figureText(const std::optional<Decimal>& figure) {
    return figure ? QString::fromStdString(figure->toPlainString()) : QString();
}

QString changeText(const std::optional<double>& change) {
    return change ? QString::number(*change, 'f', 1) : QString();
}

QStringList trendHeaders(const TrendTable& table) {
    QStringList headers{QStringLiteral("業務代號"), QStringLiteral("業務名稱")};
    for (const TrendPeriod& p : table.periods) headers << periodLabel(table.request.kind, p);
    headers << QStringLiteral("去年同期 %1").arg(periodLabel(table.request.kind, table.yearAgo))
            << QStringLiteral("增減% (change)");
    return headers;
}

QStringList trendCells(const TrendTable&, const TrendRow& row) {
    QStringList cells{row.code, row.name};
    for (const auto& figure : row.figures) cells << figureText(figure);
    cells << changeText(row.change);
    return cells;
}

ExportTable trendExport(const TrendTable& table) {
    ExportTable out;
    const bool weeks = table.request.kind == PeriodKind::Week;
    out.sheetName = QStringLiteral("%1 %2").arg(weeks ? QStringLiteral("週趨勢") : QStringLiteral("月趨勢"),
                                                periodLabel(table.request.kind, table.periods.back()));
    out.headers = trendHeaders(table);
    // A file read on its own says which measure its figures are: each figure column's header
    // names it.
    const QString measure = measureShortName(table.request.measure);
    for (qsizetype c = 2; c < out.headers.size() - 1; ++c) out.headers[c] += u' ' + measure;
    for (const TrendRow& row : table.rows) out.rows.push_back(trendCells(table, row));
    out.totals = trendCells(table, table.totals);
    // Amounts with 2 places; quantities with as many as they need, at most 3; the change with 1.
    int places = 2;
    if (table.request.measure == TrendMeasure::Quantity) {
        places = 0;
        for (const TrendRow& row : table.rows) {
            for (const auto& figure : row.figures) {
                if (figure) places = std::max(places, std::min(figure->scale(), 3));
            }
        }
    }
    out.decimals.assign(static_cast<size_t>(table.columnCount()), places);
    out.decimals[0] = out.decimals[1] = -1;
    out.decimals.back() = 1;
    return out;
}

QString measureName(TrendMeasure measure) {
    switch (measure) {
        case TrendMeasure::Quantity:
            return QStringLiteral("數量 (quantity)");
        case TrendMeasure::Amount:
            return QStringLiteral("金額 (amount)");
        case TrendMeasure::SecondAmount:
            break;
    }
    return QStringLiteral("金額－2221/222U (amount, second order types)");
}

QString measureShortName(TrendMeasure measure) {
    switch (measure) {
        case TrendMeasure::Quantity:
            return QStringLiteral("數量");
        case TrendMeasure::Amount:
            return QStringLiteral("金額");
        case TrendMeasure::SecondAmount:
            break;
    }
    return QStringLiteral("金額（2221、222U）");
}

QString trendFileName(const TrendTable& table) {
    const bool weeks = table.request.kind == PeriodKind::Week;
    // Made of the program's own words and numbers: nothing a file system refuses.
    return QStringLiteral("銷售趨勢_%1_%2%3_%4")
        .arg(measureShortName(table.request.measure))
        .arg(table.periods.size())
        .arg(weeks ? QStringLiteral("週") : QStringLiteral("個月"),
             periodLabel(table.request.kind, table.periods.back()));
}

QString trendTitle(const TrendTable& table) {
    const bool weeks = table.request.kind == PeriodKind::Week;
    return QStringLiteral("%1　%2 %3　%4 ~ %5（%6 %7）")
        .arg(measureName(table.request.measure))
        .arg(table.periods.size())
        .arg(weeks ? QStringLiteral("週 (weeks)") : QStringLiteral("個月 (months)"),
             periodLabel(table.request.kind, table.periods.front()),
             periodLabel(table.request.kind, table.periods.back()), QStringLiteral("對照去年同期 (against)"),
             periodLabel(table.request.kind, table.yearAgo));
}

}  // namespace report
