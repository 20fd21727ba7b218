/*
 * Reads an exported CSV text or xlsx workbook back into plain values that can be compared.
 * Problems are appended to the caller's faults list, and reading goes on with what could be read,
 * so a result means little until that list has been looked at. The workbook path runs the external
 * unzip program once for each XML part it needs and streams each part into one Xlsx. The cell
 * lookups then turn a row and column into an "A1" style reference, the key under which the sheet's
 * cells were stored.
 */
#include "support/ExportedSummary.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

// Only a CRLF outside quotes stores a record. Text left after the last CRLF is therefore reported
// and missing from the result, while empty text gives no records and no fault.
std::vector<QStringList> parseCsv(const QString& text, QStringList* faults) {
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"') {
                // Commas and line breaks inside quotes are data, so they skip the separator
                // branches below.
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == u'"') {
                // A doubled quote stands for one: "a""b" in quotes reads as a"b. The extra step
                // keeps the second quote from closing the field.
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"') {
            if (!field.isEmpty()) *faults << QStringLiteral("a quote inside an unquoted field at %1").arg(i);
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // The last field has no comma after it, so it is added here. A blank line thus becomes
            // a record with one empty field.
            fields << field;
            field.clear();
            records.push_back(fields);
            fields.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            *faults << QStringLiteral("a line break that is not CRLF outside quotes at %1").arg(i);
        } else {
            field += c;
        }
    }
    if (quoted) *faults << QStringLiteral("an unterminated quote");
    if (!fields.isEmpty() || !field.isEmpty())
        *faults << QStringLiteral("the last record does not end in CRLF");
    return records;
}

// The -p option sends the entry to standard output, so nothing is extracted to disk. On failure
// the empty result makes a reader that checks hasError report a second fault for the same entry.
QByteArray unzipEntry(const QString& archive, const QString& entry, QStringList* faults) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        *faults << QStringLiteral("unzip -p %1: %2 %3")
                       .arg(entry, unzip.errorString(), QString::fromUtf8(unzip.readAllStandardError()));
        return {};
    }
    return unzip.readAllStandardOutput();
}

QString cellRef(int row, int column) {  // 0-based, as libxlsxwriter counts
    QString letters;
    // Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 25 gives Z;
    // column 26 starts at c = 27, gives A, leaves c = 1 and gives A again: AA.
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// A cell of type "s" holds an index into sharedStrings, not the text itself. Absent cells and
// those of other types give nullopt.
std::optional<QString> Xlsx::text(int row, int column) const {
    const auto it = cells.find(cellRef(row, column));
    if (it == cells.end() || it->type != QStringLiteral("s")) return std::nullopt;
    return sharedStrings.value(it->value.toInt());
}

// The value is returned as the digits stored in the file, with no rounding through a double. A
// cell that exists but has no value gives an empty string, not nullopt.
std::optional<QString> Xlsx::number(int row, int column) const {
    const auto it = cells.find(cellRef(row, column));
    if (it == cells.end() || !(it->type.isEmpty() || it->type == QStringLiteral("n"))) return std::nullopt;
    return it->value;
}

Xlsx readXlsx(const QString& path, QStringList* faults) {
    Xlsx x;
    {
        QXmlStreamReader xml(unzipEntry(path, QStringLiteral("xl/sharedStrings.xml"), faults));
        QString current;
        bool inSi = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == u"t" && inSi) {
                // Text with mixed formatting is split over several t elements in one si, so the
                // pieces are joined.
                current += xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == u"si") {
                inSi = false;
                // Excel writes characters XML cannot carry (a CR would become a LF) as _xHHHH_.
                static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
                QString decoded;
                qsizetype from = 0;
                // One pass over the undecoded text, so decoded characters are never decoded again:
                // _x005F_x000D_ becomes the literal text _x000D_, not a CR. For a_x000D_b, the
                // match ends at 8 and the b is added after the loop.
                for (auto it = escaped.globalMatch(current); it.hasNext();) {
                    const auto m = it.next();
                    decoded += current.mid(from, m.capturedStart() - from) +
                               QChar(m.captured(1).toUShort(nullptr, 16));
                    from = m.capturedEnd();
                }
                x.sharedStrings << decoded + current.mid(from);
            }
        }
        if (xml.hasError()) *faults << xml.errorString();
    }
    {
        QXmlStreamReader xml(unzipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"), faults));
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == u"c") {
                // The reference is kept because the value arrives later, in a v element that does
                // not name its cell.
                ref = a.value(QLatin1String("r")).toString();
                x.cells[ref] = {a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toInt(),
                                QString()};
            } else if (xml.name() == u"v") {
                x.cells[ref].value = xml.readElementText();
            } else if (xml.name() == u"pane") {
                x.paneState = a.value(QLatin1String("state")).toString();
                x.paneTopLeft = a.value(QLatin1String("topLeftCell")).toString();
                x.paneYSplit = a.value(QLatin1String("ySplit")).toString();
            } else if (xml.name() == u"pageSetup") {
                x.orientation = a.value(QLatin1String("orientation")).toString();
                x.fitToWidth = a.value(QLatin1String("fitToWidth")).toString();
                x.fitToHeight = a.value(QLatin1String("fitToHeight")).toString();
                x.paperSize = a.value(QLatin1String("paperSize")).toInt();
            } else if (xml.name() == u"oddFooter") {
                x.footer = xml.readElementText();
            } else if (xml.name() == u"col") {
                // One col element covers an inclusive, 1-based range, while the widths are keyed
                // from 0: min 2 and max 4 fill keys 1, 2 and 3.
                for (int c = a.value(QLatin1String("min")).toInt();
                     c <= a.value(QLatin1String("max")).toInt(); ++c)
                    x.columnWidths[c - 1] = a.value(QLatin1String("width")).toDouble();
            }
        }
        if (xml.hasError()) *faults << xml.errorString();
    }
    {
        QXmlStreamReader xml(unzipEntry(path, QStringLiteral("xl/workbook.xml"), faults));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"sheet")
                x.sheetNames << xml.attributes().value(QLatin1String("name")).toString();
            else if (xml.name() == u"definedName" &&
                     xml.attributes().value(QLatin1String("name")) == u"_xlnm.Print_Titles")
                x.printTitles = xml.readElementText();
        }
    }
    {
        // Number formats by id (the built-in ones Excel knows without a numFmt entry), fonts, and
        // the cell styles that combine them.
        QMap<int, QString> formats{{0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}};
        QList<bool> fontBold;
        QList<std::pair<int, int>> xfs;  // fontId, numFmtId
        QXmlStreamReader xml(unzipEntry(path, QStringLiteral("xl/styles.xml"), faults));
        // The enclosing list matters because xf also occurs in cellStyleXfs and font can occur
        // outside fonts. Counting those would shift the indexes that cells and styles refer to.
        QString section;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && (xml.name() == u"fonts" || xml.name() == u"cellXfs")) section.clear();
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == u"fonts" || xml.name() == u"cellXfs" || xml.name() == u"cellStyleXfs")
                section = xml.name().toString();
            else if (xml.name() == u"numFmt")
                formats[a.value(QLatin1String("numFmtId")).toInt()] =
                    a.value(QLatin1String("formatCode")).toString();
            else if (section == u"fonts" && xml.name() == u"font")
                fontBold << false;
            else if (section == u"fonts" && xml.name() == u"b")
                fontBold.last() = true;
            else if (section == u"cellXfs" && xml.name() == u"xf")
                xfs.push_back(
                    {a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("numFmtId")).toInt()});
        }
        // Styles keep the order of cellXfs, so a cell's s attribute indexes both lists. A font id
        // out of range counts as not bold, and an unknown format id shows as "?".
        for (const auto& [font, format] : xfs) {
            x.styleBold << fontBold.value(font);
            x.styleNumberFormat << formats.value(format, QStringLiteral("?"));
        }
    }
    return x;
}
