// A year's sales targets: a filled template imported through the session on embedded test
// databases (every cell checked, nothing stored on a fault, the latest import counting and shown as
// the summary's annual target), CSV and XLSX alike, the template read back; and one import and its
// reading through FreeTDS against the stand-in SQL Server.
#include "report/SummaryExport.h"
#include "session/Session.h"
#include "support/GTestPrinters.h"
#include "support/TdsServer.h"
#include "support/TestDatabase.h"
#include "support/TestInstallation.h"
#include "targets/TargetFile.h"
#include "targets/TargetSheet.h"
#include "targets/TargetStore.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <map>

namespace {

using targets::TargetMeasure;

// A row of a target file: the year, the code, and the cells by header.
struct FileRow {
    QString year;
    QString code;
    std::map<QString, QString> cells;
};

// The file's lines as CSV: the template's header row (or `headers`), then the rows.
QByteArray csvFile(const std::vector<FileRow>& rows, QStringList headers = targets::templateHeaders()) {
    QByteArray bytes = headers.join(u',').toUtf8() + "\r\n";
    for (const FileRow& row : rows) {
        QStringList cells;
        for (const QString& header : headers) {
            if (header == QStringLiteral("年度")) cells << row.year;
            else if (header == QStringLiteral("業務員代號")) cells << row.code;
            else cells << (row.cells.count(header) ? row.cells.at(header) : QString());
        }
        bytes += cells.join(u',').toUtf8() + "\r\n";
    }
    return bytes;
}

// The same rows as a table for the table writer, whose XLSX holds the figures as numbers.
report::ExportTable fileTable(const std::vector<FileRow>& rows) {
    report::ExportTable table;
    table.sheetName = QString::fromUtf8(targets::kSheetName);
    table.headers = targets::templateHeaders();
    table.decimals = {-1, -1, -1};
    table.decimals.insert(table.decimals.end(), 26, 3);
    for (const FileRow& row : rows) {
        QStringList cells;
        for (const QString& header : table.headers) {
            if (header == QStringLiteral("年度")) cells << row.year;
            else if (header == QStringLiteral("業務員代號")) cells << row.code;
            else cells << (row.cells.count(header) ? row.cells.at(header) : QString());
        }
        table.rows.push_back(cells);
    }
    return table;
}

QString month(TargetMeasure measure, int m) {
    return targets::monthHeader(measure, m);
}
QString annual(TargetMeasure measure) {
    return targets::annualHeader(measure);
}

// A session on the test databases of company C01, its own folder for the files it reads.
class TargetsImportTest : public ::testing::Test {
  protected:
    TargetsImportTest() {
        writeLoginSettings(dbs, "C01");
        company("INSERT INTO CMSMV VALUES ('S1', '王小明'), ('S2', '李四'), ('S3', '張三')");
    }

    void company(const char* sql, const std::vector<QVariant>& values = {}) const {
        dbs.exec(dbs.companyPath(), QString::fromUtf8(sql), values);
    }
    std::vector<QString> rows(const char* sql) const { return TestDatabases::rows(dbs.companyPath(), QString::fromUtf8(sql)); }
    std::vector<QString> targetRows() const {
        return rows("SELECT XX001, XX002, XX003, XX004, XX005 FROM FADMXX WHERE XX000 = '3' ORDER BY XX005, XX001, XX003, rowid");
    }

    session::Session& session() {
        if (!session_) {
            session_ = std::make_unique<session::Session>(embeddedDeployment(dbs), QDate(2026, 6, 15));
            const session::StartUp started = session_->startUp({false, false, false});
            if (started.failedStep != session::StartUpStep::Done) throw std::runtime_error(started.failure.toStdString());
        }
        return *session_;
    }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
        return path;
    }

    // A file imported as the command line imports it.
    session::TargetsImport import(const QString& path, bool dryRun = false) {
        targets::TargetFileContent content = targets::readTargetSheet(targets::readTargetFile(path));
        if (!content.faults.isEmpty()) return {content.faults, {}, false, {}};
        return session().importTargets(std::move(content), dryRun);
    }

    // The summary's annual target of a salesperson for 2026.
    QString annualTargetShown(const QString& code) {
        const report::SummaryReading reading = session().readSummary(calendar::Period::fromBoxes(QStringLiteral("2026"), 25, 6));
        for (const report::SummaryRow& row : reading.summary.rows)
            if (row.code == code) return row.figure(report::annualTargetColumn()).plainText();
        return QStringLiteral("<no row>");
    }

    TestDatabases dbs;
    QTemporaryDir files;
    std::unique_ptr<session::Session> session_;
};

// Every cell is checked before anything is stored: a fault names its sheet (the file), row and
// column, and the whole file stores nothing, its good rows included.
TEST_F(TargetsImportTest, AFileWithAFaultStoresNothingAndNamesTheCell) {
    const FileRow good{QStringLiteral("2026"), QStringLiteral("S1"), {{month(TargetMeasure::Quantity, 1), QStringLiteral("10")}}};
    QStringList thirteen = targets::templateHeaders();
    thirteen[5] = QStringLiteral("數量十三月");
    const struct Case {
        const char* name;
        std::vector<FileRow> rows;
        QStringList headers;
        const char* fault;
    } cases[] = {
        {"a text in a month", {good, {QStringLiteral("2026"), QStringLiteral("S2"), {{month(TargetMeasure::Quantity, 3), QStringLiteral("12x")}}}}, {},
         "File t.csv, row 3, column 數量三月: \"12x\" is not a number"},
        {"an unknown salesperson", {good, {QStringLiteral("2026"), QStringLiteral("NOBODY"), {{annual(TargetMeasure::Amount), QStringLiteral("5")}}}}, {},
         "File t.csv, row 3, column 業務員代號: salesperson NOBODY is neither in CMSMV nor in FADMXX"},
        {"a negative number", {good, {QStringLiteral("2026"), QStringLiteral("S2"), {{month(TargetMeasure::Amount, 1), QStringLiteral("-5")}}}}, {},
         "File t.csv, row 3, column 金額一月: -5 is negative; a target is 0 or more"},
        {"a quantity with four places", {good, {QStringLiteral("2026"), QStringLiteral("S2"), {{month(TargetMeasure::Quantity, 2), QStringLiteral("1.2345")}}}}, {},
         "File t.csv, row 3, column 數量二月: 1.2345 has 4 decimal places; quantity targets have at most 3"},
        {"an amount with three places", {good, {QStringLiteral("2026"), QStringLiteral("S2"), {{annual(TargetMeasure::Amount), QStringLiteral("1.005")}}}}, {},
         "File t.csv, row 3, column 金額年目標: 1.005 has 3 decimal places; amount targets have at most 2"},
        {"a month column out of 1-12", {good}, thirteen,
         "File t.csv, row 1, column 數量十三月: month 13 is no month of the year (1 to 12)"},
        {"two years in one file", {good, {QStringLiteral("2027"), QStringLiteral("S2"), {{annual(TargetMeasure::Amount), QStringLiteral("5")}}}}, {},
         "File t.csv, row 3, column 年度: year 2027, but row 2 gives 2026: a file holds one year's targets"},
        {"a salesperson twice", {good, good}, {},
         "File t.csv, row 3, column 業務員代號: salesperson S1 is on row 2 already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("t.csv"), c.headers.isEmpty() ? csvFile(c.rows) : csvFile(c.rows, c.headers));
        const session::TargetsImport result = import(path);
        EXPECT_EQ(result.faults, QStringList{QString::fromUtf8(c.fault)});
        EXPECT_FALSE(result.stored);
        EXPECT_EQ(targetRows(), std::vector<QString>{});
    }
}

// Rows are only added. The ERP's own unstamped target counts until an import exists for that
// salesperson and measure; a later import replaces an earlier one's targets while both stay
// stored; months without an annual target give their exact sum as the annual one; the summary's
// 年目標值 shows what counts.
TEST_F(TargetsImportTest, TheLatestImportCountsAndTheSummaryShowsIt) {
    company("INSERT INTO FADMXX VALUES ('C01', '3', 'Y101', '2026', 115, 5000, 'S1', NULL), "
            "('C01', '3', 'Y101', '2026', 115, 6000, 'S2', '')");
    targets::YearTargets now = session().readYearTargets(2026);
    EXPECT_EQ(now.salespeople[QStringLiteral("S1")].quantity.annual->toPlainString(), "5000");
    EXPECT_EQ(now.salespeople[QStringLiteral("S1")].quantity.stamp, QString());
    EXPECT_EQ(annualTargetShown(QStringLiteral("S1")), QStringLiteral("5000"));

    const QString first = write(QStringLiteral("first.csv"),
                                csvFile({{QStringLiteral("2026"), QStringLiteral("S1"),
                                          {{month(TargetMeasure::Quantity, 1), QStringLiteral("10")},
                                           {month(TargetMeasure::Quantity, 2), QStringLiteral("20.125")},
                                           {month(TargetMeasure::Quantity, 12), QStringLiteral("0.875")},
                                           {annual(TargetMeasure::Amount), QStringLiteral("\"1,000.5\"")}}},  // quoted, as CSV holds a comma
                                         {QStringLiteral("2026"), QStringLiteral("S2"), {}}}));
    const session::TargetsImport one = import(first);
    ASSERT_EQ(one.faults, QStringList());
    ASSERT_TRUE(one.stored);
    now = session().readYearTargets(2026);
    const targets::MeasureTargets& s1 = now.salespeople[QStringLiteral("S1")].quantity;
    EXPECT_EQ(s1.stamp, one.stamp);
    EXPECT_EQ(s1.annual->toPlainString(), "31");  // 10 + 20.125 + 0.875, exactly
    EXPECT_EQ(s1.months[1]->toPlainString(), "20.125");
    EXPECT_FALSE(s1.months[2].has_value());
    EXPECT_EQ(now.salespeople[QStringLiteral("S1")].amount.annual->toPlainString(), "1000.5");
    // S2's row gave nothing: the ERP's target still counts.
    EXPECT_EQ(now.salespeople[QStringLiteral("S2")].quantity.annual->toPlainString(), "6000");
    EXPECT_EQ(annualTargetShown(QStringLiteral("S1")), QStringLiteral("31"));
    EXPECT_EQ(annualTargetShown(QStringLiteral("S2")), QStringLiteral("6000"));

    // Stamps are the server's clock to the millisecond: the second import comes later.
    QThread::msleep(5);
    const QString second = write(QStringLiteral("second.csv"),
                                 csvFile({{QStringLiteral("2026"), QStringLiteral("S1"),
                                           {{month(TargetMeasure::Quantity, 3), QStringLiteral("7")},
                                            {annual(TargetMeasure::Quantity), QStringLiteral("99")}}}}));
    const session::TargetsImport two = import(second);
    ASSERT_TRUE(two.stored);
    EXPECT_GT(two.stamp, one.stamp);
    now = session().readYearTargets(2026);
    const targets::MeasureTargets& later = now.salespeople[QStringLiteral("S1")].quantity;
    EXPECT_EQ(later.annual->toPlainString(), "99");
    EXPECT_FALSE(later.months[0].has_value());  // the first import's months count no more
    EXPECT_EQ(later.months[2]->toPlainString(), "7");
    EXPECT_EQ(now.salespeople[QStringLiteral("S1")].amount.annual->toPlainString(), "1000.5");  // untouched
    EXPECT_EQ(annualTargetShown(QStringLiteral("S1")), QStringLiteral("99"));
    // Nothing was changed or removed: the ERP's rows and both imports' rows are all there.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FADMXX WHERE XX000 = '3'"), std::vector<QString>{QStringLiteral("9")});
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT XX006) FROM FADMXX WHERE XX006 > ''"), std::vector<QString>{QStringLiteral("2")});
}

// The same targets as CSV (texts) and as XLSX (numbers, shared strings) store the same rows; the
// template of what counts then reads back, dry, as exactly the rows that count, and a dry run
// stores nothing.
TEST_F(TargetsImportTest, CsvAndXlsxStoreTheSameRowsAndTheTemplateReadsBack) {
    const std::vector<FileRow> rows = {
        {QStringLiteral("2026"), QStringLiteral("S1"),
         {{month(TargetMeasure::Quantity, 1), QStringLiteral("12.5")},
          {month(TargetMeasure::Quantity, 7), QStringLiteral("0.001")},
          {month(TargetMeasure::Amount, 3), QStringLiteral("123456789012.34")},
          {annual(TargetMeasure::Amount), QStringLiteral("999999999999.99")}}},
        {QStringLiteral("2026"), QStringLiteral("S3"), {{annual(TargetMeasure::Quantity), QStringLiteral("40")}}},
    };
    const QString csv = write(QStringLiteral("targets.csv"), csvFile(rows));
    const QString xlsx = write(QStringLiteral("targets.xlsx"), report::tableXlsx(fileTable(rows)));
    ASSERT_TRUE(import(csv).stored);
    const std::vector<QString> fromCsv = targetRows();
    ASSERT_EQ(fromCsv.size(), 6u);
    company("DELETE FROM FADMXX");
    ASSERT_TRUE(import(xlsx).stored);
    EXPECT_EQ(targetRows(), fromCsv);

    const report::ExportTable table = session().targetsTemplate(2026);
    ASSERT_EQ(table.rows.size(), 2u);  // those in FADMXX, as the summary lists them
    const std::vector<targets::TargetRow> counting = targets::targetRows(session().readYearTargets(2026));
    QStringList expected;
    for (const targets::TargetRow& row : counting) expected << targets::targetRowText(row, 2026);
    for (const char* name : {"template.xlsx", "template.csv"}) {
        SCOPED_TRACE(name);
        const QString path = files.filePath(QString::fromUtf8(name));
        report::writeTable(table, path);
        const session::TargetsImport dry = import(path, true);
        ASSERT_EQ(dry.faults, QStringList());
        EXPECT_FALSE(dry.stored);
        QStringList listed;
        for (const targets::TargetRow& row : dry.rows) listed << targets::targetRowText(row, 2026);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(targetRows(), fromCsv);
    }
}

// A workbook of the given parts; the last one's bytes repeated until `size` bytes are written.
void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts, qint64 size = 0) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9), ZIP_OK);
        qint64 written = 0;
        do {
            ASSERT_EQ(zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size())), ZIP_OK);
            written += bytes.size();
        } while (name == parts.back().first && written < size);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A workbook as another program writes it: inline strings, numbers and a formula's text, cells
// without a reference, the sheet named in the relationships with an absolute path. A part that
// inflates past the limit is refused while it inflates, however small the file.
TEST(TargetFile, AWorkbookIsReadByItsPartsAndAZipBombStops) {
    QTemporaryDir dir;
    const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"目標\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>";
    const QByteArray relations =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Type=\"worksheet\" Target=\"/xl/sheets/first.xml\"/></Relationships>";
    const QByteArray sheet =
        "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><r><t>S</t></r><r><t>1</t></r><rPh><t>x</t></rPh></is></c>"
        "<c><v>12.5</v></c><c t=\"str\"><f>A1</f><v>7</v></c><c r=\"F2\" t=\"b\"><v>1</v></c></row>"
        "</sheetData></worksheet>";
    const QString good = dir.filePath(QStringLiteral("good.xlsx"));
    writeZip(good, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", relations}, {"xl/sheets/first.xml", sheet}});
    const targets::Sheet read = targets::readXlsxSheet(good);
    EXPECT_EQ(read.name, QStringLiteral("目標"));
    QStringList cells;
    for (const targets::SheetCell& c : read.cells)
        cells << QStringLiteral("%1%2=%3%4")
                     .arg(targets::columnLetters(c.column))
                     .arg(c.row)
                     .arg(c.text, c.number ? QStringLiteral(" (n)") : QString());
    EXPECT_EQ(cells, (QStringList{"B2=S1", "C2=12.5 (n)", "D2=7", "F2=TRUE"}));

    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    writeZip(bomb,
             {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", relations},
              {"xl/sheets/first.xml", QByteArray(1 << 20, ' ')}},
             targets::kMaxPartBytes + 1);
    EXPECT_LT(QFileInfo(bomb).size(), 1 << 20);
    try {
        targets::readXlsxSheet(bomb);
        ADD_FAILURE() << "the bomb was read";
    } catch (const targets::FileFault& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("its part xl/sheets/first.xml is larger than 50 MB uncompressed")))
            << e.what();
    }
}

// Through FreeTDS: an import asks the width of XX006, the known codes and the server's stamp, and
// adds each row with its values bound; the year's targets are read back from the server's answer.
TEST(TargetsOnSqlServer, AnImportAddsItsRowsBoundAndTheYearReadsBack) {
    TdsServer server;
    server.setLogin(QStringLiteral("sa"), QStringLiteral("pw"), {QStringLiteral("C01")});
    const auto asked = [](const QString& sql) { return QString::fromStdString(platform::parseParameters(sql).text); };
    using platform::Dialect;
    server.setReply(statistics::stampWidthStatement(),
                    TdsServer::Reply::result({TdsServer::integer(QStringLiteral("Width"))}, {{20}}));
    server.setReply(targets::knownSalespeopleStatement(),
                    TdsServer::Reply::result({TdsServer::nvarchar(QStringLiteral("CODE"), 10)}, {{"S1 "}, {"S2"}}));
    server.setReply(targets::importStampStatement(Dialect::TSql),
                    TdsServer::Reply::result({TdsServer::nvarchar(QStringLiteral("STAMP"), 17)}, {{"20260301080000000"}}));
    server.setReply(asked(targets::targetRowStatement(Dialect::TSql)), TdsServer::Reply::rowCount(1));
    server.setReply(asked(targets::yearTargetsStatement(Dialect::TSql)),
                    TdsServer::Reply::result({TdsServer::nvarchar(QStringLiteral("XX001"), 4), TdsServer::integer(QStringLiteral("XX003")),
                                              TdsServer::decimal(QStringLiteral("XX004"), 20, 6),
                                              TdsServer::nvarchar(QStringLiteral("XX005"), 10),
                                              TdsServer::nvarchar(QStringLiteral("STAMP"), 17)},
                                             {{"M101", 1, "10.500000", "S1", "20260301080000000"},
                                              {"Y101", 115, "10.500000", "S1", "20260301080000000"},
                                              {"Y102", 115, "7000.000000", "S2", ""}}));
    platform::Connection connection;
    connection.setEngine({platform::Engine::SqlServer, QStringLiteral("FreeTDS"), platform::TransportSecurity{false, false, {}}});
    connection.setConnectionTimeout(10);
    connection.setConnectionString(server.connectionString(QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("C01")));
    platform::Query query;
    query.setConnection(&connection);

    targets::Sheet sheet = targets::readCsvSheet(
        csvFile({{QStringLiteral("2026"), QStringLiteral("S1"), {{month(TargetMeasure::Quantity, 1), QStringLiteral("10.5")}}}}),
        QStringLiteral("t.csv"));
    targets::TargetFileContent content = targets::readTargetSheet(sheet);
    targets::checkSalespeople(content, targets::readKnownSalespeople(query));
    ASSERT_EQ(content.faults, QStringList());
    const targets::StoredTargets stored = targets::storeYearTargets(query, QStringLiteral("C01"), content.targets);
    EXPECT_EQ(stored.stamp, QStringLiteral("20260301080000000"));
    EXPECT_EQ(stored.rows, 2);
    QStringList inserted;
    for (const TdsServer::Request& r : server.requestsFor(asked(targets::targetRowStatement(Dialect::TSql)))) {
        if (r.proc == QLatin1String("sp_prepare")) continue;
        QStringList values;
        for (const TdsServer::Param& p : r.params) values << p.value.toVariant().toString();
        inserted << values.join(u'|');
    }
    EXPECT_EQ(inserted, (QStringList{"C01|M101|2026|1|10.5|S1|20260301080000000",
                                     "C01|Y101|2026|115|10.5|S1|20260301080000000"}));

    const targets::YearTargets read = targets::readYearTargets(query, QStringLiteral("C01"), 2026);
    ASSERT_EQ(read.salespeople.size(), 2u);
    const targets::SalespersonTargets& s1 = read.salespeople.at(QStringLiteral("S1"));
    EXPECT_EQ(s1.quantity.months[0]->toPlainString(), "10.5");
    EXPECT_EQ(s1.quantity.annual->toPlainString(), "10.5");
    EXPECT_EQ(s1.quantity.stamp, QStringLiteral("20260301080000000"));
    EXPECT_EQ(read.salespeople.at(QStringLiteral("S2")).amount.annual->toPlainString(), "7000");
    const std::vector<TdsServer::Request> reads = server.requestsFor(asked(targets::yearTargetsStatement(Dialect::TSql)));
    ASSERT_FALSE(reads.empty());
    QStringList bound;
    for (const TdsServer::Param& p : reads.back().params) bound << p.value.toVariant().toString();
    bound.removeDuplicates();
    EXPECT_EQ(bound, (QStringList{"C01", "2026", "115"}));
    EXPECT_EQ(server.serverErrors(), QString());
}

}  // namespace
