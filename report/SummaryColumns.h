#pragma once

#include "statistics/Jobs.h"

#include <QStringList>
#include <algorithm>
#include <span>

namespace report {

// The columns of the sales summary, one table for the grid, its export, print and attainment:
// column 0 the salesperson's code, 1 the name, then one figure column for each job that has a
// summary header, in the job table's order, and last the annual target.
inline constexpr int kCodeColumn = 0;
inline constexpr int kNameColumn = 1;
inline constexpr int kFirstFigureColumn = 2;
inline constexpr size_t kFigureColumns =
    static_cast<size_t>(std::ranges::count_if(
        statistics::kJobTable, [](const statistics::JobSpec& job) { return job.summaryHeader; })) +
    1;
inline constexpr int kColumnCount = kFirstFigureColumn + static_cast<int>(kFigureColumns);

inline bool isFigureColumn(int column) {
    return column >= kFirstFigureColumn && column < kColumnCount;
}

// One figure column: the figures a job stores, or the annual targets that sit beside Y101's
// figures under the same job code.
struct FigureColumn {
    int column;                   // in the grid
    size_t index;                 // among the figure columns, from 0
    statistics::RecordKind kind;  // XX000
    const statistics::JobSpec* job;
    const char* header;
};
// The annual target's column: its rows are written by no job, so it has no runs and no stamps.
inline bool isTargetColumn(const FigureColumn& column) {
    return column.kind == statistics::RecordKind::Target;
}

// The figure columns, kFigureColumns of them, in grid order.
std::span<const FigureColumn> figureColumns();
// The figure column shown in grid column `column`, which must be a figure column.
const FigureColumn& figureColumnAt(int column);
// The header texts, column 0 to the last.
const QStringList& headerTexts();

// Binds what the figure columns' lookups of a company and period ask for: :Company, :YearText,
// :Week, :Month and :RocYear (Null for a year text that is no whole number, which has no year
// figures).
void bindPeriodParameters(platform::Query& query, const QString& companyCode, const calendar::Period& period);

// The year's quantity (Y101's figures) and the annual target, which the attainment view compares.
const FigureColumn& yearQuantityColumn();
const FigureColumn& annualTargetColumn();

}  // namespace report
