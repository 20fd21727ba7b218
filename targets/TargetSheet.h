#pragma once

// The layout of a target file, the template the program writes and the import reads, and the
// checks every cell of an import passes.
//
// One sheet, "銷售目標", the header row first and one row per salesperson below it:
//   年度 | 業務員代號 | 業務員名稱 | 數量一月 ... 數量十二月 | 數量年目標 | 金額一月 ... 金額十二月 | 金額年目標
// The year (calendar year, as --year takes it) on every row; the code as the summary lists it; the
// name only for the reader's eye (the import does not read it); a quantity with at most 3 places,
// an amount with at most 2; an empty cell is no target. The CSV file is the same table: the header
// row, then the rows, UTF-8 (the program writes a byte-order mark; one is not needed).
//
// The import finds the columns by their headers, in any order: a month's header is the measure
// and the month in Chinese numerals or in digits ("數量三月", "數量3月"); unknown headers and
// months outside 1 to 12 are faults. Empty rows are passed over.

#include "targets/TargetFile.h"
#include "targets/YearTargets.h"

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

namespace targets {

inline constexpr const char* kSheetName = "銷售目標";
inline constexpr const char* kYearHeader = "年度";
inline constexpr const char* kCodeHeader = "業務員代號";
inline constexpr const char* kNameHeader = "業務員名稱";

// The places a measure's targets may have: quantities as the summary shows them (3), amounts 2.
int measurePlaces(TargetMeasure measure);
// "數量" or "金額".
QString measureWord(TargetMeasure measure);
// A month's header, "數量三月", and the annual's, "數量年目標".
QString monthHeader(TargetMeasure measure, int month);
QString annualHeader(TargetMeasure measure);
// The whole header row, in the template's order.
QStringList templateHeaders();

// The most significant digits a target may have: the embedded engine's number column and an
// Excel number keep 15 exactly.
inline constexpr int kMaxTargetDigits = 15;

// What an import read from a file: the year and each listed salesperson's targets, as the file
// gives them; a measure whose cells were all empty has neither months nor an annual target. The
// annual target of a measure given by its months alone is their sum, exactly. Where the file breaks
// a rule, the faults, each naming the sheet, row and column ("Sheet 銷售目標, row 5, column 數量三月:
// ..."), in the order of the cells.
struct TargetFileContent {
    YearTargets targets;
    // Where each salesperson's code stands, as the faults name a cell: "Sheet 銷售目標, row 5,
    // column 業務員代號".
    std::map<QString, QString> codeCells;
    QStringList faults;
};

// Reads the cells of a target file, checking each: a year from 1 to 9999 and the same on every
// row, a code on every row that holds anything and on no two rows, numbers that are not negative
// and have no more than their measure's places, a known header over every cell.
TargetFileContent readTargetSheet(const Sheet& sheet);

// Adds a fault for every salesperson of the content that is not in `known` (codes trimmed of
// characters of code 32 or below).
void checkSalespeople(TargetFileContent& content, const std::set<QString>& known);

}  // namespace targets
