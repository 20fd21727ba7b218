#pragma once

#include "statistics/Jobs.h"

#include <QStringList>
#include <vector>

namespace report {

// The columns of the sales summary, one table for the grid, its export, print and attainment:
// column 0 the salesperson's code, 1 the name, then one figure column for each job that has a
// summary header, in the job table's order, and last the annual target.
inline constexpr int kCodeColumn = 0;
inline constexpr int kNameColumn = 1;
inline constexpr int kFirstFigureColumn = 2;
inline constexpr size_t kFigureColumns = 7;
inline constexpr int kColumnCount = kFirstFigureColumn + static_cast<int>(kFigureColumns);

inline bool isFigureColumn(int column) {
    return column >= kFirstFigureColumn && column < kColumnCount;
}

// One figure column: the figures a job stores (record kind "1"), or the annual targets that sit
// beside Y101's figures (record kind "3").
struct FigureColumn {
    int column;
    const char* recordKind;  // XX000
    const statistics::JobSpec* job;
    const char* header;
};
// The annual target's column: its rows are written by no job, so it has no runs and no stamps.
inline bool isTargetColumn(const FigureColumn& column) {
    return qstrcmp(column.recordKind, "1") != 0;
}

// The figure columns, kFigureColumns of them, in grid order.
const std::vector<FigureColumn>& figureColumns();
// The nine header texts, column 0 to 8.
const QStringList& headerTexts();

// The column of the year's quantity (Y101's figures) and of the annual target, which the
// attainment view compares.
int yearQuantityColumn();
int annualTargetColumn();

}  // namespace report
