/*
 * Lists the single orders that make up one stored figure and puts them into words and table cells.
 * readOrdersBehind() runs the job's statement for one salesperson and period, keeps each order as
 * a line and sums quantities and amounts exactly on the way; the titles, cells and export are made
 * from its result without going back to the database. Headers, cells and totals share one order of
 * six columns, so a column added or moved must change in all of them and in the export's list of
 * decimals. The source's job pointer is dereferenced without a check, so it must be set and must
 * outlive the result.
 */
#include "report/OrdersBehind.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "report/Summary.h"
#include "report/Words.h"

#include <algorithm>
#include <map>

namespace report {

using platform::Decimal;
using platform::Dialect;

namespace {

QString buildStatement(const statistics::JobSpec& job, Dialect dialect) {
    return QStringLiteral(
               "SELECT TC001, TC002, TC003, TC006, TC031 AS QUANTITY, %1 AS AMOUNT\n"
               "FROM COPTC\n"
               "WHERE %2\n"
               "AND TC006 = :Salesperson\n"
               "ORDER BY TC003, TC001, TC002")
        .arg(statistics::orderAmount(dialect), statistics::countedOrdersOfPeriod(job, dialect));
}

// A value without a plain number gives nothing rather than 0, so the order still shows, with an
// empty cell, and adds nothing to the total.
std::optional<Decimal> decimalOf(const platform::Variant& value) {
    const std::optional<std::string> plain = value.plainNumber();
    if (!plain) return std::nullopt;
    return Decimal::parse(*plain);
}

// The sum stays empty until the first figure arrives: nothing plus nothing is nothing, nothing
// plus 5 is 5, and 5 plus nothing is 5. A total over orders without figures is thus an empty cell,
// not 0.
std::optional<Decimal> plus(const std::optional<Decimal>& sum, const std::optional<Decimal>& figure) {
    if (!figure) return sum;
    if (!sum) return figure;
    const std::optional<Decimal> total = sum->add(*figure);
    if (!total) throw platform::Exception(QStringLiteral("The orders' totals exceed exact arithmetic."));
    return total;
}

QString plainText(const std::optional<Decimal>& d) {
    return d ? QString::fromStdString(d->toPlainString()) : QString();
}

}  // namespace

// The texts are built once, on the first call, and found by the address of the job. The argument
// must therefore be an element of jobTable() itself: for a copy with equal fields at() throws
// std::out_of_range.
QString ordersBehindStatement(const statistics::JobSpec& job, Dialect dialect) {
    static const auto texts = [] {
        std::map<std::pair<const statistics::JobSpec*, Dialect>, QString> all;
        for (const statistics::JobSpec& j : statistics::jobTable()) {
            for (Dialect d : {Dialect::TSql, Dialect::Sqlite}) all[{&j, d}] = buildStatement(j, d);
        }
        return all;
    }();
    return texts.at({&job, dialect});
}

OrdersBehind readOrdersBehind(platform::Query& query, const FigureSource& source) {
    OrdersBehind result;
    result.source = source;
    query.setSql(ordersBehindStatement(*source.job, query.dialect()));
    statistics::bindCountedOrdersOfPeriod(query, *source.job, source.year, source.period);
    // Set after the period's own parameters, so that this day is the value DateTo ends up with; 31
    // March 2005 is bound as "20050331".
    if (source.lastDay)
        query.setParameter(QStringLiteral("DateTo"), source.lastDay->toString(QStringLiteral("yyyyMMdd")));
    query.setParameter(QStringLiteral("Salesperson"), source.salesperson);
    query.open();
    std::optional<Decimal> amount;
    for (query.first(); !query.atEnd(); query.next()) {
        OrderLine line{query.fieldAsString(QStringLiteral("TC001")),
                       query.fieldAsString(QStringLiteral("TC002")),
                       query.fieldAsString(QStringLiteral("TC003")),
                       query.fieldAsString(QStringLiteral("TC006")),
                       decimalOf(query.fieldValue(QStringLiteral("QUANTITY"))),
                       decimalOf(query.fieldValue(QStringLiteral("AMOUNT")))};
        // The sums are taken before the line is moved into the list, as its figures may not be
        // read afterwards.
        result.quantity = plus(result.quantity, line.quantity);
        amount = plus(amount, line.amount);
        result.orders.push_back(std::move(line));
    }
    query.close();
    // Rounded once, after summing, as the job rounds its figure.
    if (amount) {
        // Three amounts of 0.004 sum to 0.012 and give 0.01; rounding each order first would give
        // 0.00.
        result.amount = amount->round(2);
        if (!result.amount)
            throw platform::Exception(QStringLiteral("The orders' totals exceed exact arithmetic."));
    }
    return result;
}

QString sourcePeriodText(const FigureSource& source) {
    switch (source.job->period) {
        case calendar::PeriodKind::Week:
            return tr("%1年第%2週").arg(source.year).arg(source.period);
        case calendar::PeriodKind::Month:
            return tr("%1年%2月").arg(source.year).arg(source.period);
        case calendar::PeriodKind::Year:
            break;
    }
    return tr("%1年").arg(source.year);
}

QString jobMeaning(const statistics::JobSpec& job) {
    // The order set makes a difference to the amount texts only: a quantity job reads the same
    // whichever orders it counts.
    const bool quantity = job.measure == statistics::Measure::Quantity;
    const bool second = job.orders == statistics::OrderSet::Second;
    switch (job.period) {
        case calendar::PeriodKind::Week:
            return quantity ? tr("每週銷售數量") : second ? tr("每週銷售金額（單別 2221、222U）") : tr("每週銷售金額");
        case calendar::PeriodKind::Month:
            return quantity ? tr("每月銷售數量") : second ? tr("每月銷售金額（單別 2221、222U）") : tr("每月銷售金額");
        case calendar::PeriodKind::Year:
            break;
    }
    return quantity ? tr("全年銷售數量") : second ? tr("全年銷售金額（單別 2221、222U）") : tr("全年銷售金額");
}

QString ordersTitle(const OrdersBehind& orders) {
    const FigureSource& source = orders.source;
    QString period = sourcePeriodText(source);
    if (source.lastDay)
        period += tr("（至%1/%2）").arg(source.lastDay->month()).arg(source.lastDay->day());
    // The three texts go in with one arg() call, so a "%2" within a salesperson's name stays as it
    // is.
    return tr("訂單明細　%1　%2　%3")
        .arg(salespersonLabel(source.salesperson, source.salespersonName), period, jobMeaning(*source.job));
}

// "20260231" has eight digits but is no day of the calendar, so it comes back unchanged, as does a
// text of another length.
QString orderDateText(const QString& date) {
    const QDate day = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
    return date.size() == 8 && day.isValid() ? day.toString(QStringLiteral("yyyy/MM/dd")) : date;
}

QStringList orderHeaders() {
    return {tr("單別"), tr("單號"), tr("日期"), tr("業務代號"), tr("數量"), tr("金額")};
}

QStringList orderCells(const OrderLine& line) {
    return {platform::visibleText(line.type),
            platform::visibleText(line.number),
            platform::visibleText(line.date),
            platform::visibleText(line.salesperson),
            plainText(line.quantity),
            plainText(line.amount)};
}

QStringList orderTotals(const OrdersBehind& orders) {
    return {QString::fromUtf8(kTotalsLabel),
            tr("%n 筆", nullptr, static_cast<int>(orders.orders.size())),
            QString(),
            QString(),
            plainText(orders.quantity),
            plainText(orders.amount)};
}

ExportTable ordersExport(const OrdersBehind& orders) {
    ExportTable table;
    table.sheetName = QStringLiteral("%1 %2 %3")
                          .arg(orders.source.salesperson, QLatin1String(orders.source.job->code),
                               sourcePeriodText(orders.source));
    table.titleLines << ordersTitle(orders);
    table.headers = orderHeaders();
    for (const OrderLine& line : orders.orders) table.rows.push_back(orderCells(line));
    table.totals = orderTotals(orders);
    // An order's amount is exact, with up to 6 places.
    int amountPlaces = 2;
    // Starts from 2 places and only grows: amounts with scales 2, 4 and 7 give 6.
    for (const OrderLine& line : orders.orders) {
        if (line.amount) amountPlaces = std::max(amountPlaces, std::min(line.amount->scale(), 6));
    }
    // One entry per column in the order of orderHeaders(); the four text columns get -1.
    table.decimals = {-1, -1, -1, -1, quantityPlaces(orders), amountPlaces};
    return table;
}

// Orders without a quantity are passed over and an empty list gives 0; places of 0, 1 and 4 give
// 3.
int quantityPlaces(const OrdersBehind& orders) {
    int places = 0;
    for (const OrderLine& line : orders.orders) {
        if (line.quantity) places = std::max(places, std::min(line.quantity->places(), 3));
    }
    return places;
}

// The places come from the caller, so that all rows can share those quantityPlaces() finds over
// the whole list. Unlike orderCells(), this limits the amount to 2 places.
QStringList orderShownCells(const OrderLine& line, int quantityPlaces) {
    return {platform::visibleText(line.type),
            platform::visibleText(line.number),
            platform::visibleText(orderDateText(line.date)),
            platform::visibleText(line.salesperson),
            line.quantity ? platform::groupedNumber(*line.quantity, quantityPlaces) : QString(),
            line.amount ? platform::groupedNumber(*line.amount, 2) : QString()};
}

}  // namespace report
