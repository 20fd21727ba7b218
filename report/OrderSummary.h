#pragma once

#include "Database.h"
#include "Dialogs.h"
#include "GridModel.h"

#include <QString>
#include <array>
#include <functional>

// The trimmed salesperson code of the grid row that the report is filling.
extern QString CurSalesCode;

namespace report {

// The most salesperson rows a fill shows: the row count, one more, is 16-bit.
inline constexpr int kMaxSalespersonRows = 65534;

// One figure column of the summary grid.
struct FigureColumn {
    int column;
    const char* recordKind;  // XX000
    const char* jobCode;     // XX001
    enum class Period { Week, Month, RocYear } period;
};
const std::array<FigureColumn, 7>& figureColumns();
// The nine header texts, column 0 to 8.
const std::array<const char*, 9>& headerTexts();

QString salespersonListStatement();
QString figureLookupStatement(const FigureColumn& column);

// What the fill reads from the window and where it writes.
struct SummaryView {
    platform::GridModel& grid;
    std::function<QString()> yearBoxText;
    std::function<qint32()> weekValue;
    std::function<qint32()> monthValue;
    std::function<bool()> firstPageActive;
    std::function<void()> maximize;
};

// The report's queries: the salesperson list and one lookup per figure column.
struct SummaryQueries {
    platform::TADOQuery& salespeople;
    std::array<platform::TADOQuery*, 7> lookups;
};

// Fills the grid; a failure leaves the fill where it happens and reaches the caller.
class OrderSummary {
  public:
    OrderSummary(SummaryView view, SummaryQueries queries, platform::Dialogs& dialogs)
        : view_(std::move(view)), queries_(queries), dialogs_(dialogs) {}

    void fill(const QString& companyCode);
    void prepareSalespersonQuery();
    void openColumnLookup(size_t figure, const QString& companyCode);
    void writeGridHeaders();

  private:
    SummaryView view_;
    SummaryQueries queries_;
    platform::Dialogs& dialogs_;
};

inline constexpr const char* kNoDataText = "查無此資料";

}  // namespace report
