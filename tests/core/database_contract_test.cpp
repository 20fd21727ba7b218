// One body of database behaviour, run on the embedded engine and on the ODBC engine (through
// Debian's SQLite3 ODBC driver), both on SQLite files in a temporary folder.
#include "base/Exception.h"
#include "db/Database.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <climits>
#include <thread>

using platform::Connection;
using platform::DatabaseError;
using platform::Query;

namespace {

constexpr const char* kTable =
    "CREATE TABLE T (ID INTEGER, NAME TEXT, NOTE TEXT, AMOUNT DECIMAL(18, 2), RATE REAL)";
constexpr const char* kEndless =
    "WITH RECURSIVE R(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM R) SELECT COUNT(*) AS N FROM R";

enum class Path { Embedded, Odbc };

// How a connection reaches the catalog C01 of a test folder.
void attach(Connection& connection, Path path, const TestDatabases& db) {
    if (path == Path::Embedded) {
        connection.setEngine({platform::Engine::Embedded});
        connection.setConnectionString(db.connectionString(QStringLiteral("C01")));
        return;
    }
    // The SQLite3 driver takes the file name as it stands (it does not remove braces), so the
    // folder must hold nothing the connection string syntax gives a meaning to.
    const QString file = db.companyPath();
    if (file.contains(u';') || file.contains(u'{') || file.contains(u'}'))
        throw std::runtime_error("temporary folder unusable in an ODBC connection string");
    connection.setBackendFactory([file](const Connection& c) {
        return platform::openOdbc(QStringLiteral("DRIVER={SQLite3};Database=") + file, c.connectionTimeout(),
                                  c.commandTimeout(), QString(), platform::Dialect::Sqlite);
    });
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class DatabaseContract : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        db.exec(db.companyPath(), QString::fromLatin1(kTable));
        attach(connection, GetParam(), db);
        query.setConnection(&connection);
    }

    QStringList column(const QString& sql, const QString& name) {
        query.setSql(sql);
        query.open();
        QStringList values;
        for (query.first(); !query.atEnd(); query.next()) values << query.fieldAsString(name);
        return values;
    }

    TestDatabases db;
    Connection connection;
    Query query;
};

TEST_P(DatabaseContract, BindsIntegerTextAndNullParameters) {
    struct Row {
        qint32 id;
        QString name;
    };
    const std::vector<Row> rows = {
        {INT32_MIN, QStringLiteral("業務名稱")}, {0, QString()}, {INT32_MAX, QStringLiteral("x'y")}};
    query.setSql(QStringLiteral("INSERT INTO T (ID, NAME, NOTE) VALUES (:id, :name, :note)"));
    for (const Row& row : rows) {
        query.setParameter(QStringLiteral("id"), row.id);
        query.setParameter(QStringLiteral("name"), row.name);
        query.setParameterNull(QStringLiteral("note"));
        query.execute();
    }
    // As stored, read outside the system under test.
    EXPECT_EQ(db.rows(db.companyPath(), QStringLiteral("SELECT ID, NAME, NOTE FROM T ORDER BY ID")),
              (std::vector<QString>{QStringLiteral("-2147483648|業務名稱|<null>"),
                                    QStringLiteral("0||<null>"), QStringLiteral("2147483647|x'y|<null>")}));
    // And found again by each kind of parameter.
    query.setSql(QStringLiteral("SELECT ID FROM T WHERE NAME = :name AND NOTE IS NULL AND ID = :id"));
    query.setParameter(QStringLiteral("name"), QStringLiteral("業務名稱"));
    query.setParameter(QStringLiteral("id"), INT32_MIN);
    query.open();
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldValue(QStringLiteral("ID")).toInt(), INT32_MIN);
    query.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE NOTE = :note"));
    query.setParameterNull(QStringLiteral("note"));
    query.open();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("N")), QStringLiteral("0"));  // Null equals nothing
}

TEST_P(DatabaseContract, NamedParameterRules) {
    struct Case {
        const char* sql;
        QStringList names;
        const char* value;  // read with a = 7 and b = "w"
    };
    const std::vector<Case> cases = {
        {"SELECT :a AS V", {"a"}, "7"},
        {"SELECT ':a' || :b AS V", {"b"}, ":aw"},
        {"SELECT \"ID\" || ':a' || (:a) AS V FROM (SELECT 1 AS ID)", {"a"}, "1:a7"},
        {"SELECT :a || '-' || :a AS V", {"a"}, "7-7"},
        {"SELECT (:a) || :b AS V", {"a", "b"}, "7w"},
        {"SELECT :b AS V, 1 AS W", {"b"}, "w"},
        {"SELECT :a\r\nAS V", {"a"}, "7"},
        {"SELECT :a\nAS V", {"a"}, "7"},
        {"SELECT 1 AS X, :b AS V;", {"b"}, "w"},
        {"SELECT 'it''s :a' || :b AS V", {"b"}, "it's :aw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        query.setSql(QString::fromUtf8(c.sql));
        ASSERT_EQ(query.parameterNames(), c.names);
        for (const QString& name : c.names) {
            if (name == u"a") query.setParameter(name, 7);
            if (name == u"b") query.setParameter(name, QStringLiteral("w"));
        }
        query.open();
        EXPECT_EQ(query.fieldAsString(QStringLiteral("V")), QString::fromUtf8(c.value));
    }
    query.setSql(QStringLiteral("SELECT :a AS V"));
    EXPECT_EQ(errorOf([&] { query.setParameter(QStringLiteral("x"), 1); }),
              QStringLiteral("Parameter 'x' not found"));
}

TEST_P(DatabaseContract, ResultsAndNavigation) {
    for (int id : {3, 1, 2}) db.exec(db.companyPath(), QStringLiteral("INSERT INTO T (ID) VALUES (?)"), {id});
    query.setSql(QStringLiteral("SELECT ID FROM T ORDER BY ID"));
    query.open();
    EXPECT_TRUE(query.isActive());
    EXPECT_EQ(query.recordCount(), 3);
    QStringList seen;
    for (; !query.atEnd(); query.next()) seen << query.fieldAsString(QStringLiteral("id"));
    EXPECT_EQ(seen, (QStringList{"1", "2", "3"}));
    query.next();  // past the end stays there
    EXPECT_TRUE(query.atEnd());
    query.first();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("ID")), QStringLiteral("1"));
    EXPECT_EQ(errorOf([&] { query.fieldAsString(QStringLiteral("x")); }),
              QStringLiteral("Field 'x' not found"));

    query.setSql(QStringLiteral("SELECT ID FROM T WHERE ID > :id"));
    query.setParameter(QStringLiteral("id"), 3);
    query.open();
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_TRUE(query.atEnd());
    query.close();
    EXPECT_EQ(query.recordCount(), 0);
}

TEST_P(DatabaseContract, TextFormsOfNumbers) {
    for (const char* amount : {"1234.50", "10.00", "0.05", "0.10", "0.20"}) {
        db.exec(db.companyPath(), QStringLiteral("INSERT INTO T (NAME, AMOUNT) VALUES (?, ?)"),
                {QString::fromLatin1(amount), QString::fromLatin1(amount)});
    }
    db.exec(db.companyPath(),
            QStringLiteral("INSERT INTO T (NAME, AMOUNT, RATE) VALUES ('null', NULL, 0.1)"));
    struct Case {
        const char* sql;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"SELECT AMOUNT AS V FROM T WHERE NAME = '1234.50'", "1234.5"},
        {"SELECT AMOUNT AS V FROM T WHERE NAME = '10.00'", "10"},
        {"SELECT AMOUNT AS V FROM T WHERE NAME = '0.05'", "0.05"},
        {"SELECT AMOUNT AS V FROM T WHERE NAME = 'null'", ""},
        {"SELECT SUM(AMOUNT) AS V FROM T WHERE NAME IN ('0.10', '0.20')", "0.3"},
        {"SELECT 0.1 + 0.2 AS V", "0.3"},
        {"SELECT RATE + 0.2 AS V FROM T WHERE NAME = 'null'", "0.3"},
        {"SELECT 7 AS V", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(column(QString::fromLatin1(c.sql), QStringLiteral("V")),
                  QStringList{QString::fromLatin1(c.text)});
    }
}

TEST_P(DatabaseContract, ValuesAndTheirConversions) {
    db.exec(db.companyPath(), QStringLiteral("INSERT INTO T (ID, NAME, NOTE) VALUES (42, '業務名稱', NULL)"));
    query.setSql(QStringLiteral("SELECT ID, NAME, NOTE FROM T"));
    query.open();
    EXPECT_EQ(query.fieldValue(QStringLiteral("ID")).toInt(), 42);
    EXPECT_EQ(query.fieldValue(QStringLiteral("NAME")).toString(), QStringLiteral("業務名稱"));
    const platform::Variant note = query.fieldValue(QStringLiteral("NOTE"));
    EXPECT_TRUE(note.isNull());
    EXPECT_EQ(query.fieldAsString(QStringLiteral("NOTE")), QString());
    EXPECT_EQ(errorOf([&] { note.toInt(); }), QStringLiteral("Invalid variant type conversion"));
    EXPECT_EQ(errorOf([&] { note.toString(); }), QStringLiteral("Invalid variant type conversion"));
    EXPECT_EQ(errorOf([&] { query.fieldValue(QStringLiteral("NAME")).toInt(); }),
              QStringLiteral("Invalid variant type conversion"));
}

TEST_P(DatabaseContract, LongTextArrivesWhole) {
    // Longer than any one read of a driver, with characters of several bytes across each seam.
    const QString text = QStringLiteral("a業務名稱").repeated(3000);
    query.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, :name)"));
    query.setParameter(QStringLiteral("name"), text);
    query.execute();
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM T"), QStringLiteral("NAME")), QStringList{text});
}

TEST_P(DatabaseContract, OpeningAStatementWithoutRowsFailsWithoutRunningIt) {
    query.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (:id)"));
    query.setParameter(QStringLiteral("id"), 1);
    EXPECT_EQ(errorOf([&] { query.open(); }), QString::fromLatin1(platform::kNoResultSet));
    EXPECT_FALSE(query.isActive());
    EXPECT_EQ(db.rows(db.companyPath(), QStringLiteral("SELECT COUNT(*) FROM T")), std::vector<QString>{"0"});
    query.execute();  // the same text still runs as a command
    EXPECT_EQ(db.rows(db.companyPath(), QStringLiteral("SELECT COUNT(*) FROM T")), std::vector<QString>{"1"});
}

TEST_P(DatabaseContract, ConnectionOpensOnFirstUseAndStaysOpen) {
    EXPECT_FALSE(connection.isOpen());
    // A temporary table lives exactly as long as its session.
    query.setSql(QStringLiteral("CREATE TEMP TABLE S (X INTEGER)"));
    query.execute();
    EXPECT_TRUE(connection.isOpen());
    query.setSql(QStringLiteral("INSERT INTO S VALUES (5)"));
    query.execute();
    EXPECT_EQ(column(QStringLiteral("SELECT X FROM S"), QStringLiteral("X")), QStringList{"5"});
    EXPECT_TRUE(connection.isOpen());
    connection.close();
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(errorOf([&] {
                    column(QStringLiteral("SELECT X FROM S"), QStringLiteral("X"));
                }).contains(u"no such table"));
    EXPECT_TRUE(connection.isOpen());
}

TEST_P(DatabaseContract, StatementTimeOutStopsALongQuery) {
    connection.setCommandTimeout(1);
    query.setSql(QString::fromLatin1(kEndless));
    const QString message = errorOf([&] { query.open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("timeout"), Qt::CaseInsensitive)) << message.toStdString();
    // The session is still usable afterwards, the same text included.
    EXPECT_EQ(column(QStringLiteral("SELECT 1 AS V"), QStringLiteral("V")), QStringList{"1"});
    query.setSql(QString::fromLatin1(kEndless));
    EXPECT_TRUE(errorOf([&] { query.open(); }).contains(QStringLiteral("timeout"), Qt::CaseInsensitive));
}

// What the statements of a transaction store is kept together on commit and dropped together on
// rollback; closing the connection in the middle drops it too.
TEST_P(DatabaseContract, ATransactionStoresAllOrNothing) {
    auto insert = [&](qint32 id) {
        query.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, 'x')"));
        query.setParameter(QStringLiteral("ID"), id);
        query.execute();
    };
    auto stored = [&] { return db.rows(db.companyPath(), QStringLiteral("SELECT ID FROM T ORDER BY ID")); };

    connection.beginTransaction();
    EXPECT_TRUE(connection.inTransaction());
    insert(1);
    insert(2);
    connection.commitTransaction();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(stored(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));

    connection.beginTransaction();
    insert(3);
    connection.rollbackTransaction();
    EXPECT_EQ(stored(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));

    connection.beginTransaction();
    insert(4);
    connection.close();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(stored(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));

    // Outside a transaction each statement stores at once, as before.
    insert(5);
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(errorOf([&] { connection.commitTransaction(); }), QStringLiteral("No transaction is active"));
}

// A user's Stop, from another thread: the statement running ends with Cancelled, so does every
// later one until resume(), and a transaction interrupted half-way rolls back whole.
TEST_P(DatabaseContract, AnInterruptStopsTheRunningStatementUntilResumed) {
    connection.setCommandTimeout(60);
    query.setSql(QString::fromLatin1(kEndless));
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection.interrupt();
    });
    bool cancelled = false;
    try {
        query.open();
    } catch (const platform::Cancelled&) {
        cancelled = true;
    }
    stopper.join();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    auto insert = [&](qint32 id) {
        query.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, 'x')"));
        query.setParameter(QStringLiteral("ID"), id);
        query.execute();
    };
    EXPECT_THROW(insert(1), platform::Cancelled);
    connection.resume();
    connection.beginTransaction();
    insert(2);
    connection.interrupt();
    EXPECT_THROW(insert(3), platform::Cancelled);
    EXPECT_EQ(errorOf([&] { connection.rollbackTransaction(); }), QStringLiteral("<no error>"));
    connection.resume();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) AS N FROM T"), QStringLiteral("N")), QStringList{"0"});
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseContract, ::testing::Values(Path::Embedded, Path::Odbc),
                         [](const ::testing::TestParamInfo<Path>& engine) {
                             return engine.param == Path::Embedded ? "Embedded" : "Odbc";
                         });

// ---------------------------------------------------------------------------------------------
// The embedded engine's own rules for files.

class EmbeddedFiles : public ::testing::Test {
  protected:
    QString openError(const QString& folder, const QString& catalog) {
        Connection connection;
        connection.setEngine({platform::Engine::Embedded});
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=\"%1\";Data Source=\"%2\"")
                .arg(catalog, folder));
        Query query;
        query.setConnection(&connection);
        query.setSql(QStringLiteral("SELECT 1 AS V"));
        return errorOf([&] { query.open(); });
    }

    TestDatabases db;
};

TEST_F(EmbeddedFiles, MissingDatabaseFailsAndIsNotCreated) {
    const QString message = openError(db.folder(), QStringLiteral("NOPE"));
    EXPECT_TRUE(message.contains(u"NOPE")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(db.companyPath(QStringLiteral("NOPE"))));
}

TEST_F(EmbeddedFiles, CatalogsThatLeaveTheFolderAreRefused) {
    // Each refused name would otherwise reach a real database file.
    const QString inner = QDir(db.folder()).filePath(QStringLiteral("inner"));
    ASSERT_TRUE(QDir().mkpath(QDir(inner).filePath(QStringLiteral("a"))));
    db.createCompany(QStringLiteral("x"));  // beside "inner"
    ASSERT_TRUE(
        QFile::copy(db.companyPath(QStringLiteral("x")), QDir(inner).filePath(QStringLiteral("a/b.db"))));
    ASSERT_TRUE(
        QFile::copy(db.companyPath(QStringLiteral("x")), QDir(inner).filePath(QStringLiteral(".db"))));
    ASSERT_EQ(openError(QDir(inner).filePath(QStringLiteral("a")), QStringLiteral("b")),
              QStringLiteral("<no error>"));
    for (const QString& catalog : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                                   QString(), QString::fromUtf16(u"a/b\0", 4)}) {
        SCOPED_TRACE(catalog.toStdString());
        EXPECT_TRUE(openError(inner, catalog).contains(u"not a valid database name"));
    }
}

TEST_F(EmbeddedFiles, TwoConnectionsBothAddRows) {
    Connection first, second;
    Query a, b;
    for (auto [connection, query] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        connection->setEngine({platform::Engine::Embedded});
        connection->setConnectionString(db.connectionString(QStringLiteral("C01")));
        query->setConnection(connection);
        query->setSql(QStringLiteral("INSERT INTO CMSMV (MV001, MV002) VALUES (:id, :name)"));
    }
    a.setSql(QStringLiteral("BEGIN IMMEDIATE"));
    a.execute();
    a.setSql(QStringLiteral("INSERT INTO CMSMV (MV001, MV002) VALUES (:id, :name)"));
    a.setParameter(QStringLiteral("id"), QStringLiteral("A"));
    a.setParameter(QStringLiteral("name"), QStringLiteral("甲"));
    a.execute();
    // The first holds the write lock for a moment; the second waits for it instead of failing.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Query c;
        c.setConnection(&first);
        c.setSql(QStringLiteral("COMMIT"));
        c.execute();
    });
    b.setParameter(QStringLiteral("id"), QStringLiteral("B"));
    b.setParameter(QStringLiteral("name"), QStringLiteral("乙"));
    const QString error = errorOf([&] { b.execute(); });
    commit.join();
    EXPECT_EQ(error, QStringLiteral("<no error>"));
    EXPECT_EQ(db.rows(db.companyPath(), QStringLiteral("SELECT MV001, MV002 FROM CMSMV ORDER BY MV001")),
              (std::vector<QString>{QStringLiteral("A|甲"), QStringLiteral("B|乙")}));
}

}  // namespace
