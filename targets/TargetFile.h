#pragma once

// The cells of a target file as they were read, before anything is checked: the first worksheet of
// an XLSX workbook, or a CSV file. What the cells mean is TargetSheet.h's.

#include "base/Exception.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace targets {

// A file that cannot be read as a target file (no workbook, no CSV in UTF-8, too large...) or whose
// cells break a rule: the user's data is at fault, not the database.
class FileFault : public platform::Exception {
  public:
    using platform::Exception::Exception;
};

// One cell that holds something, numbered from 1 as a spreadsheet numbers them. A number is a
// workbook's number cell, its value as the workbook writes it ("1234.5", "1E-3"); everything else
// (a CSV field, a workbook's text) is text.
struct SheetCell {
    int row = 0;
    int column = 0;
    QString text;
    bool number = false;
};

// The cells of one sheet, in the order they were read.
struct Sheet {
    QString name;   // the worksheet's name; for a CSV file, the file's name
    bool csv = false;
    std::vector<SheetCell> cells;
};

// What a file may make us read, whatever its size on disk: a ZIP part is read only while its
// uncompressed bytes stay within kMaxPartBytes (so that a small file that inflates to gigabytes,
// a zip bomb, stops early), a CSV file only up to the same size, and a sheet of more than kMaxCells
// cells that hold something is refused. A workbook of more than kMaxZipEntries parts is no
// workbook this program writes or reads.
inline constexpr qint64 kMaxPartBytes = 50 * 1024 * 1024;
inline constexpr int kMaxCells = 200000;
inline constexpr qint64 kMaxZipEntries = 10000;

// The first worksheet of an XLSX workbook (in the workbook's order), through libminizip for the
// ZIP container and QXmlStreamReader for the parts: shared strings, inline strings, formula
// strings, numbers, booleans. Fails with FileFault naming the file.
Sheet readXlsxSheet(const QString& path);
// A CSV file as RFC 4180 writes it (fields separated by ",", quoted with '"' where they hold a
// separator, a quote or a line break; lines ended by CRLF or LF), UTF-8 with or without a
// byte-order mark. Fails with FileFault.
Sheet readCsvSheet(const QByteArray& bytes, const QString& name);
// The file by its name's ending: .xlsx, else CSV. Fails with FileFault.
Sheet readTargetFile(const QString& path);

// A column's letters as a spreadsheet shows them: 1 "A", 27 "AA".
QString columnLetters(int column);

}  // namespace targets
