/*
 * Turns a target file into a flat list of its non-empty cells with their rows and columns, without
 * judging what they say. The name's ending picks the route. The workbook route opens the ZIP
 * container once, goes from workbook.xml through the relationships to the first sheet's part, and
 * loads the shared strings before it walks the cells, which refer to them by index. The CSV route
 * decodes the whole text, then splits it in one pass. Both add cells through addCell, which
 * applies the cell limit, and report trouble by throwing FileFault.
 */
#include "targets/TargetFile.h"

#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <functional>
#include <map>
#include <optional>

namespace targets {
namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

const QString kRelationships = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// An XLSX file's ZIP container, open for reading its parts.
class Workbook {
  public:
    explicit Workbook(const QString& path) : path_(path) {
        zip_ = unzOpen64(QFile::encodeName(path).constData());
        if (!zip_) throw fault(QStringLiteral("it is no XLSX workbook (no ZIP container)"));
        unz_global_info64 info{};
        if (unzGetGlobalInfo64(zip_, &info) != UNZ_OK) throw fault(QStringLiteral("its ZIP directory cannot be read"));
        // The entry count is checked before any part is looked up, because unzLocateFile walks the
        // directory entry by entry.
        if (info.number_entry > static_cast<ZPOS64_T>(kMaxZipEntries))
            throw fault(QStringLiteral("it holds %1 parts; a workbook of targets holds far fewer than %2")
                            .arg(info.number_entry)
                            .arg(kMaxZipEntries));
    }
    ~Workbook() {
        if (zip_) unzClose(zip_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    FileFault fault(const QString& why) const {
        return FileFault(QStringLiteral("%1 cannot be read: %2").arg(shown(path_), why));
    }

    // The bytes of a part, or nothing when the workbook has none of that name. A part larger than
    // kMaxPartBytes, by its directory entry or by what it inflates to, is refused.
    std::optional<QByteArray> part(const QString& name) {
        // The 1 asks for a case-sensitive match. A match also makes the entry the current one,
        // which the info, open and read calls below work on.
        if (unzLocateFile(zip_, name.toUtf8().constData(), 1) != UNZ_OK) return std::nullopt;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw fault(QStringLiteral("its part %1 cannot be read").arg(name));
        if (info.uncompressed_size > static_cast<ZPOS64_T>(kMaxPartBytes)) throw tooLarge(name);
        if (unzOpenCurrentFile(zip_) != UNZ_OK) throw fault(QStringLiteral("its part %1 cannot be opened").arg(name));
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const int n = unzReadCurrentFile(zip_, buffer, sizeof buffer);
            if (n < 0) {
                unzCloseCurrentFile(zip_);
                throw fault(QStringLiteral("its part %1 is damaged").arg(name));
            }
            if (n == 0) break;
            // Tested before the append, so that bytes never grows past the limit: exactly 52428800
            // bytes pass and one more is refused, whatever size the directory entry gave.
            if (bytes.size() + n > kMaxPartBytes) {
                unzCloseCurrentFile(zip_);
                throw tooLarge(name);
            }
            bytes.append(buffer, n);
        }
        // Also checks the part's CRC.
        if (unzCloseCurrentFile(zip_) != UNZ_OK) throw fault(QStringLiteral("its part %1 is damaged").arg(name));
        return bytes;
    }

    QByteArray requiredPart(const QString& name) {
        std::optional<QByteArray> bytes = part(name);
        if (!bytes) throw fault(QStringLiteral("it has no part %1").arg(name));
        return *bytes;
    }

  private:
    FileFault tooLarge(const QString& name) const {
        return fault(QStringLiteral("its part %1 is larger than %2 MB uncompressed").arg(name).arg(kMaxPartBytes / (1024 * 1024)));
    }

    QString path_;
    unzFile zip_ = nullptr;
};

// A part's XML reader that refuses a document type declaration: no part of a workbook has one,
// and its entities are the way a small part grows large in memory.
class PartReader : public QXmlStreamReader {
  public:
    PartReader(const QByteArray& bytes, Workbook& workbook, const QString& name)
        : QXmlStreamReader(bytes), workbook_(workbook), name_(name) {}

    // Moves to the next start tag at any depth and returns false at the end of the document.
    // atEnd() is also true after an error, so hasError() has to tell a malformed part from a
    // finished one.
    bool nextElement() {
        while (!atEnd()) {
            const TokenType token = readNext();
            if (token == DTD) throw workbook_.fault(QStringLiteral("its part %1 declares a document type").arg(name_));
            if (token == StartElement) return true;
        }
        if (hasError()) throw workbook_.fault(QStringLiteral("its part %1 is no XML: %2").arg(name_, errorString()));
        return false;
    }

    // The text of the element just started, its descendants' <t> texts joined, phonetic runs left
    // out: a shared or inline string, plain or rich.
    QString stringItem() {
        QString text;
        // Depth 1 is the element the reader already stands on. The skipping and text-reading calls
        // consume their own end tags, so only other elements change the depth. For an si with two
        // r runs whose t texts are "Ab" and "c", it goes 1, 2, 1, 2, 1, 0 and the text is "Abc".
        int depth = 1;
        while (depth > 0 && !atEnd()) {
            const TokenType token = readNext();
            if (token == DTD) throw workbook_.fault(QStringLiteral("its part %1 declares a document type").arg(name_));
            if (token == StartElement) {
                if (name() == QLatin1String("rPh") || name() == QLatin1String("phoneticPr")) {
                    skipCurrentElement();
                } else if (name() == QLatin1String("t")) {
                    text += readElementText(IncludeChildElements);
                } else {
                    ++depth;
                }
            } else if (token == EndElement) {
                --depth;
            }
        }
        return text;
    }

    void check() const {
        if (hasError()) throw workbook_.fault(QStringLiteral("its part %1 is no XML: %2").arg(name_, errorString()));
    }

  private:
    Workbook& workbook_;
    QString name_;
};

// A part's path from a relationship's target, relative to xl/ or absolute.
QString partPath(const QString& target) {
    // An absolute target starts at the container's root, and ZIP entry names carry no leading
    // slash: "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/')) return target.mid(1);
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

// "B12" as column 2, row 12; nothing for another text.
std::optional<std::pair<int, int>> cellReference(QStringView reference) {
    int column = 0, row = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z'; ++i) {
        // Base 26 without a zero, A being 1: "AB" gives 1, then 1 * 26 + 2 = 28. The limits are a
        // worksheet's last column and last row; checking them at every step also keeps the int
        // from overflowing.
        column = column * 26 + (reference[i].unicode() - u'A' + 1);
        if (column > 16384) return std::nullopt;
    }
    if (i == 0 || i == reference.size()) return std::nullopt;
    for (; i < reference.size(); ++i) {
        if (reference[i] < u'0' || reference[i] > u'9') return std::nullopt;
        row = row * 10 + (reference[i].unicode() - u'0');
        if (row > 1048576) return std::nullopt;
    }
    if (row == 0) return std::nullopt;
    return std::pair{column, row};
}

void addCell(Sheet& sheet, SheetCell cell, const std::function<FileFault()>& tooMany) {
    // Empty cells are dropped before the count, so only cells with text use up the limit. The
    // 200000th is still taken and the next one throws.
    if (cell.text.isEmpty()) return;
    if (static_cast<int>(sheet.cells.size()) >= kMaxCells) throw tooMany();
    sheet.cells.push_back(std::move(cell));
}

}  // namespace

QString columnLetters(int column) {
    QString letters;
    // For 28, 27 % 26 = 1 gives "B", then 27 / 26 = 1 gives "A" in front of it. Zero or less gives
    // an empty text, which cellName in TargetSheet.cpp uses for an unknown column.
    for (; column > 0; column = (column - 1) / 26) letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

Sheet readXlsxSheet(const QString& path) {
    if (QFileInfo(path).size() > kMaxPartBytes)
        throw FileFault(QStringLiteral("%1 is larger than %2 MB").arg(shown(path)).arg(kMaxPartBytes / (1024 * 1024)));
    Workbook workbook(path);

    // The first worksheet, by the workbook's order, and where its part is.
    QString sheetName, relation;
    {
        const QString name = QStringLiteral("xl/workbook.xml");
        PartReader xml(workbook.requiredPart(name), workbook, name);
        while (xml.nextElement()) {
            if (xml.name() == QLatin1String("sheet")) {
                sheetName = xml.attributes().value(QStringLiteral("name")).toString();
                relation = xml.attributes().value(kRelationships, QStringLiteral("id")).toString();
                break;
            }
        }
        xml.check();
    }
    if (relation.isEmpty()) throw workbook.fault(QStringLiteral("it has no worksheet"));
    QString sheetPart;
    {
        const QString name = QStringLiteral("xl/_rels/workbook.xml.rels");
        PartReader xml(workbook.requiredPart(name), workbook, name);
        while (xml.nextElement()) {
            if (xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QStringLiteral("Id")) == relation) {
                sheetPart = partPath(xml.attributes().value(QStringLiteral("Target")).toString());
                break;
            }
        }
        xml.check();
    }
    if (sheetPart.isEmpty()) throw workbook.fault(QStringLiteral("its first worksheet has no part"));

    std::vector<QString> sharedStrings;
    const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    // This part is optional: a workbook without shared strings may leave it out, and a cell that
    // still refers to one fails at the index check below.
    if (const std::optional<QByteArray> shared = workbook.part(sharedName)) {
        PartReader xml(*shared, workbook, sharedName);
        while (xml.nextElement()) {
            // Every item is kept, an empty one too, since cells refer to them by position.
            if (xml.name() == QLatin1String("si")) sharedStrings.push_back(xml.stringItem());
        }
        xml.check();
    }

    Sheet sheet;
    sheet.name = sheetName;
    const auto tooMany = [&] {
        return workbook.fault(QStringLiteral("its sheet %1 holds more than %2 cells").arg(sheetName).arg(kMaxCells));
    };
    PartReader xml(workbook.requiredPart(sheetPart), workbook, sheetPart);
    int row = 0, column = 0;
    while (xml.nextElement()) {
        if (xml.name() == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QStringLiteral("r"));
            bool ok = false;
            const int number = r.toInt(&ok);
            // After row 5, a row without a usable number becomes row 6. The column restarts at 0
            // so that a first cell without a reference lands in column 1.
            row = ok && number > 0 ? number : row + 1;
            column = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c")) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (const auto at = cellReference(attributes.value(QStringLiteral("r")))) {
            // The cell's own reference wins over the counted position and the row element's
            // number, and later cells count on from it: after C7 comes D7.
            column = at->first;
            row = at->second;
        } else {
            ++column;
        }
        const QString type = attributes.value(QStringLiteral("t")).toString();
        SheetCell cell{row, column, QString(), false};
        QString value;
        bool hasValue = false;
        // The cell's children: its value, an inline string, a formula (whose value is its last
        // result, kept in <v>).
        int depth = 1;
        // Each child is read through to its own end tag, so the only end tag met here is the
        // cell's, which ends the loop.
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    value = xml.stringItem();
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        if (!hasValue) continue;
        if (type == QLatin1String("s")) {
            bool ok = false;
            // Shared strings are numbered from 0, so with three of them 0 to 2 are valid; an empty
            // or non-numeric value fails too.
            const qsizetype index = value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= static_cast<qsizetype>(sharedStrings.size()))
                throw workbook.fault(QStringLiteral("cell %1%2 names no shared string").arg(columnLetters(column)).arg(row));
            cell.text = sharedStrings[static_cast<size_t>(index)];
        } else if (type == QLatin1String("b")) {
            cell.text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            cell.text = value.trimmed();
            cell.number = true;
        } else {
            // inlineStr, str (a formula's text), e (an error such as #DIV/0!), d (an ISO date).
            cell.text = value;
        }
        addCell(sheet, std::move(cell), tooMany);
    }
    xml.check();
    return sheet;
}

Sheet readCsvSheet(const QByteArray& bytes, const QString& name) {
    if (bytes.size() > kMaxPartBytes)
        throw FileFault(QStringLiteral("%1 is larger than %2 MB").arg(name).arg(kMaxPartBytes / (1024 * 1024)));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a proxy that converts only when it becomes a QString, so the type must stay
    // spelled out: with auto, hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (decoder.hasError())
        throw FileFault(QStringLiteral("%1 cannot be read: it is not in UTF-8 (save it as \"CSV UTF-8\")").arg(name));
    Sheet sheet;
    sheet.name = name;
    sheet.csv = true;
    const auto tooMany = [&] {
        return FileFault(QStringLiteral("%1 holds more than %2 fields").arg(name).arg(kMaxCells));
    };
    int row = 1, column = 1;
    QString field;
    bool quoted = false;
    // Ends the field at the current position. An empty field is dropped by addCell but still
    // counts as a column, so that in "a,,b" the b stands in column 3.
    const auto endField = [&] {
        // The table writer defuses a text a spreadsheet would take for a formula with an
        // apostrophe in front; read back, the text is the one written.
        if (!quoted && field.size() > 1 && field[0] == u'\'' && QStringLiteral("=+-@").contains(field[1]))
            field.remove(0, 1);
        addCell(sheet, {row, column, field, false}, tooMany);
        field.clear();
        quoted = false;
        ++column;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'"' && field.isEmpty() && !quoted) {
            // A quoted field: up to the quote that is not doubled.
            quoted = true;
            for (++i;; ++i) {
                if (i >= n)
                    throw FileFault(QStringLiteral("%1, row %2, column %3: a quoted field is not closed")
                                        .arg(name)
                                        .arg(row)
                                        .arg(column));
                if (text[i] == u'"') {
                    // A doubled quote stands for one and does not end the field. Line breaks in
                    // here go into the field and leave row alone, so rows count records, not lines
                    // of the file.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
                field += text[i];
            }
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is taken as one line end, or an empty row after each line would shift the row
            // numbers.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endField();
            ++row;
            column = 1;
        } else {
            field += c;
        }
    }
    // A last line without a line end still has an open field; after a line end all three
    // conditions are false.
    if (!field.isEmpty() || quoted || column > 1) endField();
    return sheet;
}

Sheet readTargetFile(const QString& path) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return readXlsxSheet(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFault(QStringLiteral("%1 cannot be read: %2").arg(shown(path), file.errorString()));
    // One byte past the limit is enough for readCsvSheet to see that the file is too large,
    // without loading the rest.
    const QByteArray bytes = file.read(kMaxPartBytes + 1);
    if (file.error() != QFile::NoError)
        throw FileFault(QStringLiteral("%1 cannot be read: %2").arg(shown(path), file.errorString()));
    return readCsvSheet(bytes, QFileInfo(path).fileName());
}

}  // namespace targets
