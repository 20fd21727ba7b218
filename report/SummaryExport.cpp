#include "report/SummaryExport.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "base/WholeFile.h"

#include <xlsxwriter.h>
#include <dlfcn.h>

#include <locale.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <span>

namespace report {
namespace {

// libxlsxwriter, loaded when the first workbook is written: with the compression and crypto
// libraries it brings, it would slow the start of every command that writes none.
#define SALESSTATS_XLSX_FUNCTIONS(X)                                                                  \
    X(workbook_new) X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close)                \
    X(format_set_align) X(format_set_bold) X(format_set_bottom) X(format_set_num_format)              \
    X(worksheet_fit_to_pages) X(worksheet_freeze_panes) X(worksheet_repeat_rows)                      \
    X(worksheet_set_column) X(worksheet_set_footer) X(worksheet_set_landscape) X(worksheet_set_paper) \
    X(worksheet_write_number) X(worksheet_write_string) X(lxw_strerror)

struct Xlsx {
#define SALESSTATS_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    SALESSTATS_XLSX_FUNCTIONS(SALESSTATS_XLSX_POINTER)
#undef SALESSTATS_XLSX_POINTER
};

// The library's functions; fails with platform::Exception when it cannot be loaded.
const Xlsx& xlsx() {
    static Xlsx functions;
    static QString problem;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            problem = QStringLiteral("libxlsxwriter cannot be loaded: ") + QString::fromLocal8Bit(::dlerror());
            return;
        }
#define SALESSTATS_XLSX_LOOKUP(name)                                                     \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));       \
    if (!functions.name) {                                                               \
        problem = QStringLiteral("libxlsxwriter has no %1").arg(QLatin1String(#name));   \
        return;                                                                          \
    }
        SALESSTATS_XLSX_FUNCTIONS(SALESSTATS_XLSX_LOOKUP)
#undef SALESSTATS_XLSX_LOOKUP
    });
    if (!problem.isEmpty()) throw platform::Exception(QStringLiteral("No workbook can be written: ") + problem);
    return functions;
}


QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A plain decimal, digits with at most one "." and an optional sign ("-3622238.5"), without a "+";
// nothing for any other text.
std::optional<QString> plainDecimal(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    int digits = 0;
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
            plain += c;
        } else if (i == 0 && (c == u'-' || c == u'+')) {
            if (c == u'-') plain += c;
        } else if (c == u'.' && !point) {
            point = true;
            plain += c;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return plain;
}

// The field as RFC 4180 wants it, as the file shows it (platform::visibleText()): quoted when it
// holds a separator, a quote or a line break.
void appendCsvField(QByteArray& out, const QString& field) {
    const QByteArray utf8 = platform::visibleText(field).toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') && !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A text as the file shows it (platform::visibleText(): a tab or a carriage return in front is a
// mark by then); one a spreadsheet would take for a formula (it begins with "=", "+", "-" or "@")
// gets an apostrophe in front, as OWASP advises against CSV injection: the spreadsheet shows it as
// text and runs nothing. A figure is a number and stays as it is.
QString defusedText(const QString& raw) {
    const QString text = platform::visibleText(raw);
    static const QString starters = QStringLiteral("=+-@");
    if (!text.isEmpty() && starters.contains(text.front())) return u'\'' + text;
    return text;
}

void appendCsvLine(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        appendCsvField(out, fields[i]);
    }
    out += "\r\n";
}

bool isWide(char32_t u) {
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

// libxlsxwriter formats numbers with snprintf("%.16G"), which follows the C library's numeric
// locale; QCoreApplication sets that from the environment, so under a locale with a decimal comma
// the sheet would hold "3622238,5" and Excel would call the file corrupt. The "C" locale is set
// for this thread only while the workbook is written.
class CNumericLocale {
  public:
    CNumericLocale() : c_(newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumericLocale() {
        if (c_) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    locale_t c_;
    locale_t previous_ = nullptr;
};

// Closes the workbook if writing stops early; the file it leaves is in a private folder.
struct WorkbookCloser {
    lxw_workbook* workbook;
    ~WorkbookCloser() {
        if (workbook) xlsx().workbook_close(workbook);
    }
};

class XlsxWriter {
  public:
    XlsxWriter(lxw_workbook* workbook, const QString& path) : workbook_(workbook), path_(path) {
        header_ = xlsx().workbook_add_format(workbook_);
        xlsx().format_set_bold(header_);
        xlsx().format_set_bottom(header_, LXW_BORDER_THIN);
        xlsx().format_set_align(header_, LXW_ALIGN_CENTER);
        title_ = xlsx().workbook_add_format(workbook_);
        xlsx().format_set_bold(title_);
        textFigure_ = xlsx().workbook_add_format(workbook_);
        xlsx().format_set_align(textFigure_, LXW_ALIGN_RIGHT);
    }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw platform::Exception(QStringLiteral("Cannot write %1: %2")
                                          .arg(shown(path_), QString::fromUtf8(xlsx().lxw_strerror(error))));
    }

    void writeText(lxw_worksheet* sheet, int row, int column, const QString& text, lxw_format* format) const {
        if (text.isEmpty() && !format) return;
        check(xlsx().worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                     xlsxCellText(text).toUtf8().constData(), format));
    }

    // A figure, a plain decimal with ".", as a number in its column's format; one that Excel
    // cannot hold exactly, or a text that is no number, stays text as `shown`.
    void writeFigure(lxw_worksheet* sheet, int row, int column, const QString& plain, const QString& shown,
                     int decimals, bool bold) {
        if (plain.isEmpty()) return;
        const std::optional<XlsxNumber> number = xlsxNumberFor(plain);
        if (!number) {
            writeText(sheet, row, column, shown, textFigure_);
            return;
        }
        check(xlsx().worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                     number->value, numberFormat(decimals, bold)));
    }

    // One format per number of decimals, with thousands separators: "#,##0", "#,##0.00", ...
    lxw_format* numberFormat(int decimals, bool bold) {
        lxw_format*& format = numberFormats_[{decimals, bold}];
        if (!format) {
            format = xlsx().workbook_add_format(workbook_);
            const QByteArray code =
                decimals == 0 ? QByteArray("#,##0") : "#,##0." + QByteArray(decimals, '0');
            xlsx().format_set_num_format(format, code.constData());
            if (bold) xlsx().format_set_bold(format);
        }
        return format;
    }

    lxw_format* header_;
    lxw_format* title_;
    lxw_format* textFigure_;

  private:
    lxw_workbook* workbook_;
    QString path_;
    std::map<std::pair<int, bool>, lxw_format*> numberFormats_;
};

// What every sheet ends with: the rows above and including `headerRow` stay in view while the
// rows scroll; printed A4 landscape, one page wide, the header row on every page, page numbers
// below; each column as wide as its widest text, with two units of margin, within Excel's 255.
void finishSheet(XlsxWriter& writer, lxw_worksheet* sheet, int headerRow, std::span<const int> widths) {
    xlsx().worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(headerRow + 1), 0);
    xlsx().worksheet_set_paper(sheet, 9);
    xlsx().worksheet_set_landscape(sheet);
    xlsx().worksheet_fit_to_pages(sheet, 1, 0);
    writer.check(
        xlsx().worksheet_repeat_rows(sheet, static_cast<lxw_row_t>(headerRow), static_cast<lxw_row_t>(headerRow)));
    writer.check(xlsx().worksheet_set_footer(sheet, "&C&P / &N"));
    for (size_t c = 0; c < widths.size(); ++c) {
        const double width = std::clamp(widths[c] + 2, 6, 255);
        writer.check(xlsx().worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                                          nullptr));
    }
}

// A plain table: the header row, the rows, the totals row; figures in their columns' formats.
void writeTableWorkbook(const ExportTable& table, const QString& workbookPath, const QString& path) {
    const CNumericLocale cLocale;
    WorkbookCloser closer{xlsx().workbook_new(QFile::encodeName(workbookPath).constData())};
    if (!closer.workbook) throw platform::Exception(QStringLiteral("Cannot write %1").arg(shown(path)));
    XlsxWriter writer(closer.workbook, path);
    QString name = safeSheetName(table.sheetName);
    if (name.isEmpty()) name = QStringLiteral("Sheet1");
    lxw_worksheet* sheet = xlsx().workbook_add_worksheet(closer.workbook, name.toUtf8().constData());
    if (!sheet)
        throw platform::Exception(
            QStringLiteral("Cannot write %1: \"%2\" cannot name a worksheet").arg(shown(path), name));
    const int columns = static_cast<int>(table.headers.size());
    std::vector<int> widths(static_cast<size_t>(columns));
    const auto places = [&](int c) {
        return c < static_cast<int>(table.decimals.size()) ? table.decimals[c] : -1;
    };
    int row = 0;
    // Title lines run across the columns; they do not widen the first.
    for (const QString& line : table.titleLines) writer.writeText(sheet, row++, 0, line, writer.title_);
    const int headerRow = row;
    for (int c = 0; c < columns; ++c) {
        writer.writeText(sheet, headerRow, c, table.headers[c], writer.header_);
        widths[c] = displayWidth(table.headers[c]) + 1;
    }
    row = headerRow + 1;
    const auto writeRow = [&](const QStringList& cells, bool total) {
        for (int c = 0; c < columns; ++c) {
            // As the cell shows it, so that the column is as wide as what it shows.
            const QString text = platform::visibleText(cellText(cells, c));
            // A figure Excel cannot hold exactly stays text, in the user's form of a number.
            if (places(c) >= 0)
                writer.writeFigure(sheet, row, c, text,
                                   plainDecimal(text) ? platform::localizedNumber(text.toStdString()) : text,
                                   places(c), total);
            else
                writer.writeText(sheet, row, c, text, total && !text.isEmpty() ? writer.header_ : nullptr);
            widths[c] = std::max(widths[c], displayWidth(text) + (total ? 1 : 0));
        }
        ++row;
    };
    for (const QStringList& cells : table.rows) writeRow(cells, false);
    if (!table.totals.isEmpty()) writeRow(table.totals, true);
    finishSheet(writer, sheet, headerRow, widths);
    lxw_workbook* workbook = closer.workbook;
    closer.workbook = nullptr;
    writer.check(xlsx().workbook_close(workbook));
}

// Writes a workbook in a private folder and reads its bytes back.
QByteArray workbookBytes(const std::function<void(const QString& path)>& write) {
    QTemporaryDir work;
    if (!work.isValid())
        throw platform::Exception(QStringLiteral("Cannot write the workbook: no temporary folder: ") +
                                  work.errorString());
    const QString path = work.filePath(QStringLiteral("table.xlsx"));
    write(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("Cannot read the workbook back: ") + file.errorString());
    return file.readAll();
}

}  // namespace

std::vector<int> figurePlaces(const Summary& summary) {
    std::vector<int> decimals(kFigureColumns);
    for (const FigureColumn& column : figureColumns()) {
        int& places = decimals[column.index];
        if (!isTargetColumn(column) && column.job->measure == statistics::Measure::Amount) {
            places = 2;
            continue;
        }
        for (const SummaryRow& row : summary.rows) {
            if (const auto number = xlsxNumberFor(row.figure(column).plainText()))
                places = std::max(places, std::min(number->decimals, 3));
        }
    }
    return decimals;
}

QStringList groupedCells(const SummaryRow& row, const std::vector<int>& places) {
    QStringList cells = shownCells(row);
    for (const FigureColumn& column : figureColumns()) {
        if (const auto& exact = row.figure(column).exact())
            cells[2 + static_cast<qsizetype>(column.index)] = platform::groupedNumber(*exact, places[column.index]);
    }
    return cells;
}

QStringList groupedTotals(const Summary& summary, const std::vector<int>& places) {
    QStringList cells = shownTotals(summary);
    const auto sums = columnTotals(summary);
    for (const FigureColumn& column : figureColumns()) {
        if (const auto& sum = sums[column.index])
            cells[2 + static_cast<qsizetype>(column.index)] = platform::groupedNumber(*sum, places[column.index]);
    }
    return cells;
}

int displayWidth(const QString& text) {
    int width = 0;
    for (char32_t u : text.toUcs4()) width += isWide(u) ? 2 : 1;
    return width;
}

std::optional<XlsxNumber> xlsxNumberFor(const QString& plainText) {
    const std::optional<QString> plain = plainDecimal(plainText);
    if (!plain) return std::nullopt;
    const qsizetype point = plain->indexOf(u'.');
    const int decimals = point < 0 ? 0 : static_cast<int>(plain->size() - point - 1);
    // Significant digits: from the first non-zero digit to the last one.
    qsizetype significant = 0, pendingZeros = 0;
    for (QChar c : *plain) {
        if (c == u'0') {
            if (significant > 0) ++pendingZeros;
        } else if (c >= u'1' && c <= u'9') {
            significant += pendingZeros + 1;
            pendingZeros = 0;
        }
    }
    // Excel shows at most 30 decimals and holds no number beyond 9.99999999999999E+307.
    if (significant > 15 || decimals > 30) return std::nullopt;
    bool ok = false;
    double value = plain->toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 9.99999999999999e307) return std::nullopt;
    if (value == 0) value = 0;  // no "-0" in the sheet
    return XlsxNumber{value, decimals};
}

QString xlsxCellText(const QString& raw) {
    const QString text = platform::visibleText(raw);
    if (text.size() <= kXlsxMaxCellChars) return text;
    // Cut at the limit, less the mark; never between the two halves of a character.
    qsizetype keep = kXlsxMaxCellChars - kXlsxCutMark.size();
    if (text[keep - 1].isHighSurrogate()) --keep;
    return text.left(keep) + kXlsxCutMark;
}

namespace {

// The summary's table; the places of its figures only when a workbook will show them (the CSV
// needs to know its figure columns only).
ExportTable summaryTable(const Summary& summary, bool places) {
    ExportTable table;
    table.sheetName = periodName(summary.title);
    table.titleLines = {titleText(summary.title)};
    table.headers = headerTexts();
    table.decimals = {-1, -1};
    if (places) {
        for (const int columnPlaces : figurePlaces(summary)) table.decimals.push_back(columnPlaces);
    } else {
        table.decimals.resize(table.decimals.size() + kFigureColumns, 0);
    }
    table.rows.reserve(summary.rows.size());
    for (const SummaryRow& row : summary.rows) {
        QStringList cells{row.code, row.name};
        for (const StoredFigure& figure : row.figures) cells << figure.plainText();
        table.rows.push_back(std::move(cells));
    }
    table.totals = QStringList{QString::fromUtf8(kTotalsLabel), QString()};
    for (const auto& total : columnTotals(summary))
        table.totals << (total ? QString::fromStdString(total->toPlainString()) : QString());
    return table;
}

}  // namespace

ExportTable summaryExport(const Summary& summary) {
    return summaryTable(summary, true);
}

QByteArray summaryCsv(const Summary& summary, CsvStart start) {
    ExportTable table = summaryTable(summary, false);
    table.csvStartsWithHeaders = start == CsvStart::Headers;
    return tableCsv(table);
}

void writeSummaryCsv(const Summary& summary, const QString& path) {
    platform::writeWholeFile(path, summaryCsv(summary));
}

void writeSummaryXlsx(const Summary& summary, const QString& path) {
    writeTableXlsx(summaryExport(summary), path);
}

QByteArray summaryXlsx(const Summary& summary) {
    return tableXlsx(summaryExport(summary));
}

QByteArray tableCsv(const ExportTable& table) {
    QByteArray out("\xEF\xBB\xBF");
    if (!table.csvStartsWithHeaders)
        for (const QString& line : table.titleLines) appendCsvLine(out, {defusedText(line)});
    appendCsvLine(out, table.headers);
    const auto appendRow = [&](const QStringList& row) {
        QStringList cells;
        for (qsizetype c = 0; c < table.headers.size(); ++c) {
            const QString text = cellText(row, static_cast<int>(c));
            const bool figure = c < static_cast<qsizetype>(table.decimals.size()) && table.decimals[c] >= 0 &&
                                plainDecimal(text);
            cells << (figure ? text : defusedText(text));
        }
        appendCsvLine(out, cells);
    };
    for (const QStringList& row : table.rows) appendRow(row);
    if (!table.totals.isEmpty()) appendRow(table.totals);
    return out;
}

QByteArray tableXlsx(const ExportTable& table) {
    return workbookBytes([&](const QString& path) { writeTableWorkbook(table, path, path); });
}

void writeTableXlsx(const ExportTable& table, const QString& path) {
    // libxlsxwriter writes to a file name of its own.
    platform::writeWholeFileThrough(path,
                                    [&](const QString& workPath) { writeTableWorkbook(table, workPath, path); });
}

void writeTable(const ExportTable& table, const QString& path) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        writeTableXlsx(table, path);
    } else {
        platform::writeWholeFile(path, tableCsv(table));
    }
}

}  // namespace report
