#include "report/OrdersBehind.h"

#include "base/Exception.h"
#include "report/Summary.h"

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

std::optional<Decimal> decimalOf(const platform::Variant& value) {
    const std::optional<std::string> plain = value.plainNumber();
    if (!plain) return std::nullopt;
    return Decimal::parse(*plain);
}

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
        result.quantity = plus(result.quantity, line.quantity);
        amount = plus(amount, line.amount);
        result.orders.push_back(std::move(line));
    }
    query.close();
    // Rounded once, after summing, as the job rounds its figure.
    if (amount) {
        result.amount = amount->round(2);
        if (!result.amount)
            throw platform::Exception(QStringLiteral("The orders' totals exceed exact arithmetic."));
    }
    return result;
}

QString sourcePeriodText(const FigureSource& source) {
    switch (source.job->period) {
        case calendar::PeriodKind::Week:
            return QStringLiteral("%1年第%2週").arg(source.year).arg(source.period);
        case calendar::PeriodKind::Month:
            return QStringLiteral("%1年%2月").arg(source.year).arg(source.period);
        case calendar::PeriodKind::Year:
            break;
    }
    return QStringLiteral("%1年").arg(source.year);
}

QString ordersTitle(const OrdersBehind& orders) {
    const statistics::JobSpec& job = *orders.source.job;
    const QString measure = job.measure == statistics::Measure::Quantity ? QStringLiteral("數量 (quantity)")
                            : job.orders == statistics::OrderSet::First
                                ? QStringLiteral("金額 (amount)")
                                : QStringLiteral("金額－2221/222U (amount, second order types)");
    return QStringLiteral("訂單明細 (orders) %1　%2　%3 %4")
        .arg(orders.source.salesperson, sourcePeriodText(orders.source), QLatin1String(job.code), measure);
}

QStringList orderHeaders() {
    return {QStringLiteral("單別 (type)"),     QStringLiteral("單號 (number)"),
            QStringLiteral("日期 (date)"),     QStringLiteral("業務代號 (salesperson)"),
            QStringLiteral("數量 (quantity)"), QStringLiteral("金額 (amount)")};
}

QStringList orderCells(const OrderLine& line) {
    return {line.type,
            line.number,
            line.date,
            line.salesperson,
            plainText(line.quantity),
            plainText(line.amount)};
}

QStringList orderTotals(const OrdersBehind& orders) {
    return {QString::fromUtf8(kTotalsLabel),
            QStringLiteral("%1 筆 (orders)").arg(orders.orders.size()),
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
    table.headers = orderHeaders();
    for (const OrderLine& line : orders.orders) table.rows.push_back(orderCells(line));
    table.totals = orderTotals(orders);
    // Quantities with the places they need, at most 3; an order's amount is exact, with up to 6.
    int quantityPlaces = 0, amountPlaces = 2;
    for (const OrderLine& line : orders.orders) {
        if (line.quantity) quantityPlaces = std::max(quantityPlaces, std::min(line.quantity->scale(), 3));
        if (line.amount) amountPlaces = std::max(amountPlaces, std::min(line.amount->scale(), 6));
    }
    table.decimals = {-1, -1, -1, -1, quantityPlaces, amountPlaces};
    return table;
}

}  // namespace report
