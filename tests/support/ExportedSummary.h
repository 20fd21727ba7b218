#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Reading an exported summary back, for the tests and the export benchmark: the CSV's records and
// the XLSX's sheet, styles and workbook. A reader notes what it finds wrong in `faults` rather
// than failing, so that a test can expect none and a benchmark can refuse to compare.

// RFC 4180 records of a CSV text (after its byte-order mark): every record must end in CRLF, no
// bare CR or LF may stand outside quotes, and a quote may only open a field.
std::vector<QStringList> parseCsv(const QString& text, QStringList* faults);

// An entry of a ZIP archive, through `unzip -p`; empty, with a fault, when it cannot be read.
QByteArray unzipEntry(const QString& archive, const QString& entry, QStringList* faults);

// The reference of a cell, from 0-based row and column as libxlsxwriter counts them ("B3").
QString cellRef(int row, int column);

struct XlsxCell {
    QString type;  // the t attribute: "s" shared string, empty for a number
    int style = 0;
    QString value;
};

struct Xlsx {
    QMap<QString, XlsxCell> cells;
    QStringList sharedStrings;
    QMap<int, double> columnWidths;  // 0-based column
    QString paneState, paneTopLeft, paneYSplit;
    // Page set-up: orientation, the fit to pages wide and tall, the footer, the rows repeated on
    // every printed page (the workbook's print titles).
    QString orientation, fitToWidth, fitToHeight, footer, printTitles;
    int paperSize = 0;
    QStringList sheetNames;
    QList<bool> styleBold;          // per cellXfs entry
    QStringList styleNumberFormat;  // per cellXfs entry

    std::optional<QString> text(int row, int column) const;
    std::optional<QString> number(int row, int column) const;
};

Xlsx readXlsx(const QString& path, QStringList* faults);
