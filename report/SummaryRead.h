#pragma once

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/PeriodState.h"
#include "report/Summary.h"

#include <QString>
#include <optional>

namespace report {

// The most salesperson rows a summary holds: the grid's row count, one more, is 16-bit.
inline constexpr int kMaxSalespersonRows = 65534;

// The salespeople the summary lists: every code in FADMXX, of any company, once per staff name.
QString salespersonListStatement();
// The whole summary in one statement, fixed text for each engine: the salesperson list and, for
// each listed code, every figure column of the chosen periods (Null where it has none). Parameters
// :Company, :YearText, :Week, :Month and :RocYear. The result columns are XX005, MV002 and
// figureResultColumn() of each figure column.
QString summaryStatement(platform::Dialect dialect);
QString figureResultColumn(const FigureColumn& column);

// The no-data warning's text: no salesperson has rows in FADMXX.
inline constexpr const char* kNoDataText = "查無此資料";

// What reading a summary found.
struct SummaryReading {
    Summary summary;
    // A year text that is no whole number stops the reading at the first salesperson's first year
    // figure, as the grid's fill stops there: the conversion's message, and that salesperson's
    // code, name and week and month figures in the summary.
    std::optional<QString> stoppedBy;
    // The passes over each column's figure rows of the period (readPeriodState()), where the
    // summary's statement reads them too (the embedded engine); empty otherwise.
    std::vector<FigureRowCounts> figureRowCounts;
};

// Reads the summary of a company and period from FADMXX: one statement. Fails with the database's
// message. An empty summary is the no-data case.
SummaryReading readSummary(platform::Query& query, const QString& companyCode,
                           const calendar::Period& period);

}  // namespace report
