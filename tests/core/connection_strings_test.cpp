#include "base/Exception.h"
#include "base/Text.h"
#include "data/ConnectionStrings.h"
#include "data/DataModule.h"
#include "db/ConnectionString.h"
#include "support/GTestPrinters.h"
#include "support/TdsServer.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

settings::DeploymentSettings deployment() {
    settings::DeploymentSettings s;
    s.serverAddress = QStringLiteral("192.168.1.10");
    s.alternateServer = QStringLiteral("KVA-SQL");
    s.sqlUser = QStringLiteral("sa");
    s.sqlPassword = QStringLiteral("pw1");
    s.systemCatalog = QStringLiteral("DSCSYS");
    return s;
}

}  // namespace

TEST(ConnectionStrings, TheFourStringsForOrdinaryValues) {
    const auto s = deployment();
    EXPECT_EQ(data::sqlLoginCompanyString(s, QStringLiteral("C01")),
              QStringLiteral("Provider=SQLOLEDB.1;Password=pw1;Persist Security Info=False;User ID=sa;"
                             "Initial Catalog='C01';Data Source=192.168.1.10"));
    EXPECT_EQ(
        data::integratedCompanyString(s),
        QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
                       "Initial Catalog=C_KVA;Data Source=KVA-SQL"));
    EXPECT_EQ(data::sqlLoginSystemString(s),
              QStringLiteral("Provider=SQLOLEDB.1;Password=pw1;Persist Security Info=False;User ID=sa;"
                             "Initial Catalog=DSCSYS;Data Source=192.168.1.10"));
    EXPECT_EQ(
        data::integratedSystemString(s),
        QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
                       "Initial Catalog=DSCSYS;Data Source=KVA-SQL"));
}

// Only "C_KVA" byte for byte selects integrated login; the company catalog is the trimmed code.
TEST(ConnectionStrings, TheCompanyCodeSelectsTheModeAndTheCatalog) {
    struct Case {
        QString code;
        bool integrated;
        QString catalog;
    } cases[] = {
        {QStringLiteral("C_KVA"), true, QStringLiteral("C_KVA")},
        {QStringLiteral("c_kva"), false, QStringLiteral("c_kva")},
        {QStringLiteral(" C_KVA"), false, QStringLiteral("C_KVA")},
        {QStringLiteral("C_KVA\t"), false, QStringLiteral("C_KVA")},
        {QString(), false, QString()},
        {QStringLiteral(" A B "), false, QStringLiteral("A B")},
    };
    TestDatabases dbs;
    settings::DeploymentSettings s = deployment();
    s.engine.engine = platform::Engine::Embedded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        DataModule dm(nullptr, s);
        dm.configureCompany(c.code);
        dm.configureSystem(c.code);
        const auto company = platform::ConnectionString::parse(dm.companyDb().connectionString());
        const auto system = platform::ConnectionString::parse(dm.systemDb().connectionString());
        EXPECT_EQ(company.value(QStringLiteral("Integrated Security")).has_value(), c.integrated);
        EXPECT_EQ(system.value(QStringLiteral("Integrated Security")).has_value(), c.integrated);
        EXPECT_EQ(company.value(QStringLiteral("Initial Catalog")), c.catalog);
        EXPECT_EQ(company.value(QStringLiteral("Data Source")),
                  c.integrated ? s.alternateServer : s.serverAddress);
        EXPECT_EQ(system.value(QStringLiteral("Data Source")),
                  c.integrated ? s.alternateServer : s.serverAddress);
    }
}

// No company code, password or server name can add or change a keyword.
TEST(ConnectionStrings, ValuesCannotAddKeywords) {
    const QString attacks[] = {
        QStringLiteral("x';Data Source=elsewhere"),
        QStringLiteral("x\";Data Source=elsewhere"),
        QStringLiteral("x;Data Source=elsewhere"),
        QStringLiteral("a=b"),
        QStringLiteral("' ; '"),
        QStringLiteral("'';Password=x;'"),
    };
    for (const QString& value : attacks) {
        SCOPED_TRACE(value.toStdString());
        settings::DeploymentSettings s = deployment();
        s.sqlPassword = value;
        s.serverAddress = QStringLiteral("db1");
        s.alternateServer = value;
        s.systemCatalog = value;
        const QString strings[] = {data::sqlLoginCompanyString(s, value), data::integratedCompanyString(s),
                                   data::sqlLoginSystemString(s), data::integratedSystemString(s)};
        for (const QString& text : strings) {
            const auto parsed = platform::ConnectionString::parse(text);
            EXPECT_EQ(parsed.pairs().size(), 6u) << text.toStdString();
        }
        const auto company = platform::ConnectionString::parse(strings[0]);
        EXPECT_EQ(company.value(QStringLiteral("Initial Catalog")), platform::trimControl(value));
        EXPECT_EQ(company.value(QStringLiteral("Password")), value);
        EXPECT_EQ(company.value(QStringLiteral("Data Source")), QStringLiteral("db1"));
        const auto integrated = platform::ConnectionString::parse(strings[3]);
        EXPECT_EQ(integrated.value(QStringLiteral("Data Source")), value);
        EXPECT_EQ(integrated.value(QStringLiteral("Initial Catalog")), value);
    }
}

// The system connection is closed and given its final string even when the string stays the same.
TEST(DataModule, ConfiguringAnOpenConnectionClosesItFirst) {
    TestDatabases dbs;
    settings::DeploymentSettings s;
    s.engine.engine = platform::Engine::Embedded;
    s.serverAddress = dbs.folder();
    s.systemCatalog = QStringLiteral("system");
    DataModule dm(nullptr, s);
    EXPECT_EQ(dm.companyDb().connectionTimeout(), 90);
    EXPECT_EQ(dm.systemDb().connectionTimeout(), 60);
    EXPECT_FALSE(dm.systemDb().isOpen());
    const QString initial = dm.systemDb().connectionString();
    platform::Query query;
    query.setConnection(&dm.systemDb());
    query.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM FCMSFL"));
    query.open();
    EXPECT_TRUE(dm.systemDb().isOpen());
    dm.configureSystem(QStringLiteral("C01"));
    EXPECT_FALSE(dm.systemDb().isOpen());
    EXPECT_EQ(dm.systemDb().connectionString(), initial);
    query.open();  // opens again on first use
    EXPECT_TRUE(dm.systemDb().isOpen());
}

// A company code that names no database (none in the login settings file, only blanks, or a
// control character) would let SQL Server open the login's default database, where the jobs
// would write. The company connection refuses it before it logs in, on either engine, and says
// which file and key to look at.
TEST(DataModule, ACompanyCodeThatNamesNoDatabaseIsRefusedBeforeTheLogin) {
    TdsServer server;
    server.setLogin(QStringLiteral("sa"), QStringLiteral("pw1"), {});
    TestDatabases dbs;
    struct Case {
        const char* what;
        QString code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), "gives no company code (MB001 in section [LOGIN_DS])"},
        {"blanks and a tab", QStringLiteral(" \t "), "gives no company code (MB001 in section [LOGIN_DS])"},
        {"a NUL inside", QStringLiteral("C0") + QChar(0) + QStringLiteral("1"),
         "(MB001 in section [LOGIN_DS]) holds a control character"},
        {"a control character inside",
         QStringLiteral("C\x01"
                        "01"),
         "(MB001 in section [LOGIN_DS]) holds a control character"},
    };
    for (const platform::Engine engine : {platform::Engine::SqlServer, platform::Engine::Embedded}) {
        settings::DeploymentSettings s = deployment();
        s.engine.engine = engine;
        s.windowsDirectory = QStringLiteral("/etc/salesstats");
        s.serverAddress = engine == platform::Engine::Embedded
                              ? dbs.folder()
                              : QStringLiteral("127.0.0.1,%1").arg(server.port());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (engine == platform::Engine::Embedded ? ", embedded" : ", SQL Server"));
            DataModule dm(nullptr, s);
            dm.configureCompany(c.code);
            platform::Query query;
            query.setConnection(&dm.companyDb());
            query.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM FADMXX"));
            try {
                query.open();
                ADD_FAILURE() << "the company connection opened";
            } catch (const platform::DatabaseError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("/etc/salesstats/Lonin.Ini")))
                    << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            }
        }
    }
    EXPECT_TRUE(server.requests().empty());
}
