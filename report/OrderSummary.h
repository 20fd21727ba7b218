#pragma once

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/SummaryColumns.h"
#include "statistics/Jobs.h"
#include "uimodel/GridModel.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace report {

// The most salesperson rows a fill shows: the row count, one more, is 16-bit.
inline constexpr int kMaxSalespersonRows = 65534;

// The salespeople the summary lists: every code in FADMXX, of any company, once per staff name.
QString salespersonListStatement();
// The whole summary in one statement, fixed text for each engine: the salesperson list and, for
// each listed code, every figure column of the chosen periods (Null where it has none). Parameters
// :Company, :YearText, :Week, :Month and :RocYear. The result columns are XX005, MV002 and
// figureResultColumn() of each figure column.
QString summaryStatement(platform::Dialect dialect);
QString figureResultColumn(const FigureColumn& column);

enum class FillResult {
    Filled,  // rows written and the row count set: the window maximises and writes the headers
    NoData,  // no salesperson: the window shows the no-data warning
};

inline constexpr const char* kNoDataText = "查無此資料";

// Fills the summary grid from FADMXX. Shows nothing and steers no window: the caller does what
// the result asks. A failure reaches the caller.
class OrderSummary {
  public:
    // `salespeople` runs the summary statement, which reads the list and every figure at once.
    OrderSummary(platform::GridModel& grid, platform::Query& salespeople)
        : grid_(grid), salespeople_(salespeople) {}

    FillResult fill(const QString& companyCode, const calendar::PeriodBoxes& boxes);
    // Sets the summary statement and its parameters for a company and the period boxes.
    void prepareSummaryQuery(const QString& companyCode, const calendar::PeriodBoxes& boxes);
    void writeGridHeaders();

  private:
    platform::GridModel& grid_;
    platform::Query& salespeople_;
};

}  // namespace report
