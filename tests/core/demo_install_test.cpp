#include "base/Exception.h"
#include "demo/Install.h"
#include "settings/DeploymentSettings.h"
#include "settings/LoginSettings.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
}

// Every table of a database file with its rows in the order they were written.
std::map<QString, std::vector<QString>> tables(const QString& path) {
    static const TestDatabases reader;
    std::map<QString, std::vector<QString>> rows;
    for (const QString& table :
         reader.rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        rows[table] = reader.rows(path, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    return rows;
}

const QDateTime kLongAgo(QDate(2001, 2, 3), QTime(4, 5, 6));

void touchLongAgo(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
}

QDateTime modified(const QString& path) {
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

class DemoInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("bin")));
        options.folder = demo::defaultDemoFolder(bin());
        options.orders = 500;
        options.today = QDate(2026, 3, 18);
        options.companyCatalog = QStringLiteral("C01");
    }
    QString bin() const { return QDir(root.path()).filePath(QStringLiteral("bin")); }
    QString settingsFile() const { return QDir(bin()).filePath(QStringLiteral("salesstats.ini")); }
    QString loginFile() const { return QDir(options.folder).filePath(QStringLiteral("windows/Lonin.Ini")); }
    QString systemFile() const { return QDir(options.folder).filePath(QStringLiteral("ERPSYS.db")); }
    QString companyFile() const { return QDir(options.folder).filePath(QStringLiteral("C01.db")); }

    // What a user leaves in the company database by running a job in the window: a figure and
    // the job's run record.
    void addUsersFigures() const {
        reader.exec(
            companyFile(),
            QStringLiteral("INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)"
                           " VALUES ('C01', '1', 'W101', '2026', 12, 345, 'S001', '')"));
        reader.exec(companyFile(), QStringLiteral("INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003)"
                                                  " VALUES ('C01', '1', 'W101', '2026', 12)"));
    }
    std::vector<QString> usersFigures() const {
        return reader.rows(companyFile(),
                           QStringLiteral("SELECT 'figure', XX004 FROM FADMXX WHERE XX001 = 'W101'"
                                          " UNION ALL SELECT 'run', XY003 FROM FADMXY"));
    }

    QTemporaryDir root;
    demo::GeneratorOptions options;
    TestDatabases reader;
};

const std::vector<QString> kUsersFigures{QStringLiteral("figure|345"), QStringLiteral("run|12")};

TEST_F(DemoInstall, SettingsLeadTheProgramToTheDemoDatabases) {
    EXPECT_EQ(options.folder, QDir(root.path()).filePath(QStringLiteral("demo-data")));
    const demo::InstallResult result = demo::installDemo(bin(), options);
    EXPECT_FALSE(result.regenerated);
    EXPECT_EQ(result.settingsFile, settingsFile());

    const settings::DeploymentSettings deployment = settings::readDeploymentSettings(settingsFile());
    EXPECT_EQ(deployment.fileProblem, QString());
    EXPECT_EQ(deployment.engine.engine, platform::Engine::Embedded);
    EXPECT_EQ(deployment.serverAddress, options.folder);
    EXPECT_EQ(deployment.alternateServer, options.folder);
    EXPECT_EQ(deployment.systemCatalog, QStringLiteral("ERPSYS"));
    EXPECT_EQ(deployment.sqlPassword, QString());
    EXPECT_EQ(deployment.missingFor(false, true), QString());
    EXPECT_EQ(deployment.windowsDirectory, QDir(options.folder).filePath(QStringLiteral("windows")));
    for (const QString& catalog : {deployment.systemCatalog, options.companyCatalog})
        EXPECT_TRUE(
            QFileInfo(QDir(deployment.serverAddress).filePath(catalog + QStringLiteral(".db"))).isFile());

    const settings::LoginSettings login = settings::readLoginSettings(deployment.windowsDirectory);
    EXPECT_EQ(login.user, QStringLiteral("demo"));
    EXPECT_EQ(login.companyCode, QStringLiteral("C01"));
    EXPECT_EQ(login.otherValue, QStringLiteral("示範公司"));
    // Written in Big5, as the login program leaves it: 示範公司 is A5DC BD64 A4BD A571.
    EXPECT_TRUE(fileBytes(result.loginFile).contains(QByteArray::fromHex("a5dcbd64a4bda571")));
}

TEST_F(DemoInstall, RunningAgainRegeneratesInPlace) {
    demo::installDemo(bin(), options);
    options.seed = 2;
    const demo::InstallResult again = demo::installDemo(bin(), options);
    EXPECT_TRUE(again.regenerated);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("bin"), QStringLiteral("demo-data")}));
    EXPECT_EQ(QDir(bin()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("salesstats.ini")});
    EXPECT_EQ(
        QDir(options.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("C01.db"), QStringLiteral("ERPSYS.db"), QStringLiteral("windows")}));
}

TEST_F(DemoInstall, LeavesTheSettingsOfAServerInstallationAlone) {
    const QByteArray cases[] = {
        "[Deployment]\nEngine=SqlServer\nServerAddress=erp01\nSystemCatalog=ERPSYS\n",
        "[Deployment]\nServerAddress=erp01\nSystemCatalog=ERPSYS\n",  // SQL Server is the default
    };
    for (const QByteArray& content : cases) {
        writeBytes(settingsFile(), content);
        EXPECT_THROW(demo::installDemo(bin(), options), platform::Exception) << content.constData();
        EXPECT_EQ(fileBytes(settingsFile()), content);
        EXPECT_FALSE(QFileInfo::exists(options.folder)) << "generated before refusing";
    }
}

TEST_F(DemoInstall, RefusesValuesThatWouldBreakTheSettingsFile) {
    struct Case {
        QString folder;
        QString companyCatalog;
    } cases[] = {
        {QDir(root.path()).filePath(QStringLiteral("demo\nEngine=SqlServer")), QStringLiteral("C01")},
        {options.folder, QStringLiteral("C01\r\nUSER=admin")},
        {options.folder, QStringLiteral("'C01'")},           // the reader would drop the quotes
        {options.folder, QStringLiteral("公司\U0001F600")},  // no Big5 form
    };
    for (const Case& c : cases) {
        options.folder = c.folder;
        options.companyCatalog = c.companyCatalog;
        EXPECT_THROW(demo::writeDemoSettings(bin(), options), platform::Exception)
            << c.companyCatalog.toStdString();
        EXPECT_THROW(demo::installDemo(bin(), options), platform::Exception)
            << c.companyCatalog.toStdString();
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("bin")});
        EXPECT_FALSE(QFileInfo::exists(settingsFile()));
    }
}

TEST_F(DemoInstall, KeepsDatabasesThatStillServeTodayWithTheUsersFigures) {
    // Generated on 18 March 2026, the calendar covers 2025 to 2027.
    const QDate days[] = {QDate(2026, 3, 18), QDate(2026, 11, 30), QDate(2027, 12, 31), QDate(2025, 1, 1)};
    for (const QDate& day : days) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        options.today = QDate(2026, 3, 18);
        demo::installDemo(bin(), options, demo::Renewal::Always);
        addUsersFigures();
        const QByteArray system = digest(systemFile());
        const QByteArray company = digest(companyFile());
        const QByteArray settings = fileBytes(settingsFile());
        const QByteArray login = fileBytes(loginFile());
        touchLongAgo(settingsFile());
        touchLongAgo(loginFile());

        options.today = day;
        const demo::InstallResult result = demo::installDemo(bin(), options);
        EXPECT_TRUE(result.kept);
        EXPECT_FALSE(result.regenerated);
        EXPECT_TRUE(result.reason.contains(QStringLiteral("still serve %1").arg(day.toString(Qt::ISODate))))
            << result.reason.toStdString();
        EXPECT_EQ(usersFigures(), kUsersFigures);
        EXPECT_EQ(digest(systemFile()), system);
        EXPECT_EQ(digest(companyFile()), company);
        // The settings already point at the same folder: not written again.
        EXPECT_FALSE(result.settingsWritten);
        EXPECT_EQ(fileBytes(settingsFile()), settings);
        EXPECT_EQ(fileBytes(loginFile()), login);
        EXPECT_EQ(modified(settingsFile()), kLongAgo);
        EXPECT_EQ(modified(loginFile()), kLongAgo);
    }
}

TEST_F(DemoInstall, RegeneratesDatabasesThatNoLongerServe) {
    const QString elsewhere = QDir(root.path()).filePath(QStringLiteral("elsewhere"));
    using Change = std::function<void(demo::GeneratorOptions&)>;
    auto sql = [&](const QString& file, const char* statement) {
        return [=, this](demo::GeneratorOptions&) { reader.exec(file, QString::fromUtf8(statement)); };
    };
    struct Case {
        const char* name;
        Change change;
        const char* reason;
        demo::Renewal renewal = demo::Renewal::WhenStale;
    } cases[] = {
        {"today after the calendar", [](auto& o) { o.today = QDate(2028, 1, 2); },
         "FCMSDT does not cover 2028-01-02"},
        {"today before the calendar", [](auto& o) { o.today = QDate(2024, 12, 31); },
         "FCMSDT does not cover 2024-12-31"},
        {"another seed", [](auto& o) { o.seed = 2; }, "(seed differ;"},
        {"more orders", [](auto& o) { o.orders = 600; }, "(orders differ;"},
        {"fewer salespeople", [](auto& o) { o.salespeople = 7; }, "(salespeople differ;"},
        {"no targets", [](auto& o) { o.targets = false; }, "(targets differ;"},
        {"a wider calendar", [](auto& o) { o.calendarYearsAround = 2; }, "(calendarYearsAround differ;"},
        {"the system database missing", [&](auto&) { QFile::remove(systemFile()); }, "ERPSYS.db is missing"},
        {"the company database missing", [&](auto&) { QFile::remove(companyFile()); }, "C01.db is missing"},
        {"a file that is no database", [&](auto&) { writeBytes(systemFile(), QByteArray(4096, 'x')); },
         "cannot be read as demo databases"},
        {"a file without the stamp", sql(companyFile(), "DROP TABLE SALESSTATS_DEMO"),
         "cannot be read as demo databases"},
        {"files of different runs",
         sql(systemFile(), "UPDATE SALESSTATS_DEMO SET VALUE = '9' WHERE NAME = 'seed'"),
         "come from different runs"},
        {"an older stamp format",
         [&](auto&) {
             for (const QString& file : {systemFile(), companyFile()})
                 reader.exec(file,
                             QStringLiteral("UPDATE SALESSTATS_DEMO SET VALUE = '0' WHERE NAME = 'format'"));
         },
         "(format differ;"},
        {"a stamp row unknown",
         [&](auto&) {
             for (const QString& file : {systemFile(), companyFile()})
                 reader.exec(file, QStringLiteral("INSERT INTO SALESSTATS_DEMO VALUES ('extra', '1')"));
         },
         "(extra differ;"},
        {"an order gone", sql(companyFile(), "DELETE FROM COPTC WHERE rowid = 1"),
         "COPTC does not hold the 500"},
        {"a salesperson gone", sql(companyFile(), "DELETE FROM CMSMV WHERE rowid = 1"),
         "CMSMV does not hold the 20"},
        {"the calendar emptied", sql(systemFile(), "DELETE FROM FCMSDT"), "FCMSDT does not cover 2026-03-18"},
        {"a table the program reads gone", sql(systemFile(), "DROP TABLE FCMSFL"), "no such table: FCMSFL"},
        // A link could lead anywhere, even to databases that would serve.
        {"a link to databases that serve",
         [&](auto& o) {
             demo::GeneratorOptions other = o;
             other.folder = elsewhere;
             other.stamp = true;
             demo::generateDemo(other);
             QFile::remove(systemFile());
             QFile::link(QDir(elsewhere).filePath(QStringLiteral("ERPSYS.db")), systemFile());
         },
         "ERPSYS.db is a link"},
        {"asked for fresh ones", [](auto&) {}, "fresh ones were asked for", demo::Renewal::Always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo::GeneratorOptions base = options;
        demo::installDemo(bin(), base, demo::Renewal::Always);
        addUsersFigures();
        demo::GeneratorOptions changed = base;
        c.change(changed);
        const QByteArray linkedTo = digest(QDir(elsewhere).filePath(QStringLiteral("ERPSYS.db")));

        const demo::InstallResult result = demo::installDemo(bin(), changed, c.renewal);
        EXPECT_FALSE(result.kept);
        EXPECT_TRUE(result.regenerated);
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.reason))) << result.reason.toStdString();
        EXPECT_EQ(usersFigures(), std::vector<QString>{});
        // The same databases as a first generation with these options writes elsewhere.
        QTemporaryDir fresh;
        demo::GeneratorOptions first = changed;
        first.folder = fresh.path();
        first.stamp = true;
        demo::generateDemo(first);
        EXPECT_EQ(tables(systemFile()), tables(QDir(fresh.path()).filePath(QStringLiteral("ERPSYS.db"))));
        EXPECT_EQ(tables(companyFile()), tables(QDir(fresh.path()).filePath(QStringLiteral("C01.db"))));
        EXPECT_FALSE(QFileInfo(systemFile()).isSymLink());
        EXPECT_EQ(digest(QDir(elsewhere).filePath(QStringLiteral("ERPSYS.db"))), linkedTo);
        // Now they serve.
        EXPECT_TRUE(demo::installDemo(bin(), changed).kept);
        const settings::DeploymentSettings deployment = settings::readDeploymentSettings(settingsFile());
        EXPECT_EQ(deployment.fileProblem, QString());
        EXPECT_EQ(deployment.serverAddress, options.folder);
    }
}

TEST_F(DemoInstall, SettingsAreWrittenOnlyWhenTheyDifferFromTheDemos) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool written;
    } cases[] = {
        {"as written", [] {}, false},
        {"the demo folder changed by hand",
         [&] {
             writeBytes(settingsFile(), "[Deployment]\nEngine=Embedded\nServerAddress=/somewhere/else\n");
         },
         true},
        {"the login file gone", [&] { QFile::remove(loginFile()); }, true},
    };
    demo::installDemo(bin(), options);
    const QByteArray settings = fileBytes(settingsFile());
    const QByteArray login = fileBytes(loginFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const demo::InstallResult result = demo::installDemo(bin(), options);
        EXPECT_TRUE(result.kept);
        EXPECT_EQ(result.settingsWritten, c.written);
        EXPECT_EQ(fileBytes(settingsFile()), settings);
        EXPECT_EQ(fileBytes(loginFile()), login);
    }
}

// The stamp is a table of its own: the ERP tables are as an unstamped generation writes them, and
// the same options give the same stamp wherever the demo goes.
TEST_F(DemoInstall, TheStampFollowsFromTheOptionsAndLeavesTheErpTablesAlone) {
    demo::installDemo(bin(), options);
    QTemporaryDir otherRoot, unstamped;
    ASSERT_TRUE(QDir(otherRoot.path()).mkdir(QStringLiteral("bin")));
    demo::GeneratorOptions other = options;
    other.folder = demo::defaultDemoFolder(QDir(otherRoot.path()).filePath(QStringLiteral("bin")));
    demo::installDemo(QDir(otherRoot.path()).filePath(QStringLiteral("bin")), other);
    EXPECT_EQ(tables(systemFile()), tables(QDir(other.folder).filePath(QStringLiteral("ERPSYS.db"))));
    EXPECT_EQ(tables(companyFile()), tables(QDir(other.folder).filePath(QStringLiteral("C01.db"))));

    demo::GeneratorOptions plain = options;
    plain.folder = unstamped.path();
    demo::generateDemo(plain);
    for (const auto& [stampedFile, plainFile] :
         {std::pair{systemFile(), QDir(plain.folder).filePath(QStringLiteral("ERPSYS.db"))},
          std::pair{companyFile(), QDir(plain.folder).filePath(QStringLiteral("C01.db"))}}) {
        auto stamped = tables(stampedFile);
        const std::vector<QString> stamp = stamped[QStringLiteral("SALESSTATS_DEMO")];
        stamped.erase(QStringLiteral("SALESSTATS_DEMO"));
        EXPECT_EQ(stamped, tables(plainFile));
        EXPECT_EQ(
            stamp,
            (std::vector<QString>{
                QStringLiteral("calendarYearsAround|1"), QStringLiteral("companyCatalog|C01"),
                QStringLiteral("format|1"), QStringLiteral("orders|500"), QStringLiteral("salespeople|20"),
                QStringLiteral("seed|1"), QStringLiteral("systemCatalog|ERPSYS"), QStringLiteral("targets|1"),
                QStringLiteral("calendarFirstYear|2025"), QStringLiteral("calendarLastYear|2027"),
                QStringLiteral("generatedOn|2026-03-18")}));
    }
}

}  // namespace
