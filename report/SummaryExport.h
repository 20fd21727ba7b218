#pragma once

// Writing the sales summary and the other tables to files for people who work on in Excel.

#include "report/Summary.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace report {

// A text as an XLSX cell holds it: as every face shows it (platform::visibleText(), so that no NUL
// cuts it short and no character XML forbids reaches the sheet), and Excel takes at most 32,767
// characters in a cell, so a longer one (a pasted name, say) is cut there with a visible mark; the
// CSV keeps the whole text.
inline constexpr qsizetype kXlsxMaxCellChars = 32767;
inline const QString kXlsxCutMark = QStringLiteral("…[cut]");
QString xlsxCellText(const QString& text);

// What the XLSX writer makes of a figure, a plain decimal with ".": a number with `decimals` places
// shown, or nothing when the cell must stay text. Excel holds numbers as IEEE doubles and shows at
// most 15 significant digits, so only a decimal of at most 15 significant digits reads back
// exactly as shown; a longer one is written as text, which loses nothing.
struct XlsxNumber {
    double value;
    int decimals;
};
std::optional<XlsxNumber> xlsxNumberFor(const QString& plain);

// A table as people who work on in Excel read it, the one form of every file the program writes
// (the summary, the trend, the orders behind a figure).
//
// CSV for Excel and any other reader:
// - UTF-8 with a byte-order mark: without it Excel reads the file in the ANSI code page and the
//   Chinese headers and names come out garbled;
// - the title lines, one field each, then the header row, the rows and the totals row;
// - fields quoted as RFC 4180 asks (a comma, a quote or a line break inside a field), quotes
//   doubled; lines end in CRLF;
// - figures as plain decimals with "." as separator, whatever the user's locale: a file written on
//   one machine must read the same on another, and a "," separator would clash with the field
//   separator;
// - every text as the faces show it: a control, invisible or bidirectional character in a name or
//   a code written as its mark, "\u{001B}" (platform::visibleText());
// - every other text that a spreadsheet would take for a formula defused with an apostrophe.
//
// XLSX through libxlsxwriter, one sheet named `sheetName` (cleaned by safeSheetName()):
// - the title lines first, in bold; then the header row, in bold and frozen with the rows above
//   it so that it stays in view while scrolling;
// - texts as text, so a code like "007" keeps its zeros, each as xlsxCellText() writes it;
// - figures as numbers in one format per column with thousands separators and the column's
//   places; a figure of more than 15 significant digits stays text (see xlsxNumberFor());
// - the totals row last, in bold; columns wide enough for their longest text.
//
// Both writers put the file in place only when it is complete: they write a temporary file in the
// target's folder and rename it over the target, so a failure never leaves a half-written file
// under the name the user chose, nor destroys an older file of that name. Failures throw
// platform::Exception with a message naming the file.
struct ExportTable {
    QString sheetName;
    QStringList titleLines;  // above the header row, one cell each
    bool csvStartsWithHeaders = false;  // the CSV leaves the title lines out
    QStringList headers;
    std::vector<QStringList> rows;
    QStringList totals;         // none when empty
    std::vector<int> decimals;  // per column: the places an XLSX figure shows; -1 for a text column
};
QByteArray tableCsv(const ExportTable& table);
QByteArray tableXlsx(const ExportTable& table);
// The file by its name's ending: .xlsx, else CSV.
void writeTable(const ExportTable& table, const QString& path);
void writeTableXlsx(const ExportTable& table, const QString& path);

// The summary as a table for the table writers: the title line (company, period, the week's
// days), the header row, one row per salesperson, the totals row; codes and names as text,
// figures as plain decimals with "." in their column's places (figurePlaces()).
ExportTable summaryExport(const Summary& summary);
// How the summary's CSV begins: with its title line, as the trend's does, so that the file says
// what it holds; or with the header row, a plain table for scripts.
enum class CsvStart { Title, Headers };
// The summary's files, as tableCsv() and tableXlsx() write its table.
QByteArray summaryCsv(const Summary& summary, CsvStart start = CsvStart::Title);
QByteArray summaryXlsx(const Summary& summary);
void writeSummaryCsv(const Summary& summary, const QString& path);
void writeSummaryXlsx(const Summary& summary, const QString& path);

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
