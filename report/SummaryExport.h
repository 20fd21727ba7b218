#pragma once

// Writing the sales summary to files for people who work on in Excel.
//
// Both writers put the file in place only when it is complete: they write a temporary file in the
// target's folder and rename it over the target, so a failure never leaves a half-written file
// under the name the user chose, nor destroys an older file of that name. Failures throw
// platform::Exception with a message naming the file.

#include "report/Summary.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace report {

// CSV for Excel and any other reader:
// - UTF-8 with a byte-order mark: without it Excel reads the file in the ANSI code page and the
//   Chinese headers and names come out garbled;
// - the header row, then one line per salesperson, then the totals row;
// - fields quoted as RFC 4180 asks (a comma, a quote or a line break inside a field), quotes
//   doubled; lines end in CRLF;
// - figures as plain decimals with "." as separator, whatever the user's locale: a file written on
//   one machine must read the same on another, and a "," separator would clash with the field
//   separator. A stored value that is no number is written as text, defused as codes and names are.
QByteArray summaryCsv(const Summary& summary);
// The XLSX file's bytes, as writeSummaryXlsx writes them.
QByteArray summaryXlsx(const Summary& summary);

// A text as an XLSX cell holds it: Excel takes at most 32,767 characters in a cell, so a longer
// one (a pasted name, say) is cut there with a visible mark; the CSV keeps the whole text.
inline constexpr qsizetype kXlsxMaxCellChars = 32767;
inline const QString kXlsxCutMark = QStringLiteral("…[cut]");
QString xlsxCellText(const QString& text);
void writeSummaryCsv(const Summary& summary, const QString& path);

// XLSX through libxlsxwriter, one sheet named periodName():
// - row 1 the title, row 2 the header in bold, frozen so it stays in view while scrolling;
// - codes and names as text, so a code like "007" keeps its zeros;
// - figures as numbers in one format per column with thousands separators: amounts with 2 places,
//   quantities and targets with as many as the column needs, at most 3; a figure of more than 15
//   significant digits stays text (see xlsxNumberFor());
// - the totals row last, in bold;
// - columns wide enough for their longest text.
void writeSummaryXlsx(const Summary& summary, const QString& path);

// What the XLSX writer makes of a figure, a plain decimal with ".": a number with `decimals` places
// shown, or nothing when the cell must stay text. Excel holds numbers as IEEE doubles and shows at
// most 15 significant digits, so only a decimal of at most 15 significant digits reads back
// exactly as shown; a longer one is written as text, which loses nothing.
struct XlsxNumber {
    double value;
    int decimals;
};
std::optional<XlsxNumber> xlsxNumberFor(const QString& plain);

// Any other table written by the same rules (the trend, the orders behind a figure): the header
// row first, then the rows, then the totals row; in the XLSX the header row bold and frozen, the
// totals bold, the sheet named `sheetName` (cleaned by safeSheetName()). Figure
// columns hold plain decimals with "." as separator and are written as numbers; every other cell
// is text, defused in the CSV as the summary's codes and names are.
struct ExportTable {
    QString sheetName;
    QStringList titleLines;  // above the header row, one cell each
    QStringList headers;
    std::vector<QStringList> rows;
    QStringList totals;         // none when empty
    std::vector<int> decimals;  // per column: the places an XLSX figure shows; -1 for a text column
};
QByteArray tableCsv(const ExportTable& table);
QByteArray tableXlsx(const ExportTable& table);
// The file by its name's ending: .xlsx, else CSV.
void writeTable(const ExportTable& table, const QString& path);

// The places each figure column shows (by FigureColumn::index), so that decimal points line up:
// amounts 2, quantities and targets as many as the column needs, at most 3.
std::vector<int> figurePlaces(const Summary& summary);
// A row and the totals row as the printed page and the mail show them: the grid's texts, each
// figure grouped in thousands with its column's `places` (a stored text that is no number as it
// stands).
QStringList groupedCells(const SummaryRow& row, const std::vector<int>& places);
QStringList groupedTotals(const Summary& summary, const std::vector<int>& places);

// The width of a text in Excel's column units: a CJK or full-width character counts two.
int displayWidth(const QString& text);

}  // namespace report
