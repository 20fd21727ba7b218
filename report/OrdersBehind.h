#pragma once

// The orders behind a figure: the orders that a job's rules count for one salesperson in one
// period, with their totals, the one of the job's measure equal to the figure the job stores.

#include "base/Decimal.h"
#include "db/Database.h"
#include "report/SummaryExport.h"
#include "statistics/Jobs.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace report {

// Which figure: a job's measure for a salesperson in the year `year` and the job's period
// `period` (the week or month; not used for a year job); counted to `lastDay` only, when given,
// for a figure to date.
struct FigureSource {
    const statistics::JobSpec* job = nullptr;
    int year = 0;
    qint32 period = 0;
    QString salesperson;
    QString salespersonName{};  // for the title
    std::optional<QDate> lastDay{};
};

struct OrderLine {
    QString type;    // TC001
    QString number;  // TC002
    QString date;    // TC003
    QString salesperson;
    std::optional<platform::Decimal> quantity;  // TC031
    std::optional<platform::Decimal> amount;    // (TC029 + TC030) x TC009, exact
};

struct OrdersBehind {
    FigureSource source;
    std::vector<OrderLine> orders;              // by date, type and number
    std::optional<platform::Decimal> quantity;  // the exact sum
    std::optional<platform::Decimal> amount;    // the exact sum rounded once to 2 places

    // The total of the job's measure: what the job stores for the salesperson and period.
    const std::optional<platform::Decimal>& figure() const {
        return source.job->measure == statistics::Measure::Quantity ? quantity : amount;
    }
};

// The statement of a job, fixed text for each engine: the job's counted orders of its period
// (parameters as statistics::countedOrdersOfPeriod binds them) for the salesperson :Salesperson.
// Result columns TC001, TC002, TC003, TC006, QUANTITY and AMOUNT.
QString ordersBehindStatement(const statistics::JobSpec& job, platform::Dialect dialect);

// Runs it on `query`: one statement. Fails with platform::Exception.
OrdersBehind readOrdersBehind(platform::Query& query, const FigureSource& source);

// The period a figure covers, as its caption says it: "2005年第10週", "2005年3月", "2005年".
QString sourcePeriodText(const FigureSource& source);
// What a job's figure is, in words: "每週銷售數量", "每月銷售金額（單別 2221、222U）".
QString jobMeaning(const statistics::JobSpec& job);
// The window's title: salesperson's code and name, the period (to its last day when counted to
// date) and what the figure is.
QString ordersTitle(const OrdersBehind& orders);
// An order's date yyyymmdd as a date, "2026/09/15"; any other text as it is.
QString orderDateText(const QString& date);

// The orders as a table for the view and the files: the header row, one row per order (figures
// as plain decimals with "."), the totals row.
QStringList orderHeaders();
QStringList orderCells(const OrderLine& line);
QStringList orderTotals(const OrdersBehind& orders);
ExportTable ordersExport(const OrdersBehind& orders);
// The places a quantity shows in the orders: as many as the most precise needs, at most 3.
int quantityPlaces(const OrdersBehind& orders);
// An order as the window shows it: its date as a date, the quantity with `quantityPlaces`, the
// amount to the cent, both grouped in thousands.
QStringList orderShownCells(const OrderLine& line, int quantityPlaces);

}  // namespace report
