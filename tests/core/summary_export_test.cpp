// The summary written as CSV and XLSX, read back and compared cell by cell with the table.

#include "base/Decimal.h"
#include "base/Exception.h"
#include "report/Attainment.h"
#include "report/OrdersBehind.h"
#include "report/SummaryExport.h"
#include "report/SummaryMail.h"
#include "report/Trend.h"
#include "support/ExportedSummary.h"
#include "support/GTestPrinters.h"
#include "support/SummaryOf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <optional>

namespace {

const QStringList kHeaders{"業務代號", "業務名稱", "週數量", "週金額",  "月數量",
                           "月金額",   "年數量",   "年金額", "年目標值"};

// QLocale::setDefault for one scope.
class DefaultLocale {
  public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }

  private:
    QLocale previous_;
};

// The figures as FADMXX holds them.
const std::vector<QStringList> kStoredRows{
    {"007", "王小明", "12", "3622238.5", "40", "", "1234", "98765432.1", "5000"},
    {"A,01", "Smith, \"Bob\"", "", "0.05", "-3", "-12.5", "0", "1234567890123456.78", "0"},
    {"S03", "第一行\r\n第二行", "123456789012345", "1234567890123.45", "100000000000000000000",
     "0.000000000000000000000000000001", "12345678901234.56", "", "1.5"},
    {"0042", "歐陽長名字的業務員", "", "", "", "", "", "", ""},
};

// The period of the sample: 2024, week 12, March.
const calendar::Period kPeriod = calendar::Period::fromBoxes(QStringLiteral("2024"), 12, 3);

report::Summary sampleTable() {
    return summaryOf(kPeriod, kStoredRows);
}

// A summary of one row, the code and name given and the figures as stored.
report::Summary oneRow(const QStringList& row) {
    return summaryOf(kPeriod, {row});
}

// The sample's totals, exact to the last digit whatever their size: 12 + 123456789012345,
// 40 - 3 + 10^20, -12.5 + 10^-30, 98765432.1 + 1234567890123456.78, and so on.
const QStringList kSampleTotals{"合計",
                                "",
                                "123456789012357",
                                "1234571512362",
                                "100000000000000000037",
                                "-12.499999999999999999999999999999",
                                "12345678902468.56",
                                "1234567988888888.88",
                                "5001.5"};

// One number format per figure column, thousands separated, so that decimal points line up:
// amounts with 2 places, quantities and targets with as many as the column's figures need, at
// most 3 (a figure Excel cannot hold exactly stays text and counts for none).
const std::map<int, QString> kColumnFormats{{2, "#,##0"}, {3, "#,##0.00"}, {4, "#,##0"},  {5, "#,##0.00"},
                                            {6, "#,##0"}, {7, "#,##0.00"}, {8, "#,##0.0"}};

// The sample's figures of more than 15 significant digits.
const QStringList kLongFigures{"1234567890123456.78", "12345678901234.56"};

// A stored figure as the grid shows it: the user's decimal separator.
QString localized(const QString& stored) {
    return QString(stored).replace(u'.', QLocale().decimalPoint());
}

// The CSV's records, failing the test on any fault of its form.
std::vector<QStringList> parseCsv(const QString& text) {
    QStringList faults;
    std::vector<QStringList> records = ::parseCsv(text, &faults);
    EXPECT_EQ(faults, QStringList());
    return records;
}

// The workbook, failing the test on any fault of its reading.
Xlsx readXlsx(const QString& path) {
    QStringList faults;
    Xlsx x = ::readXlsx(path, &faults);
    EXPECT_EQ(faults, QStringList());
    return x;
}

// The value Excel shows for a <v> number: the double it reads, to Excel's 15 significant digits.
QString excelShows(const QString& v) {
    const auto d = platform::Decimal::parse(QString::number(v.toDouble(), 'g', 15).toStdString());
    return d ? QString::fromStdString(d->toPlainString()) : QStringLiteral("(unreadable %1)").arg(v);
}

struct LocaleCase {
    const char* label;
    QLocale locale;
} const kLocales[] = {
    {"en_US, decimal point", QLocale(QLocale::English, QLocale::UnitedStates)},
    {"de_DE, decimal comma", QLocale(QLocale::German, QLocale::Germany)},
};

}  // namespace

TEST(SummaryCsv, ReadsBackAsTheTableWithAPointAsDecimalSeparator) {
    for (const LocaleCase& l : kLocales) {
        SCOPED_TRACE(l.label);
        const DefaultLocale scoped(l.locale);
        const report::Summary table = sampleTable();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("summary.csv"));
        report::writeSummaryCsv(table, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes, report::summaryCsv(table));
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "no UTF-8 byte-order mark";

        // The title line naming company and period, then the header row; the totals row last. For
        // scripts, the header row first, so that the file imports as a plain table.
        const std::vector<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
        ASSERT_EQ(records.size(), table.rows.size() + 3);
        EXPECT_EQ(records[0], QStringList{report::titleText(table.title)});
        EXPECT_TRUE(records[0].first().contains(QStringLiteral("2024"))) << records[0].first().toStdString();
        EXPECT_EQ(records[1], kHeaders);
        for (size_t r = 0; r < table.rows.size(); ++r) {
            SCOPED_TRACE(kStoredRows[r][0].toStdString());
            QStringList expected = kStoredRows[r];
            expected[1].replace(QStringLiteral("\r\n"), QStringLiteral("\\u{000D}\\u{000A}"));
            EXPECT_EQ(records[r + 2], expected);
        }
        EXPECT_EQ(records.back(), kSampleTotals);
        const QByteArray plain = report::summaryCsv(table, report::CsvStart::Headers);
        EXPECT_EQ(parseCsv(QString::fromUtf8(plain.mid(3))),
                  std::vector<QStringList>(records.begin() + 1, records.end()));
        // The quoting that needs it, spelled out: a comma and a doubled quote; a line break in a
        // name shows as marks, which need no quotes.
        EXPECT_TRUE(bytes.contains("\"A,01\",\"Smith, \"\"Bob\"\"\",,0.05,"));
        EXPECT_TRUE(bytes.contains(",第一行\\u{000D}\\u{000A}第二行,"));
        EXPECT_TRUE(bytes.contains(",1234567890123456.78,"));
    }
}

TEST(SummaryCsv, QuotesExactlyTheFieldsThatNeedIt) {
    struct Case {
        const char* name;
        const char* field;          // as the CSV must hold it
        const char* read = nullptr;  // as it reads back, where that is not the name
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        // A line break is no part of a name: it shows as its mark, and needs no quotes.
        {"cr\rin", "cr\\u{000D}in", "cr\\u{000D}in"},
        {"lf\nin", "lf\\u{000A}in", "lf\\u{000A}in"},
        {"crlf\r\nin", "crlf\\u{000D}\\u{000A}in", "crlf\\u{000D}\\u{000A}in"},
        {" blanks ", " blanks "},
        {"", ""},
        {"中文", "中文"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const report::Summary table = oneRow({"X1", QString::fromUtf8(c.name), "", "", "", "", "", "", ""});
        const QByteArray csv = report::summaryCsv(table, report::CsvStart::Headers);
        EXPECT_TRUE(csv.contains(QByteArray("\r\nX1,") + c.field + ",,,,,,,\r\n")) << csv.toStdString();
        const std::vector<QStringList> records = parseCsv(QString::fromUtf8(csv.mid(3)));
        ASSERT_EQ(records.size(), 3u);  // the headers, the row, the totals
        EXPECT_EQ(records[1].value(1), QString::fromUtf8(c.read ? c.read : c.name));
    }
}

// A code or a name that a spreadsheet would run as a formula is written as text in the CSV, an
// apostrophe in front (OWASP); figures, negative ones too, stay numbers. The XLSX holds such texts
// as strings, which Excel never runs.
TEST(SummaryCsv, TextsThatLookLikeFormulasAreNotRun) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x.invalid\",\"x\")", "\"'=HYPERLINK(\"\"http://x.invalid\"\",\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        // A tab or a carriage return in front shows as its mark, which no spreadsheet runs.
        {"\tX", "\\u{0009}X"},
        {"\rX", "\\u{000D}X"},
        {"a=b", "a=b"},
        {"王=1", "王=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const report::Summary table =
            oneRow({QString::fromUtf8(c.text), QString::fromUtf8(c.text), "-3.5", "=2", "", "", "", "", ""});
        const QByteArray csv = report::summaryCsv(table);
        const QByteArray field(c.written);
        EXPECT_TRUE(csv.contains("\r\n" + field + ',' + field + ",-3.5,'=2,,,,,\r\n")) << csv.toStdString();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.xlsx"));
        report::writeSummaryXlsx(table, path);
        const Xlsx x = readXlsx(path);
        EXPECT_EQ(x.text(2, 0), report::shownCells(table.rows[0])[0]);
        EXPECT_EQ(x.text(2, 1), report::shownCells(table.rows[0])[1]);
        EXPECT_EQ(x.cells.value(cellRef(2, 0)).type, QStringLiteral("s")) << "not a shared string";
    }
}

// Codes and names as the ERP may hold them, with characters that act rather than show: every
// output shows each such character as its mark and never the character itself, the CSV (which the
// command line's --output - writes to standard output), the workbook's cells and its XML, the
// grid's and the printed page's texts, the mail's text and HTML, the trend's and the orders'
// rows. An ordinary name stays exactly as it is.
TEST(SummaryExport, HiddenCharactersInNamesShowAsTheirMarks) {
    struct Case {
        const char* label;
        QString name;    // as stored, also as the code
        QString hidden;  // what must not come through (a CR beside the name's text, since the CSV's
                         // lines end in CRLF); none for an ordinary name
        QString shown;
    } cases[] = {
        {"ESC", QStringLiteral("\x1b[2J\x1b]0;x王"), QStringLiteral("\x1b"), QStringLiteral("\\u{001B}[2J\\u{001B}]0;x王")},
        {"NUL", QStringView(u"A\0BC", 4).toString(), QString(QChar(0)), QStringLiteral("A\\u{0000}BC")},
        {"bare CR", QStringLiteral("王\r明"), QStringLiteral("\r明"), QStringLiteral("王\\u{000D}明")},
        {"BEL", QStringLiteral("王\a明"), QStringLiteral("\a"), QStringLiteral("王\\u{0007}明")},
        {"C1 NEL", QStringView(u"王\u0085明").toString(), QStringView(u"\u0085").toString(), QStringLiteral("王\\u{0085}明")},
        {"right-to-left override", QStringView(u"admin\u202Egnp.exe").toString(), QStringView(u"\u202E").toString(),
         QStringLiteral("admin\\u{202E}gnp.exe")},
        {"zero-width space", QStringView(u"王\u200B明").toString(), QStringView(u"\u200B").toString(), QStringLiteral("王\\u{200B}明")},
        {"line separator", QStringView(u"王\u2028明").toString(), QStringView(u"\u2028").toString(), QStringLiteral("王\\u{2028}明")},
        {"ordinary name", QStringView(u"歐陽 明　Zoë").toString(), QString(), QStringView(u"歐陽 明　Zoë").toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto absent = [&](const QString& text) { return c.hidden.isEmpty() || !text.contains(c.hidden); };
        const auto absentBytes = [&](const QByteArray& bytes) {
            return c.hidden.isEmpty() || !bytes.contains(c.hidden.toUtf8());
        };
        // A year quantity far behind its target, so that the mail names the salesperson.
        const report::Summary table = oneRow({c.name, c.name, "1", "10", "", "", "1", "10", "1000"});
        ASSERT_EQ(table.rows[0].name, c.name) << "the summary keeps the name as stored";

        const QByteArray csv = report::summaryCsv(table, report::CsvStart::Headers);
        EXPECT_TRUE(absentBytes(csv)) << csv.toStdString();
        const std::vector<QStringList> records = parseCsv(QString::fromUtf8(csv.mid(3)));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].mid(0, 2), (QStringList{c.shown, c.shown}));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.xlsx"));
        report::writeSummaryXlsx(table, path);
        const Xlsx x = readXlsx(path);
        EXPECT_EQ(x.text(2, 0), c.shown);
        EXPECT_EQ(x.text(2, 1), c.shown);
        QStringList faults;
        for (const char* entry : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
            const QByteArray xml = unzipEntry(path, QString::fromLatin1(entry), &faults);
            EXPECT_TRUE(absentBytes(xml)) << entry;
        }
        EXPECT_EQ(faults, QStringList());

        const QStringList grid = report::shownCells(table.rows[0]);
        EXPECT_EQ(grid.mid(0, 2), (QStringList{c.shown, c.shown}));
        const QStringList printed = report::groupedCells(table.rows[0], report::figurePlaces(table));
        EXPECT_EQ(printed.mid(0, 2), (QStringList{c.shown, c.shown}));

        const report::SummaryMailText mail =
            report::summaryMail(table, report::computeAttainment(table, QDate(2024, 7, 1)), std::nullopt);
        EXPECT_TRUE(mail.text.contains(c.shown + u' ' + c.shown)) << mail.text.toStdString();
        EXPECT_TRUE(absent(mail.text));
        EXPECT_TRUE(mail.html.contains(c.shown + u' ' + c.shown)) << mail.html.toStdString();
        EXPECT_TRUE(absent(mail.html));

        report::TrendTable trend;
        const report::TrendRow person{c.name, c.name, {}, std::nullopt};
        EXPECT_EQ(report::trendCells(trend, person).mid(0, 2), (QStringList{c.shown, c.shown}));
        const report::OrderLine order{c.name, c.name, c.name, c.name, std::nullopt, std::nullopt};
        EXPECT_EQ(report::orderShownCells(order, 0).mid(0, 4), (QStringList{c.shown, c.shown, c.shown, c.shown}));
        EXPECT_EQ(report::orderCells(order).mid(0, 4), (QStringList{c.shown, c.shown, c.shown, c.shown}));
    }
}

TEST(SummaryXlsx, ReadsBackAsTheTable) {
    for (const LocaleCase& l : kLocales) {
        SCOPED_TRACE(l.label);
        const DefaultLocale scoped(l.locale);
        const report::Summary table = sampleTable();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("summary.xlsx"));
        report::writeSummaryXlsx(table, path);
        const Xlsx x = readXlsx(path);

        EXPECT_EQ(x.sheetNames, QStringList{QStringLiteral("2024年3月第12週")});
        EXPECT_EQ(x.text(0, 0), report::titleText(table.title));
        for (int c = 0; c < report::kColumnCount; ++c) {
            EXPECT_EQ(x.text(1, c), kHeaders[c]);
            EXPECT_TRUE(x.styleBold.value(x.cells.value(cellRef(1, c)).style))
                << "header " << c << " not bold";
        }
        EXPECT_EQ(x.paneState, QStringLiteral("frozen"));
        EXPECT_EQ(x.paneYSplit, QStringLiteral("2"));
        EXPECT_EQ(x.paneTopLeft, QStringLiteral("A3"));

        int numbers = 0, longFigures = 0;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const int row = static_cast<int>(r) + 2;
            for (int c = 0; c < report::kColumnCount; ++c) {
                const QString shownText = report::shownCells(table.rows[r])[c];
                SCOPED_TRACE(cellRef(row, c).toStdString() + " " + shownText.toStdString());
                if (shownText.isEmpty()) {
                    EXPECT_FALSE(x.cells.contains(cellRef(row, c))) << "a cell for an empty text";
                } else if (!report::isFigureColumn(c)) {
                    EXPECT_EQ(x.text(row, c), shownText);
                } else if (kLongFigures.contains(kStoredRows[r][c])) {
                    // More digits than an Excel number holds: kept as the text shown.
                    EXPECT_EQ(x.text(row, c), shownText);
                    ++longFigures;
                } else {
                    const std::optional<QString> v = x.number(row, c);
                    ASSERT_TRUE(v.has_value()) << "not a number cell";
                    const QString expected = QString::fromStdString(
                        platform::Decimal::parse(kStoredRows[r][c].toStdString())->toPlainString());
                    EXPECT_EQ(excelShows(*v), expected);
                    EXPECT_EQ(x.styleNumberFormat.value(x.cells.value(cellRef(row, c)).style),
                              kColumnFormats.at(c));
                    ++numbers;
                }
            }
        }
        EXPECT_EQ(numbers, 16);
        EXPECT_EQ(longFigures, 2);

        // The totals row ends the table, bold, in its columns' formats; a sum of more than 15
        // significant digits stays text, as a figure does.
        const int totals = static_cast<int>(table.rows.size()) + 2;
        EXPECT_EQ(x.text(totals, 0), QStringLiteral("合計"));
        EXPECT_TRUE(x.styleBold.value(x.cells.value(cellRef(totals, 0)).style));
        for (int c = report::kFirstFigureColumn; c < report::kColumnCount; ++c) {
            SCOPED_TRACE(c);
            const QString sum = kSampleTotals[c];
            if (const auto v = x.number(totals, c)) {
                EXPECT_EQ(excelShows(*v), QString::fromStdString(
                                              platform::Decimal::parse(sum.toStdString())->toPlainString()));
                EXPECT_EQ(x.styleNumberFormat.value(x.cells.value(cellRef(totals, c)).style),
                          kColumnFormats.at(c));
                EXPECT_TRUE(x.styleBold.value(x.cells.value(cellRef(totals, c)).style));
            } else {
                EXPECT_EQ(x.text(totals, c), localized(sum));
            }
        }

        // Printed: A4 landscape, one page wide, the header row on every page, page numbers.
        EXPECT_EQ(x.orientation, QStringLiteral("landscape"));
        EXPECT_EQ(x.paperSize, 9);
        EXPECT_EQ(x.fitToWidth, QString());  // 1, Excel's default, is left out
        EXPECT_EQ(x.fitToHeight, QStringLiteral("0"));
        EXPECT_TRUE(x.printTitles.endsWith(QStringLiteral("$2:$2"))) << x.printTitles.toStdString();
        EXPECT_EQ(x.footer, QStringLiteral("&C&P / &N"));
        // "007" and "0042" are codes: shared strings, never numbers.
        EXPECT_EQ(x.cells.value(QStringLiteral("A3")).type, QStringLiteral("s"));
        EXPECT_EQ(x.cells.value(QStringLiteral("A6")).type, QStringLiteral("s"));

        // Every column at least as wide as its longest text, a Chinese character counting two.
        for (int c = 0; c < report::kColumnCount; ++c) {
            int longest = report::displayWidth(kHeaders[c]);
            for (const report::SummaryRow& row : table.rows)
                longest = std::max(longest, report::displayWidth(report::shownCells(row)[c]));
            EXPECT_GE(x.columnWidths.value(c), longest) << "column " << c;
            EXPECT_LE(x.columnWidths.value(c), longest + 6) << "column " << c;
        }
        EXPECT_GE(x.columnWidths.value(1), 18) << "9 Chinese characters need 18 units";
    }
}

TEST(SummaryXlsx, FiguresBecomeNumbersOnlyWhenExcelHoldsThemExactly) {
    struct Case {
        const char* shown;
        bool number;
        int decimals;
    } cases[] = {
        {"12", true, 0},
        {"3622238.5", true, 1},
        {"-12.5", true, 1},
        {"0.05", true, 2},
        {"12.50", true, 2},                  // the zero was shown, so it is kept
        {"123456789012345", true, 0},        // 15 significant digits
        {"1234567890123.45", true, 2},       // 15
        {"100000000000000000000", true, 0},  // 1: trailing zeros of a whole number hold no digits
        {"0.000000000000000000000000000001", true, 30},
        {"1234567890123456", false, 0},                   // 16
        {"12345678901234.56", false, 0},                  // 16
        {"0.0000000000000000000000000000001", false, 0},  // 31 decimals, beyond Excel's formats
        {"1e5", false, 0},
        {"1,5", false, 0},  // no plain decimal
        {"", false, 0},
        {"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto number = report::xlsxNumberFor(QString::fromUtf8(c.shown));
        ASSERT_EQ(number.has_value(), c.number);
        if (!number) continue;
        EXPECT_EQ(number->decimals, c.decimals);
        EXPECT_EQ(excelShows(QString::number(number->value, 'g', 17)),
                  QString::fromStdString(platform::Decimal::parse(c.shown)->toPlainString()));
    }
}

// A text longer than an Excel cell holds is cut at the limit with a visible mark, and the export
// succeeds; the CSV keeps the whole text.
TEST(SummaryXlsx, ATextBeyondExcelsLimitIsCutWithAMark) {
    const QString longName = QStringLiteral("王") + QString(40000, u'x');
    const report::Summary table = oneRow({QStringLiteral("S1"), longName, "1", "", "", "", "", "", ""});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    report::writeSummaryXlsx(table, path);
    const QString written = readXlsx(path).text(2, 1).value_or(QString());
    EXPECT_EQ(written.size(), report::kXlsxMaxCellChars);
    EXPECT_TRUE(written.endsWith(report::kXlsxCutMark));
    EXPECT_TRUE(written.startsWith(QStringLiteral("王xxx")));
    EXPECT_TRUE(report::summaryCsv(table).contains(longName.toUtf8()));
    // A pair of UTF-16 halves at the cut is kept whole or left out whole.
    const QString emoji = QString(report::kXlsxMaxCellChars - report::kXlsxCutMark.size() - 1, u'y') +
                          QString::fromUtf8("\xF0\x9F\x98\x80") + QString(100, u't');
    EXPECT_FALSE(report::xlsxCellText(emoji).contains(QChar(QChar::highSurrogate(0x1F600))));
}

TEST(SummaryXlsx, DisplayWidthCountsChineseDouble) {
    EXPECT_EQ(report::displayWidth(QStringLiteral("A01")), 3);
    EXPECT_EQ(report::displayWidth(QStringLiteral("業務代號")), 8);
    EXPECT_EQ(report::displayWidth(QStringLiteral("王A")), 3);
    EXPECT_EQ(report::displayWidth(QStringLiteral("ＡＢ")), 4);                 // full-width Latin
    EXPECT_EQ(report::displayWidth(QString::fromUtf8("\xF0\xA0\x80\x80")), 2);  // U+20000, one character
}

TEST(SummaryXlsx, SheetNamesStayValidForAnyYearText) {
    struct Case {
        const char* year;
        const char* name;
    } cases[] = {
        {"2024", "2024年3月第12週"},
        {"20/24", "20_24年3月第12週"},
        {"[a]:*?\\", "_a_____年3月第12週"},
        {"'24", "_24年3月第12週"},
        {"123456789012345678901234567890", "123456789012345678901234567890年"},  // cut at 31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const report::SummaryTitle title{QStringLiteral("C01"),
                                         calendar::Period::fromBoxes(QString::fromUtf8(c.year), 12, 3)};
        const QString name = report::periodName(title);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        // Excel's own rules, and libxlsxwriter's: a workbook with that name must be writable.
        report::Summary table;
        table.title = title;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.xlsx"));
        EXPECT_NO_THROW(report::writeSummaryXlsx(table, path));
        EXPECT_EQ(readXlsx(path).sheetNames, QStringList{name});
    }
}

TEST(SummaryExport, TitleNamesCompanyPeriodAndWeekDates) {
    const report::SummaryTitle title{QStringLiteral("C01"), kPeriod};
    EXPECT_EQ(report::titleText(title),
              QStringLiteral("公司 C01　2024 年 3 月　第 12 週（2024-03-17 ~ 2024-03-23）"));
}

TEST(SummaryExport, AnUnwritableTargetFailsNamingItAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString folderAsFile = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    struct Writer {
        const char* label;
        void (*write)(const report::Summary&, const QString&);
    } writers[] = {{"csv", &report::writeSummaryCsv}, {"xlsx", &report::writeSummaryXlsx}};
    const QString targets[] = {dir.filePath(QStringLiteral("missing/summary.out")), folderAsFile};
    const report::Summary table = sampleTable();
    for (const Writer& w : writers) {
        for (const QString& target : targets) {
            SCOPED_TRACE(std::string(w.label) + " to " + target.toStdString());
            const QStringList before =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            try {
                w.write(table, target);
                ADD_FAILURE() << "no failure";
            } catch (const platform::Exception& e) {
                EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(target))) << e.what();
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      before);
            EXPECT_FALSE(QFileInfo(target).isFile());
            EXPECT_TRUE(QDir(folderAsFile).isEmpty());
        }
    }
}

TEST(SummaryExport, RewritingReplacesTheWholeFile) {
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("s.csv"));
    const QString xlsxPath = dir.filePath(QStringLiteral("s.xlsx"));
    report::Summary table = sampleTable();
    report::writeSummaryCsv(table, csvPath);
    report::writeSummaryXlsx(table, xlsxPath);
    table.rows.resize(1);
    report::writeSummaryCsv(table, csvPath);
    report::writeSummaryXlsx(table, xlsxPath);
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseCsv(QString::fromUtf8(csv.readAll().mid(3))).size(), 4u);  // title, headers, row, totals
    const Xlsx x = readXlsx(xlsxPath);
    EXPECT_EQ(x.text(2, 0), QStringLiteral("007"));
    EXPECT_EQ(x.text(3, 0), QStringLiteral("合計"));  // the totals right after the one row
    EXPECT_FALSE(x.cells.contains(QStringLiteral("A5")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"s.csv", "s.xlsx"}));
}

// The mail names the pace it measures against, and lists those behind by how far short of their
// own target to date they are: S02's month targets call for 600 by 31 March, so 300 of them is
// further behind than S01's 250 of an even 295.9, whose per cent of the annual target is lower.
TEST(SummaryMail, NamesThePaceAndListsTheFurthestBehindTheirOwnPace) {
    const report::Summary table = summaryOf(calendar::Period::fromBoxes(QStringLiteral("2026"), 13, 3),
                                            {{"S01", "甲", "1", "10", "4", "40", "250", "50", "1200"},
                                             {"S02", "乙", "1", "10", "4", "40", "300", "50", "1200"}});
    targets::YearTargets read;
    read.year = 2026;
    for (auto& month : read.salespeople[QStringLiteral("S02")].quantity.months) month = platform::Decimal::fromInt(200);
    const report::SummaryMailText mail =
        report::summaryMail(table, report::computeAttainment(table, QDate(2026, 3, 31), &read), std::nullopt);
    for (const QString& part : {mail.text, mail.html}) {
        SCOPED_TRACE(part.toStdString());
        // 895.9 of 2,400 due.
        EXPECT_TRUE(part.contains(QStringLiteral("達標進度：全年目標的 37.3 %（計至 2026-03-31），進度依月目標、平均分配")));
        EXPECT_TRUE(part.contains(QStringLiteral("25.0 %，比進度少 300")));
        EXPECT_TRUE(part.contains(QStringLiteral("20.8 %，比進度少 46")));
        EXPECT_LT(part.indexOf(QStringLiteral("S02 ")), part.indexOf(QStringLiteral("S01 ")));
    }
    report::MonthShares spring;
    for (size_t m = 0; m < 12; ++m) spring[m] = platform::Decimal::fromInt(m < 2 ? 6 : m < 4 ? 8 : 9);
    const report::SummaryMailText profiled = report::summaryMail(
        table, report::computeAttainment(table, QDate(2026, 3, 31), nullptr, spring), std::nullopt);
    // 6 + 6 + 8: a fifth of the year's target.
    EXPECT_TRUE(profiled.text.contains(QStringLiteral("達標進度：全年目標的 20.0 %（計至 2026-03-31），進度依季節比例")))
        << profiled.text.toStdString();
}

// A team of 200, 191 of them behind the pace, in the demo's reverse order: the text stays a screen
// long, the changes against a year earlier come before who is behind, the pace is named, and only
// the ten furthest behind are listed, each with how much it is short of the pace, the rest
// counted. The HTML says the same.
TEST(SummaryMail, ALargeTeamFitsAScreenWithTheFurthestBehindAndTheirShortfall) {
    std::vector<QStringList> stored;
    report::TrendTable changes;
    changes.periods = {{2026, 51, std::nullopt}};
    changes.yearAgo = {2025, 51, std::nullopt};
    for (int i = 200; i >= 1; --i) {
        const QString code = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("業務%1").arg(i);
        // A target of 1000; 16 December 2026, day 350 of 365, calls for 958.904... of it.
        stored.push_back({code, name, "1", "10", "4", "40", QString::number(i * 5), "50", "1000"});
        changes.rows.push_back({code, name, {platform::Decimal::fromInt(i * 10), platform::Decimal::fromInt(0)}, {}});
    }
    const report::Summary table = summaryOf(calendar::Period::fromBoxes(QStringLiteral("2026"), 51, 12), stored);
    const report::SummaryMailText mail =
        report::summaryMail(table, report::computeAttainment(table, QDate(2026, 12, 16)), changes);

    EXPECT_LE(mail.text.count(u'\n'), 100) << mail.text.toStdString();
    for (const QString& part : {mail.text, mail.html}) {
        SCOPED_TRACE(part.toStdString());
        EXPECT_TRUE(part.contains(QStringLiteral("達標進度：全年目標的 95.8 %（計至 2026-12-16），進度依平均分配")));
        const qsizetype changesAt = part.indexOf(QStringLiteral("與去年同期相比變化最大"));
        const qsizetype behindAt = part.indexOf(QStringLiteral("落後進度的業務（191 位）"));
        EXPECT_GE(changesAt, 0);
        EXPECT_GT(behindAt, changesAt);
        // S001 sold 5: 953.904... short, in the figures' whole units.
        EXPECT_TRUE(part.contains(QStringLiteral("S001 業務1")));
        EXPECT_TRUE(part.contains(QStringLiteral("0.5 %，比進度少 954")));
        EXPECT_TRUE(part.contains(QStringLiteral("5.0 %，比進度少 909")));  // S010, the tenth
        EXPECT_LT(part.indexOf(QStringLiteral("S001 ")), part.indexOf(QStringLiteral("S010 ")));
        EXPECT_FALSE(part.contains(QStringLiteral("S011 ")));
        EXPECT_GT(part.indexOf(QStringLiteral("……另有 181 位")), part.indexOf(QStringLiteral("S010 ")));
    }
}
