#include "base/Exception.h"
#include "db/sqlite/Sqlite.h"
#include "demo/Generator.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>

namespace {

const QDate kToday(2026, 3, 18);

demo::GeneratorOptions smallDemo(const QString& folder, quint32 seed) {
    demo::GeneratorOptions options;
    options.folder = folder;
    options.orders = 3000;
    options.salespeople = 12;
    options.seed = seed;
    options.today = kToday;
    return options;
}

// A digest of every table of a database file: each table's rows in the order of all their
// columns, every value with its storage class.
std::map<QString, QByteArray> tableDigests(const QString& path) {
    platform::sqlite::Connection db(path, SQLITE_OPEN_READONLY);
    std::map<QString, QByteArray> digests;
    for (const QString& table :
         TestDatabases::rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QByteArray probe = "SELECT * FROM " + table.toUtf8();
        QStringList columns;
        {
            const platform::sqlite::Statement shape(db.handle(), probe.toStdString());
            for (int c = 1; c <= sqlite3_column_count(shape.handle()); ++c) columns << QString::number(c);
        }
        platform::sqlite::Statement stmt(
            db.handle(), (probe + " ORDER BY " + columns.join(QStringLiteral(", ")).toUtf8()).toStdString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        while (stmt.step()) {
            for (int c = 0; c < sqlite3_column_count(stmt.handle()); ++c) {
                hash.addData(QByteArray::number(sqlite3_column_type(stmt.handle(), c)));
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.handle(), c));
                hash.addData(QByteArray(text ? text : "", sqlite3_column_bytes(stmt.handle(), c)) + '\x1f');
            }
            hash.addData("\n");
        }
        digests[table] = hash.result().toHex();
    }
    return digests;
}

QString system(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("ERPSYS.db"));
}
QString company(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("DEMO.db"));
}

TEST(DemoGenerator, SameSeedGivesTheSameTablesAndAnotherSeedOtherOrders) {
    QTemporaryDir first, second, other;
    demo::generateDemo(smallDemo(first.path(), 7));
    demo::generateDemo(smallDemo(second.path(), 7));
    demo::generateDemo(smallDemo(other.path(), 8));
    const auto companyDigests = tableDigests(company(first.path()));
    EXPECT_EQ(companyDigests.size(), 4u);
    EXPECT_EQ(companyDigests, tableDigests(company(second.path())));
    EXPECT_EQ(tableDigests(system(first.path())), tableDigests(system(second.path())));

    const auto otherDigests = tableDigests(company(other.path()));
    EXPECT_NE(otherDigests.at(QStringLiteral("COPTC")), companyDigests.at(QStringLiteral("COPTC")));
    EXPECT_NE(otherDigests.at(QStringLiteral("FADMXX")), companyDigests.at(QStringLiteral("FADMXX")));
    // The calendar and the job list do not depend on the seed.
    EXPECT_EQ(tableDigests(system(other.path())), tableDigests(system(first.path())));
}

TEST(DemoGenerator, RegeneratingReplacesTheFilesAndLeavesNothingElse) {
    QTemporaryDir folder, fresh;
    demo::generateDemo(smallDemo(folder.path(), 1));
    demo::generateDemo(smallDemo(folder.path(), 2));
    demo::generateDemo(smallDemo(fresh.path(), 2));
    EXPECT_EQ(tableDigests(company(folder.path())), tableDigests(company(fresh.path())));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("DEMO.db"), QStringLiteral("ERPSYS.db")}));
}

TEST(DemoGenerator, JobListRowsNameTheNineJobsAmongOthers) {
    QTemporaryDir dir;
    demo::generateDemo(smallDemo(dir.path(), 1));
    TestDatabases reader;
    const std::vector<QString> expected{
        QStringLiteral("40|W101|週出貨數量統計"), QStringLiteral("40|W102|週出貨金額統計"),
        QStringLiteral("40|W103|週訂單金額統計"), QStringLiteral("41|M101|月出貨數量統計"),
        QStringLiteral("41|M102|月出貨金額統計"), QStringLiteral("41|M103|月訂單金額統計"),
        QStringLiteral("42|Y101|年出貨數量統計"), QStringLiteral("42|Y102|年出貨金額統計"),
        QStringLiteral("42|Y103|年訂單金額統計"),
    };
    EXPECT_EQ(reader.rows(
                  system(dir.path()),
                  QStringLiteral("SELECT FL000, FL001, FL002 FROM FCMSFL WHERE FL000 IN ('40', '41', '42')")),
              expected);
    // Rows of other groups, some with look-alike codes, that the job list must pass by.
    const auto others = reader.rows(
        system(dir.path()), QStringLiteral("SELECT FL000 FROM FCMSFL WHERE FL000 NOT IN ('40', '41', '42')"));
    EXPECT_GE(others.size(), 2u);
}

TEST(DemoGenerator, TargetRowsAreOnePerSalespersonForTodaysYear) {
    QTemporaryDir dir;
    demo::GeneratorOptions options = smallDemo(dir.path(), 3);
    options.companyCatalog = QStringLiteral("ACME");
    demo::generateDemo(options);
    TestDatabases reader;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ACME.db"));
    EXPECT_EQ(reader.rows(path, QStringLiteral("SELECT COMPANY, XX000, XX001, XX002, XX003, XX006, COUNT(*),"
                                               " COUNT(DISTINCT XX005), MIN(XX004 > 0) FROM FADMXX"
                                               " GROUP BY 1, 2, 3, 4, 5, 6")),
              std::vector<QString>{QStringLiteral("ACME|3|Y101|2026|115||12|12|1")});
    EXPECT_EQ(
        reader.rows(
            path, QStringLiteral("SELECT COUNT(*) FROM FADMXX WHERE XX005 NOT IN (SELECT MV001 FROM CMSMV)")),
        std::vector<QString>{QStringLiteral("0")});
    EXPECT_EQ(reader.rows(path, QStringLiteral("SELECT COUNT(*) FROM FADMXY")),
              std::vector<QString>{QStringLiteral("0")});

    options.targets = false;
    demo::generateDemo(options);
    EXPECT_EQ(reader.rows(path, QStringLiteral("SELECT COUNT(*) FROM FADMXX")),
              std::vector<QString>{QStringLiteral("0")});
}

TEST(DemoGenerator, OrdersSpreadOverTheirColumnsAsExactDecimals) {
    QTemporaryDir dir;
    demo::generateDemo(smallDemo(dir.path(), 5));
    TestDatabases reader;
    const QString path = company(dir.path());
    auto value = [&](const char* sql) {
        const auto rows = reader.rows(path, QString::fromUtf8(sql));
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() ? QString() : rows.front();
    };
    EXPECT_EQ(value("SELECT COUNT(*), COUNT(DISTINCT TC002) FROM COPTC"), QStringLiteral("3000|3000"));
    // Both order sets the jobs count, and types they pass by.
    const auto types = reader.rows(path, QStringLiteral("SELECT DISTINCT TC001 FROM COPTC"));
    for (const char* type : {"3221", "5221", "2221", "222U"})
        EXPECT_NE(std::find(types.begin(), types.end(), QLatin1String(type)), types.end()) << type;
    EXPECT_GT(types.size(), 4u);
    // Dates from 1 January of last year up to today, every one a real date.
    EXPECT_EQ(
        value("SELECT MIN(TC003) >= '20250101', MAX(TC003) <= '20260318', COUNT(DISTINCT substr(TC003, 1, 4))"
              " FROM COPTC"),
        QStringLiteral("1|1|2"));
    for (const QString& date : reader.rows(path, QStringLiteral("SELECT DISTINCT TC003 FROM COPTC")))
        EXPECT_TRUE(QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid()) << date.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*), COUNT(DISTINCT MV001), MIN(length(MV002)) > 0 FROM CMSMV"),
              QStringLiteral("12|12|1"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM COPTC WHERE TC006 NOT IN (SELECT MV001 FROM CMSMV)"),
              QStringLiteral("0"));
    EXPECT_EQ(value("SELECT COUNT(DISTINCT TC006) FROM COPTC"), QStringLiteral("12"));
    // Mostly home currency and confirmed orders, but not only.
    EXPECT_EQ(value("SELECT SUM(TC009 = 1) > COUNT(*) / 2, SUM(TC009 <> 1) > 0, COUNT(DISTINCT TC009) > 2,"
                    " SUM(TC027 = 'Y') > COUNT(*) / 2, SUM(TC027 = 'N') > 0, SUM(TC027 NOT IN ('Y', 'N'))"
                    " FROM COPTC"),
              QStringLiteral("1|1|1|1|1|0"));
    // Numbers, not texts, with no more places than their columns hold, and cents in use.
    struct Column {
        const char* name;
        int places;
    } columns[] = {{"TC009", 6}, {"TC029", 2}, {"TC030", 2}, {"TC031", 3}};
    for (const Column& c : columns) {
        const QString sql = QStringLiteral(
                                "SELECT SUM(typeof(%1) NOT IN ('integer', 'real')),"
                                " SUM(instr(CAST(%1 AS TEXT), '.') > 0 AND"
                                " length(CAST(%1 AS TEXT)) - instr(CAST(%1 AS TEXT), '.') > %2),"
                                " SUM(%1 < 0)"
                                " FROM COPTC")
                                .arg(QLatin1String(c.name))
                                .arg(c.places);
        EXPECT_EQ(reader.rows(path, sql), std::vector<QString>{QStringLiteral("0|0|0")}) << c.name;
    }
    EXPECT_GT(value("SELECT COUNT(*) FROM COPTC WHERE CAST(TC029 AS TEXT) GLOB '*.[0-9][0-9]'").toInt(), 0);
}

TEST(DemoGenerator, CreatesTheTwoLookupIndexes) {
    QTemporaryDir dir;
    demo::generateDemo(smallDemo(dir.path(), 1));
    TestDatabases reader;
    auto columns = [&](const char* index) {
        const auto rows = reader.rows(
            company(dir.path()), QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno")
                                     .arg(QLatin1String(index)));
        return QStringList(rows.begin(), rows.end()).join(u',');
    };
    EXPECT_EQ(columns("FADMXX_FIGURE"), QStringLiteral("COMPANY,XX000,XX001,XX002,XX003,XX005"));
    EXPECT_EQ(columns("COPTC_TYPE_DATE"), QStringLiteral("TC001,TC003"));
}

TEST(DemoGenerator, RefusesOptionsItCannotWrite) {
    QTemporaryDir dir;
    const QString notAFolder = QDir(dir.path()).filePath(QStringLiteral("file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        std::function<void(demo::GeneratorOptions&)> change;
        const char* message;
    } cases[] = {
        {[](auto& o) { o.folder.clear(); }, "No folder is given"},
        {[&](auto& o) { o.folder = QDir(notAFolder).filePath(QStringLiteral("sub")); },
         "Cannot create the folder"},
        {[](auto& o) { o.companyCatalog = QStringLiteral("../DEMO"); },
         "\"../DEMO\" cannot name a demo database"},
        {[](auto& o) { o.systemCatalog = QStringLiteral("a/b"); }, "\"a/b\" cannot name a demo database"},
        {[](auto& o) { o.systemCatalog = QString(); }, "\"\" cannot name a demo database"},
        {[](auto& o) { o.systemCatalog = o.companyCatalog; }, "must have different names"},
        {[](auto& o) { o.orders = -1; }, "cannot be negative"},
        {[](auto& o) { o.salespeople = 0; }, "between 1 and 9999"},
        {[](auto& o) { o.today = QDate(); }, "must lie in a year"},
    };
    for (const Case& c : cases) {
        demo::GeneratorOptions options = smallDemo(dir.path(), 1);
        c.change(options);
        try {
            demo::generateDemo(options);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

}  // namespace
