// The SQL Server engine for real: the program's ODBC engine drives the FreeTDS driver, which talks
// TDS 7.4 to the stand-in server of tests/support/tds_server.py. What the server received is read
// back from its request log, so each case checks both ends: what the caller gets and what went
// over the wire.
#include "base/Exception.h"
#include "db/Database.h"
#include "support/TdsServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

using platform::Connection;
using platform::DatabaseError;
using platform::Query;
using platform::Variant;
using Clock = std::chrono::steady_clock;
using Reply = TdsServer::Reply;

namespace {

// Holds ";" and "{", so that a quoting fault shows.
const QString kUser = QStringLiteral("sa");
// These cases are about the protocol, on a stand-in server that does not encrypt (the encrypted
// sessions have tests of their own): the connections opt out of encryption.
const platform::EngineSettings kFreeTdsInClear{platform::Engine::SqlServer, QStringLiteral("FreeTDS"),
                                               platform::TransportSecurity{false, false, {}}};
const QString kPassword = QStringLiteral("p@ss;W0rd{x");

// The engine asks once per connection for the database's code page, when the first text that is
// not plain ASCII is bound; that request is no run of the statement under test.
bool isCodePageQuery(const TdsServer::Request& r) {
    return r.text.contains(QStringLiteral("COLLATIONPROPERTY"));
}

// A parameter value of either kind.
struct ParamValueCase {
    std::optional<QString> text;
    std::optional<qint32> number;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class TdsServerTest : public ::testing::Test {
  protected:
    void SetUp() override { server.setLogin(kUser, kPassword, {QStringLiteral("C01")}); }

    // A closed connection to the server, opened on first use.
    std::unique_ptr<Connection> connection(const QString& user = kUser, const QString& password = kPassword,
                                           const QString& catalog = QStringLiteral("C01")) {
        auto c = std::make_unique<Connection>();
        c->setEngine(kFreeTdsInClear);
        c->setConnectionTimeout(10);
        c->setConnectionString(server.connectionString(user, password, catalog));
        return c;
    }

    // The message of the failure of `action`, or nothing when it did not fail.
    template <typename Action>
    static std::optional<QString> failure(Action action) {
        try {
            action();
        } catch (const DatabaseError& e) {
            return e.message();
        }
        return std::nullopt;
    }

    // Everything the driver sent got a scripted or a server's own answer, and no packet was
    // malformed.
    void expectNothingUnanswered() {
        for (const auto& r : server.requests()) {
            EXPECT_NE(r.raw[QStringLiteral("reply")].toString(), QStringLiteral("unknown"))
                << r.kind.toStdString() << ": " << r.text.toStdString();
        }
        EXPECT_EQ(server.serverErrors(), QString());
    }

    TdsServer server;
};

// ---------------------------------------------------------------------------------------------
// Login

TEST_F(TdsServerTest, ALoginArrivesWithItsUserCatalogAndPasswordAtTds74) {
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto c = connection();
    Query query;
    query.setConnection(c.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    query.open();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));

    const auto all = server.requests();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].kind, QStringLiteral("prelogin"));
    EXPECT_EQ(all[1].kind, QStringLiteral("login"));
    const QJsonObject& login = all[1].raw;
    EXPECT_EQ(login[QStringLiteral("user")].toString(), kUser);
    EXPECT_EQ(login[QStringLiteral("database")].toString(), QStringLiteral("C01"));
    EXPECT_EQ(login[QStringLiteral("tds_version")].toString(), QStringLiteral("7.4"));
    EXPECT_FALSE(login[QStringLiteral("integrated")].toBool());
    EXPECT_TRUE(login[QStringLiteral("password_matched")].toBool());
    EXPECT_EQ(login[QStringLiteral("password_length")].toInt(), kPassword.size());
    EXPECT_GE(login[QStringLiteral("packet_size")].toInt(), 512);
    // Whatever the driver sends on its own between the login and the statement is answered.
    for (size_t i = 2; i < all.size(); ++i) {
        if (TdsServer::normalise(all[i].text) != QStringLiteral("SELECT 1 AS V"))
            RecordProperty("sent_at_connect_" + std::to_string(i), all[i].text.toStdString());
    }
    EXPECT_FALSE(server.requestsFor(QStringLiteral("SELECT 1 AS V")).empty());
    EXPECT_FALSE(server.rawLog().contains(kPassword.toUtf8()));
    expectNothingUnanswered();
}

TEST_F(TdsServerTest, ALoginRefusedByTheServerShowsItsMessageAndNeverThePassword) {
    struct Case {
        const char* what;
        QString user, password, catalog;
        QString message;  // part of the failure the caller must see
        bool passwordMatched;
    };
    const std::vector<Case> cases = {
        {"wrong password", kUser, QStringLiteral("Wrong;pass{9"), QStringLiteral("C01"),
         QStringLiteral("Login failed for user 'sa'."), false},
        {"unknown user", QStringLiteral("clerk"), kPassword, QStringLiteral("C01"),
         QStringLiteral("Login failed for user 'clerk'."), true},
        {"unknown catalog", kUser, kPassword, QStringLiteral("C99"),
         QStringLiteral("Cannot open database \"C99\" requested by the login. The login failed."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        auto conn = connection(c.user, c.password, c.catalog);
        Query query;
        query.setConnection(conn.get());
        query.setSql(QStringLiteral("SELECT 1 AS V"));
        const auto message = failure([&] { query.open(); });
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(c.message)) << message->toStdString();
        EXPECT_FALSE(message->contains(c.password)) << message->toStdString();
        EXPECT_FALSE(conn->isOpen());
        const auto logins = server.requests(QStringLiteral("login"));
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].raw[QStringLiteral("user")].toString(), c.user);
        EXPECT_EQ(logins[0].raw[QStringLiteral("database")].toString(), c.catalog);
        EXPECT_EQ(logins[0].raw[QStringLiteral("password_matched")].toBool(), c.passwordMatched);
        EXPECT_EQ(logins[0].raw[QStringLiteral("password_length")].toInt(), c.password.size());
        EXPECT_TRUE(server.requests(QStringLiteral("rpc")).empty());
        EXPECT_FALSE(server.rawLog().contains(c.password.toUtf8()));
    }
    EXPECT_EQ(server.serverErrors(), QString());
}

// Each user signs in with a login of their own, and several stay signed in at once: the server
// answers the same statement as each one's permissions allow, and refuses another login's password.
TEST_F(TdsServerTest, EachLoginGetsItsOwnAnswerToTheSameStatement) {
    const QString sql = QStringLiteral("SELECT Qty FROM Invoice");
    const QString clerk = QStringLiteral("clerk");
    const QString clerkPassword = QStringLiteral("Clerk;pw{2");
    server.addLogin(clerk, clerkPassword, {QStringLiteral("C01")});
    server.setReply(sql, Reply::result({TdsServer::integer(QStringLiteral("Qty"))}, {{7}}));
    server.setReplyFor(clerk, sql, Reply::permissionDenied(QStringLiteral("Invoice"), QStringLiteral("C01")));

    struct Case {
        const char* what;
        QString user, password;
        QString failure;  // part of the failure the caller sees; none: the statement reads 7
        QString login;    // the server's outcome of the login
    };
    const std::vector<Case> cases = {
        {"may read the table", kUser, kPassword, {}, QStringLiteral("ok")},
        {"may not read it", clerk, clerkPassword,
         QStringLiteral(
             "The SELECT permission was denied on the object 'Invoice', database 'C01', schema 'dbo'."),
         QStringLiteral("ok")},
        {"the other login's password", clerk, kPassword, QStringLiteral("Login failed for user 'clerk'."),
         QStringLiteral("error 18456")},
    };
    std::vector<std::unique_ptr<Connection>> connections;  // all kept open to the end
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        connections.push_back(connection(c.user, c.password));
        Query query;
        query.setConnection(connections.back().get());
        query.setSql(sql);
        const auto message = failure([&] { query.open(); });
        if (c.failure.isEmpty()) {
            ASSERT_FALSE(message.has_value()) << message->toStdString();
            EXPECT_EQ(query.fieldAsString(QStringLiteral("Qty")), QStringLiteral("7"));
        } else {
            ASSERT_TRUE(message.has_value());
            EXPECT_TRUE(message->contains(c.failure)) << message->toStdString();
        }
        EXPECT_EQ(connections.back()->isOpen(), c.login == QStringLiteral("ok"));
        const auto logins = server.requests(QStringLiteral("login"));
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].user, c.user);
        EXPECT_EQ(logins[0].raw[QStringLiteral("outcome")].toString(), c.login);
        // The statement reached the server as this user's, on this connection, or not at all.
        const auto runs = server.requestsFor(sql);
        EXPECT_EQ(runs.empty(), c.login != QStringLiteral("ok"));
        for (const auto& r : runs) {
            EXPECT_EQ(r.user, c.user);
            EXPECT_EQ(r.connection, logins[0].connection);
        }
        expectNothingUnanswered();
    }
    // The first user, still signed in beside the second, still reads: the answer follows the
    // connection's login, not the last one to sign in.
    server.clearRequests();
    Query again;
    again.setConnection(connections.front().get());
    again.setSql(sql);
    again.open();
    EXPECT_EQ(again.fieldAsString(QStringLiteral("Qty")), QStringLiteral("7"));
    const auto runs = server.requestsFor(sql);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().user, kUser);
}

// Chinese in the login's values must reach the server as the same characters.
TEST_F(TdsServerTest, ALoginWithAChineseCatalogAndPasswordArrivesIntact) {
    const QString password = QStringLiteral("銷售;密碼{1");
    const QString catalog = QStringLiteral("業務資料");
    server.setLogin(kUser, password, {catalog});
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection(kUser, password, catalog);
    Query query;
    query.setConnection(conn.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    const auto message = failure([&] { query.open(); });
    EXPECT_FALSE(message.has_value()) << message.value_or(QString()).toStdString();
    const auto logins = server.requests(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].raw[QStringLiteral("database")].toString(), catalog);
    EXPECT_TRUE(logins[0].raw[QStringLiteral("password_matched")].toBool());
    EXPECT_EQ(logins[0].raw[QStringLiteral("password_length")].toInt(), password.size());
}

// Trusted_Connection=yes sends no user name, so FreeTDS turns to Kerberos (GSSAPI). Without a
// ticket it gives up after the PRELOGIN, before any LOGIN7 leaves the machine.
TEST_F(TdsServerTest, AnIntegratedLoginWithoutAKerberosTicketFailsBeforeTheLogin) {
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("KRB5CCNAME");
    const bool hadCache = qEnvironmentVariableIsSet("KRB5CCNAME");
    qputenv("KRB5CCNAME", ("FILE:" + QDir(empty.path()).filePath(QStringLiteral("no-ticket"))).toUtf8());

    Connection c;
    c.setEngine(kFreeTdsInClear);
    c.setConnectionTimeout(10);
    c.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                       "Initial Catalog=C01;Data Source=127.0.0.1,%1")
            .arg(server.port()));
    Query query;
    query.setConnection(&c);
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    const auto start = Clock::now();
    const auto message = failure([&] { query.open(); });
    const double seconds = secondsSince(start);
    if (hadCache)
        qputenv("KRB5CCNAME", saved);
    else
        qunsetenv("KRB5CCNAME");

    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(QStringLiteral("Unable to connect to data source")))
        << message->toStdString();
    EXPECT_TRUE(message->contains(QStringLiteral("Adaptive Server connection failed")))
        << message->toStdString();
    EXPECT_FALSE(c.isOpen());
    EXPECT_LT(seconds, 15.0);  // a hang check: the failure comes at once
    EXPECT_EQ(server.requests(QStringLiteral("prelogin")).size(), 1u);
    EXPECT_TRUE(server.requests(QStringLiteral("login")).empty());
    EXPECT_EQ(server.serverErrors(), QString());
}

// ---------------------------------------------------------------------------------------------
// Results

TEST_F(TdsServerTest, TypedColumnsReadBackExactly) {
    const QString sql = QStringLiteral("SELECT T1, T2, T4, T8, D18, D38, N, V FROM Sample");
    const std::vector<TdsServer::Column> columns = {
        TdsServer::integer(QStringLiteral("T1"), 1),      TdsServer::integer(QStringLiteral("T2"), 2),
        TdsServer::integer(QStringLiteral("T4"), 4),      TdsServer::integer(QStringLiteral("T8"), 8),
        TdsServer::decimal(QStringLiteral("D18"), 18, 2), TdsServer::decimal(QStringLiteral("D38"), 38, 6),
        TdsServer::nvarchar(QStringLiteral("N"), 40),     TdsServer::varchar(QStringLiteral("V"), 40),
    };
    struct Case {
        TdsServer::Row values;
        QStringList texts;  // fieldAsString of each column; NULL reads as ""
    };
    const QJsonValue null;
    const std::vector<Case> cases = {
        {{255, -32768, -2147483647 - 1, QJsonValue(qint64(-9223372036854775807LL - 1)),
          QStringLiteral("-9999999999999999.99"), QStringLiteral("-99999999999999999999999999999999.999999"),
          QStringLiteral("台灣銷售統計"), QStringLiteral("客戶名稱")},
         {"255", "-32768", "-2147483648", "-9223372036854775808", "-9999999999999999.99",
          "-99999999999999999999999999999999.999999", "台灣銷售統計", "客戶名稱"}},
        {{0, 32767, 2147483647, QJsonValue(qint64(9223372036854775807LL)), QStringLiteral("1234567890123.45"),
          QStringLiteral("12345678901234.567891"), QStringLiteral("繁體中文 ABC 123"),
          QStringLiteral("台北市 信義區")},
         {"0", "32767", "2147483647", "9223372036854775807", "1234567890123.45", "12345678901234.567891",
          "繁體中文 ABC 123", "台北市 信義區"}},
        // 15 to 18 significant digits, past what a double holds exactly.
        {{1, 1, 1, 1, QStringLiteral("12345678901234.56"), QStringLiteral("123456789012.345678"),
          QStringLiteral(""), QStringLiteral("")},
         {"1", "1", "1", "1", "12345678901234.56", "123456789012.345678", "", ""}},
        {{2, 2, 2, 2, QStringLiteral("123456789012345.67"), QStringLiteral("0.000001"), QStringLiteral("銷"),
          QStringLiteral("銷")},
         {"2", "2", "2", "2", "123456789012345.67", "0.000001", "銷", "銷"}},
        {{3, 3, 3, 3, QStringLiteral("-0.01"), QStringLiteral("-1.5"), QStringLiteral("數量"),
          QStringLiteral("數量")},
         {"3", "3", "3", "3", "-0.01", "-1.5", "數量", "數量"}},
        {{null, null, null, null, null, null, null, null}, {"", "", "", "", "", "", "", ""}},
    };
    std::vector<TdsServer::Row> rows;
    for (const Case& c : cases) rows.push_back(c.values);
    server.setReply(sql, Reply::result(columns, rows));

    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(sql);
    query.open();
    ASSERT_EQ(query.recordCount(), static_cast<int>(cases.size()));
    query.first();
    for (const Case& c : cases) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString name = columns[i].name;
            SCOPED_TRACE(name.toStdString() + " = " + c.texts[static_cast<qsizetype>(i)].toStdString());
            const Variant value = query.fieldValue(name);
            EXPECT_EQ(query.fieldAsString(name), c.texts[static_cast<qsizetype>(i)]);
            if (c.values[i].isNull()) {
                EXPECT_TRUE(value.isNull());
            } else if (i < 4) {
                EXPECT_EQ(value.kind(), Variant::Kind::Integer);
            } else if (i == 4) {
                EXPECT_EQ(value.kind(), Variant::Kind::Decimal);
            } else if (i == 5) {
                // The engine's exact decimal ends at 2^126 (about 8.5e37); a decimal(38,6) beyond
                // that is kept as its exact text, which is what the text check above reads.
                EXPECT_NE(value.kind(), Variant::Kind::Real);
            } else {
                EXPECT_EQ(value.kind(), Variant::Kind::Text);
            }
        }
        query.next();
    }
    EXPECT_TRUE(query.atEnd());
    expectNothingUnanswered();
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST_F(TdsServerTest, BoundTextAndIntegerParametersArriveWithTheirTdsTypes) {
    const QString sql =
        QStringLiteral("SELECT Name FROM Customer WHERE Company = :Company AND XX003 = :XX003");
    const QString sent = QStringLiteral("SELECT Name FROM Customer WHERE Company = ? AND XX003 = ?");
    server.setReply(
        sent, Reply::result({TdsServer::nvarchar(QStringLiteral("Name"), 20)}, {{QStringLiteral("台北")}}));
    struct Case {
        std::optional<QString> company;  // nothing: NULL
        qint32 xx003;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("台北分公司"), 42},
        {QStringLiteral("A"), -2147483647 - 1},
        {std::nullopt, 2147483647},
        {QStringLiteral("客戶 一號"), 0},
    };
    auto conn = connection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company.value_or(QStringLiteral("<null>")).toStdString());
        server.clearRequests();
        Query query;
        query.setConnection(conn.get());
        query.setSql(sql);
        if (c.company)
            query.setParameter(QStringLiteral("Company"), *c.company);
        else
            query.setParameterNull(QStringLiteral("Company"));
        query.setParameter(QStringLiteral("XX003"), c.xx003);
        query.open();
        EXPECT_EQ(query.fieldAsString(QStringLiteral("Name")), QStringLiteral("台北"));

        // The run that carried values: sp_execute or sp_prepexec, never sp_prepare.
        std::vector<TdsServer::Request> runs;
        for (auto& r : server.requestsFor(sent)) {
            if (r.proc != QStringLiteral("sp_prepare")) runs.push_back(r);
        }
        ASSERT_EQ(runs.size(), 1u);
        const auto& params = runs[0].params;
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0].type, QStringLiteral("BIGVARCHAR"));
        EXPECT_EQ(params[0].collation, QStringLiteral("0404d00000"));  // the server's code page 950
        if (c.company)
            EXPECT_EQ(params[0].value.toString(), *c.company);
        else
            EXPECT_TRUE(params[0].value.isNull());
        EXPECT_EQ(params[1].type, QStringLiteral("INTN"));
        EXPECT_EQ(params[1].size, 4);
        EXPECT_EQ(params[1].value.toInteger(), c.xx003);
    }
    expectNothingUnanswered();
}

// The engine keeps a statement prepared and binds it again for every run. Each run must carry its
// own values, cost few round trips and leave no prepared handle behind on the server.
TEST_F(TdsServerTest, TheSameStatementRunTwiceCarriesEachRunsValues) {
    struct Case {
        const char* what;
        QString sql;   // as the program writes it
        QString sent;  // as it reaches the driver
        bool query;    // Open, else ExecSQL
        bool withParameters;
    };
    const std::vector<Case> cases = {
        {"query with parameters",
         QStringLiteral("SELECT Qty FROM Stock WHERE Company = :Company AND XX003 = :XX003"),
         QStringLiteral("SELECT Qty FROM Stock WHERE Company = ? AND XX003 = ?"), true, true},
        {"query without parameters", QStringLiteral("SELECT Qty FROM Stock"),
         QStringLiteral("SELECT Qty FROM Stock"), true, false},
        {"update with parameters", QStringLiteral("UPDATE Stock SET Qty = :XX003 WHERE Company = :Company"),
         QStringLiteral("UPDATE Stock SET Qty = ? WHERE Company = ?"), false, true},
    };
    auto conn = connection();
    static const QRegularExpression marker(QStringLiteral("@P\\d+"));
    auto sentForm = [](const QString& text) {
        return TdsServer::normalise(text).replace(marker, QStringLiteral("?"));
    };
    std::map<int, QString> live;  // handles prepared on the server and not given back, with their text
    size_t seen = 0;              // requests already looked at
    // The calls made since the last look, with the handles they prepared and gave back.
    auto next = [&] {
        std::vector<TdsServer::Request> calls;
        const auto all = server.requests();
        for (size_t i = seen; i < all.size(); ++i) {
            const auto& r = all[i];
            EXPECT_NE(r.kind, QStringLiteral("batch")) << r.text.toStdString();
            EXPECT_NE(r.kind, QStringLiteral("attention")) << r.text.toStdString();
            if (r.kind != QStringLiteral("rpc")) continue;
            const int handle = r.raw[QStringLiteral("handle")].toInt();
            if (r.proc == QStringLiteral("sp_prepare") || r.proc == QStringLiteral("sp_prepexec"))
                live[handle] = sentForm(r.text);
            if (r.proc == QStringLiteral("sp_unprepare")) {
                EXPECT_EQ(live.erase(handle), 1u) << handle;
            }
            if (!isCodePageQuery(r)) calls.push_back(r);
        }
        seen = all.size();
        return calls;
    };
    auto liveFor = [&](const QString& sent) {
        return std::count_if(live.begin(), live.end(), [&](const auto& h) { return h.second == sent; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(c.sent, c.query ? Reply::result({TdsServer::integer(QStringLiteral("Qty"))}, {{7}})
                                        : Reply::rowCount(1));
        Query query;
        query.setConnection(conn.get());
        query.setSql(c.sql);
        next();
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            const QString company = QStringLiteral("公司%1").arg(run);
            if (c.withParameters) {
                query.setParameter(QStringLiteral("Company"), company);
                query.setParameter(QStringLiteral("XX003"), run * 100);
            }
            if (c.query) {
                query.open();
                EXPECT_EQ(query.fieldAsString(QStringLiteral("Qty")), QStringLiteral("7"));
            } else {
                query.execute();
            }
            const auto requests = next();
            QStringList procs;
            for (const auto& r : requests) procs << r.proc;
            RecordProperty(std::string(c.what) + " run " + std::to_string(run),
                           procs.join(u' ').toStdString());
            // The first run prepares and runs in one round trip; a run again is one sp_execute
            // with the new values in the buffers bound the first time. One prepared handle per
            // statement.
            EXPECT_EQ(requests.size(), 1u) << procs.join(u' ').toStdString();
            if (run > 1) {
                EXPECT_EQ(procs, QStringList{QStringLiteral("sp_execute")});
            }
            EXPECT_LE(liveFor(c.sent), 1) << procs.join(u' ').toStdString();
            // The last call ran the statement with this run's values.
            ASSERT_FALSE(requests.empty());
            const auto& last = requests.back();
            EXPECT_TRUE(last.proc == QStringLiteral("sp_execute") ||
                        last.proc == QStringLiteral("sp_prepexec"))
                << last.proc.toStdString();
            EXPECT_EQ(sentForm(last.text), c.sent);
            if (c.withParameters) {
                ASSERT_EQ(last.params.size(), 2u);
                const int text = c.query ? 0 : 1;  // the update names :XX003 first
                EXPECT_EQ(last.params[text].value.toString(), company);
                EXPECT_EQ(last.params[1 - text].value.toInteger(), run * 100);
            } else {
                EXPECT_TRUE(last.params.empty());
            }
        }
    }
    // Closing the connection gives every handle back.
    conn->close();
    next();
    EXPECT_TRUE(live.empty()) << live.size();
    expectNothingUnanswered();
}

// A run whose values no longer fit the bound buffers binds again, and so prepares again: a
// parameter of another type, or a text longer than its buffer. Each value arrives whole.
TEST_F(TdsServerTest, AParameterOfAnotherTypeOrALongerTextPreparesAgain) {
    const QString sql = QStringLiteral("SELECT Qty FROM Stock WHERE Code = :Code");
    const QString sent = QStringLiteral("SELECT Qty FROM Stock WHERE Code = ?");
    server.setReply(sent, Reply::result({TdsServer::integer(QStringLiteral("Qty"))}, {{7}}));
    struct Run {
        ParamValueCase value;
        QStringList procs;  // what the run costs
        QString type;       // the parameter's TDS type
    };
    const QString longText = QString(300, u'碼');
    const std::vector<Run> runs = {
        {{QStringLiteral("A01"), std::nullopt},
         {QStringLiteral("sp_prepexec")},
         QStringLiteral("BIGVARCHAR")},
        {{QStringLiteral("B02"), std::nullopt}, {QStringLiteral("sp_execute")}, QStringLiteral("BIGVARCHAR")},
        {{std::nullopt, 42},
         {QStringLiteral("sp_unprepare"), QStringLiteral("sp_prepexec")},
         QStringLiteral("INTN")},
        {{std::nullopt, 43}, {QStringLiteral("sp_execute")}, QStringLiteral("INTN")},
        {{QStringLiteral("C03"), std::nullopt},
         {QStringLiteral("sp_unprepare"), QStringLiteral("sp_prepexec")},
         QStringLiteral("BIGVARCHAR")},
        {{longText, std::nullopt},
         {QStringLiteral("sp_unprepare"), QStringLiteral("sp_prepexec")},
         QStringLiteral("BIGVARCHAR")},
        {{QStringLiteral("D04"), std::nullopt}, {QStringLiteral("sp_execute")}, QStringLiteral("BIGVARCHAR")},
    };
    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(sql);
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        SCOPED_TRACE(i);
        if (r.value.text)
            query.setParameter(QStringLiteral("Code"), *r.value.text);
        else
            query.setParameter(QStringLiteral("Code"), *r.value.number);
        server.clearRequests();
        query.open();
        EXPECT_EQ(query.fieldAsString(QStringLiteral("Qty")), QStringLiteral("7"));
        QStringList procs;
        for (const auto& request : server.requests(QStringLiteral("rpc"))) {
            if (!isCodePageQuery(request)) procs << request.proc;
        }
        EXPECT_EQ(procs, r.procs);
        const TdsServer::Request last = server.requests(QStringLiteral("rpc")).back();
        ASSERT_EQ(last.params.size(), 1u);
        EXPECT_EQ(last.params[0].type, r.type);
        if (r.value.text) {
            EXPECT_EQ(last.params[0].value.toString(), *r.value.text);
        } else {
            EXPECT_EQ(last.params[0].value.toInteger(), *r.value.number);
        }
    }
}

// A text outside code page 950 cannot travel as the server's VARCHAR. It must either arrive
// whole or not run at all: a statement run with another value than the caller bound could change
// the wrong rows.
TEST_F(TdsServerTest, ATextParameterOutsideCodePage950NeverRunsWithAnotherValue) {
    struct Case {
        const char* what;
        QString sql;
        QString sent;
        bool query;
        bool ranBefore;  // run once with a plain value first
    };
    const std::vector<Case> cases = {
        {"first run of an update", QStringLiteral("DELETE FROM Customer WHERE Name = :Name"),
         QStringLiteral("DELETE FROM Customer WHERE Name = ?"), false, false},
        {"first run of a query", QStringLiteral("SELECT ID FROM Customer WHERE Name = :Name"),
         QStringLiteral("SELECT ID FROM Customer WHERE Name = ?"), true, false},
        {"second run of an update", QStringLiteral("DELETE FROM Supplier WHERE Name = :Name"),
         QStringLiteral("DELETE FROM Supplier WHERE Name = ?"), false, true},
        {"second run of a query", QStringLiteral("SELECT ID FROM Supplier WHERE Name = :Name"),
         QStringLiteral("SELECT ID FROM Supplier WHERE Name = ?"), true, true},
    };
    const QString name = QStringLiteral("們é");  // simplified Chinese and a Latin accent: not in Big5
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(c.sent, c.query ? Reply::result({TdsServer::integer(QStringLiteral("ID"))}, {{1}})
                                        : Reply::rowCount(1));
        auto conn = connection();
        Query query;
        query.setConnection(conn.get());
        query.setSql(c.sql);
        auto run = [&] {
            if (c.query)
                query.open();
            else
                query.execute();
        };
        if (c.ranBefore) {
            query.setParameter(QStringLiteral("Name"), QStringLiteral("台北"));
            run();
        }
        server.clearRequests();
        query.setParameter(QStringLiteral("Name"), name);
        const auto message = failure(run);
        std::vector<TdsServer::Request> runs;
        for (const auto& r : server.requestsFor(c.sent)) {
            if (r.proc != QStringLiteral("sp_prepare")) runs.push_back(r);
        }
        if (!message) {
            EXPECT_EQ(runs.size(), 1u);  // it ran, once
        }
        for (const auto& r : runs) {
            ASSERT_EQ(r.params.size(), 1u)
                << r.proc.toStdString() << " after " << message.value_or(QString()).toStdString();
            EXPECT_EQ(r.params[0].value.toString(), name)
                << r.proc.toStdString() << " after " << message.value_or(QString()).toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(TdsServerTest, AServerErrorReachesTheCallerWithItsTextAndTheConnectionGoesOn) {
    struct Case {
        const char* what;
        QString sql;
        bool query;
        int number;
        QString message;
    };
    const std::vector<Case> cases = {
        {"missing table", QStringLiteral("SELECT A FROM dbo.Missing"), true, 208,
         QStringLiteral("Invalid object name 'dbo.Missing'.")},
        {"foreign key", QStringLiteral("DELETE FROM Customer WHERE ID = 1"), false, 547,
         QStringLiteral(
             "The DELETE statement conflicted with the REFERENCE constraint \"FK_Order_Customer\".")},
        {"conversion", QStringLiteral("SELECT CAST(N'台北' AS int) AS X"), true, 245,
         QStringLiteral("Conversion failed when converting the nvarchar value '台北' to data type int.")},
    };
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(c.sql, Reply::error(c.number, 16, 1, c.message));
        Query query;
        query.setConnection(conn.get());
        query.setSql(c.sql);
        const auto message = failure([&] {
            if (c.query)
                query.open();
            else
                query.execute();
        });
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(c.message)) << message->toStdString();
        EXPECT_FALSE(message->contains(kPassword));
        EXPECT_FALSE(query.isActive());

        Query next;
        next.setConnection(conn.get());
        next.setSql(QStringLiteral("SELECT 1 AS V"));
        next.open();
        EXPECT_EQ(next.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));
    }
    expectNothingUnanswered();
}

TEST_F(TdsServerTest, AStatementPastItsTimeOutIsCancelledAndFailsSoon) {
    const QString slow = QStringLiteral("SELECT Total FROM SlowReport");
    server.setReply(slow, Reply::result({TdsServer::integer(QStringLiteral("Total"))}, {{1}}).after(60));
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection();
    conn->setCommandTimeout(2);
    Query query;
    query.setConnection(conn.get());
    query.setSql(slow);
    const auto start = Clock::now();
    const auto message = failure([&] { query.open(); });
    const double seconds = secondsSince(start);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(QStringLiteral("imeout expired"))) << message->toStdString();
    EXPECT_LT(seconds, 2.0 + 5.0);
    EXPECT_GE(seconds, 1.5);  // it did wait for the server
    const auto attentions = server.requests(QStringLiteral("attention"));
    ASSERT_EQ(attentions.size(), 1u);
    EXPECT_EQ(attentions[0].text, slow);  // it arrived while the statement was running

    // The cancel was acknowledged, so the connection is usable at once.
    Query next;
    next.setConnection(conn.get());
    next.setSql(QStringLiteral("SELECT 1 AS V"));
    next.open();
    EXPECT_EQ(next.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));
    expectNothingUnanswered();
}

// A user's Stop from another thread reaches the server as an attention, at once; the statement
// fails with Cancelled, the next is refused until resume(), and the session goes on.
TEST_F(TdsServerTest, AnInterruptCancelsTheStatementOnTheServer) {
    const QString slow = QStringLiteral("SELECT Total FROM SlowReport");
    server.setReply(slow, Reply::result({TdsServer::integer(QStringLiteral("Total"))}, {{1}}).after(60));
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(slow);
    const auto start = Clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        conn->interrupt();
    });
    bool cancelled = false;
    try {
        query.open();
    } catch (const platform::Cancelled&) {
        cancelled = true;
    }
    stopper.join();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(secondsSince(start), 5.0);
    const auto attentions = server.requests(QStringLiteral("attention"));
    ASSERT_EQ(attentions.size(), 1u);
    EXPECT_EQ(attentions[0].text, slow);

    query.setSql(QStringLiteral("SELECT 1 AS V"));
    EXPECT_THROW(query.open(), platform::Cancelled);
    conn->resume();
    query.open();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));
    expectNothingUnanswered();
}

TEST_F(TdsServerTest, AConnectionDroppedByTheServerFailsTheStatementAndANewOneWorks) {
    const QString sql = QStringLiteral("SELECT Qty FROM Stock");
    server.setReplies(sql,
                      {Reply::drop(), Reply::result({TdsServer::integer(QStringLiteral("Qty"))}, {{5}})});
    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(sql);
    const auto start = Clock::now();
    const auto message = failure([&] { query.open(); });
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith(QStringLiteral("[FreeTDS]"))) << message->toStdString();
    EXPECT_FALSE(message->contains(kPassword));
    EXPECT_LT(secondsSince(start), 20.0);  // a hang check

    conn->close();
    query.open();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("Qty")), QStringLiteral("5"));
    EXPECT_EQ(server.requests(QStringLiteral("login")).size(), 2u);
    expectNothingUnanswered();
}

// A server that stops answering in the middle of a statement: the statement fails at its time-out
// (FreeTDS alone would wait as long again for the cancel to be acknowledged), the dead connection
// is dropped, and the next use logs in afresh and works.
TEST_F(TdsServerTest, AServerThatStopsAnsweringFailsTheStatementAtItsTimeOut) {
    struct Case {
        const char* what;
        QString sql;
        bool query;
    };
    const std::vector<Case> cases = {
        {"a query", QStringLiteral("SELECT Total FROM Hanging WHERE Company = :Company"), true},
        {"an insert", QStringLiteral("INSERT INTO Hanging (Company) VALUES (:Company)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sent = QString(c.sql).replace(QStringLiteral(":Company"), QStringLiteral("?"));
        server.setReplies(sent, {Reply::silent(),
                                 c.query ? Reply::result({TdsServer::integer(QStringLiteral("Total"))}, {{3}})
                                         : Reply::rowCount(1)});
        server.clearRequests();
        // Long enough that twice the time-out lies past the time-out plus 5 s.
        constexpr int kTimeout = 6;
        auto conn = connection();
        conn->setCommandTimeout(kTimeout);
        Query query;
        query.setConnection(conn.get());
        query.setSql(c.sql);
        query.setParameter(QStringLiteral("Company"), QStringLiteral("C01"));
        auto run = [&] {
            if (c.query)
                query.open();
            else
                query.execute();
        };
        const auto start = Clock::now();
        const auto message = failure(run);
        const double seconds = secondsSince(start);
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(QStringLiteral("imeout expired"))) << message->toStdString();
        EXPECT_GE(seconds, kTimeout - 0.5);
        EXPECT_LT(seconds, kTimeout + 5.0);
        EXPECT_FALSE(conn->isOpen());  // the broken connection is gone

        run();  // opens a new connection, which gets the next reply
        if (c.query) {
            EXPECT_EQ(query.fieldAsString(QStringLiteral("Total")), QStringLiteral("3"));
        }
        EXPECT_EQ(server.requests(QStringLiteral("login")).size(), 2u);
    }
}

// Values that begin or end with white space other than a blank, or that the connection text's
// reading would otherwise change, arrive whole; a short password is hidden like a long one.
TEST_F(TdsServerTest, ThePasswordArrivesWholeAndNeverShows) {
    const QString passwords[] = {QStringLiteral("secret\u3000"), QStringLiteral("\tsecret"),
                                 QStringLiteral("secret\u00a0"), QStringLiteral("\u3000秘密\u3000")};
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        server.setLogin(kUser, password, {QStringLiteral("C01")});
        server.clearRequests();
        auto conn = connection(kUser, password);
        Query query;
        query.setConnection(conn.get());
        query.setSql(QStringLiteral("SELECT 1 AS V"));
        const auto message = failure([&] { query.open(); });
        EXPECT_FALSE(message.has_value()) << message.value_or(QString()).toStdString();
        const auto logins = server.requests(QStringLiteral("login"));
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_TRUE(logins[0].raw[QStringLiteral("password_matched")].toBool());
    }
    // A wrong password that is also the user's name: the server's message names the user.
    server.setLogin(kUser, kPassword, {QStringLiteral("C01")});
    auto conn = connection(kUser, kUser);
    Query query;
    query.setConnection(conn.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    const auto message = failure([&] { query.open(); });
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(QStringLiteral("Login failed for user '***'."))) << message->toStdString();
}

// The connection call takes its text's length as a 16-bit number: a longer text would reach the
// driver cut short, so it is refused before anything is sent.
TEST_F(TdsServerTest, AConnectionTextTooLongForTheDriverIsRefused) {
    auto conn = connection(kUser, QString(40000, u'x'));
    Query query;
    query.setConnection(conn.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    const auto message = failure([&] { query.open(); });
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(QStringLiteral("too long"))) << message->toStdString();
    EXPECT_FALSE(message->contains(QString(40, u'x')));
    EXPECT_TRUE(server.requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Application locks: one statistics batch per company at a time, across processes

// The statements that take, release and look up a batch's lock, as the program sends them.
const QString kTakeLock = QStringLiteral(
    "DECLARE @result int; EXEC @result = sp_getapplock @Resource = :Resource, @LockMode = 'Exclusive', "
    "@LockOwner = 'Session', @LockTimeout = 0; IF @result >= 0 BEGIN DECLARE @holder varbinary(128) = "
    "CAST(CAST(:Holder AS varchar(128)) AS varbinary(128)); SET CONTEXT_INFO @holder END; SELECT @result AS RESULT");
const QString kReleaseLock = QStringLiteral(
    "DECLARE @result int; EXEC @result = sp_releaseapplock @Resource = :Resource, @LockOwner = 'Session'; "
    "SELECT @result AS RESULT");
const QString kLockHolder = QStringLiteral(
    "SELECT TOP 1 s.login_name AS LOGIN_NAME, s.host_name AS HOST_NAME, "
    "CONVERT(varchar(19), s.login_time, 120) AS SINCE, CAST(s.context_info AS varchar(128)) AS HOLDER "
    "FROM sys.dm_tran_locks AS l "
    "JOIN sys.dm_exec_sessions AS s ON s.session_id = l.request_session_id "
    "WHERE l.resource_type = 'APPLICATION' AND l.request_mode = 'X' "
    "AND CHARINDEX(:Resource, l.resource_description) > 0 AND l.request_session_id <> @@SPID");
const QString kBatchLock = QStringLiteral("salesstats batch C01");

// What each session's lock call says of its holder.
QString holderText(const QString& user) {
    return QStringLiteral("{\"face\":\"window of %1\"}").arg(user);
}

// The RESULT of a lock call on `c`, by `user`.
int lockCall(Connection* c, const QString& sql, const QString& user) {
    Query query;
    query.setConnection(c);
    query.setSql(sql);
    query.setParameter(QStringLiteral("Resource"), kBatchLock);
    if (sql == kTakeLock) query.setParameter(QStringLiteral("Holder"), holderText(user));
    query.open();
    EXPECT_EQ(query.recordCount(), 1);
    bool number = false;
    const int result = query.fieldAsString(QStringLiteral("RESULT")).toInt(&number);
    EXPECT_TRUE(number) << query.fieldAsString(QStringLiteral("RESULT")).toStdString();
    return number ? result : -12345;
}

// Two sessions of two logins: the lock is the first one's, counted each time it takes it again,
// and refused to the other, who learns who holds it, until the last release frees it.
TEST_F(TdsServerTest, AnApplicationLockIsTheSessionsCountedAndRefusedToOthers) {
    const QString clerk = QStringLiteral("clerk");
    server.addLogin(clerk, kPassword, {QStringLiteral("C01")});
    const QString users[] = {kUser, clerk};
    std::unique_ptr<Connection> sessions[] = {connection(kUser), connection(clerk)};
    enum class Call { Take, Release, Holder };
    struct Step {
        const char* what;
        int who;  // the session that calls: 0 or 1
        Call call;
        int result;    // Take, Release: the value returned; Holder: the session found, or -1 for none
        int held = 0;  // Take, Release: the references the caller holds afterwards, as the log says
    };
    const std::vector<Step> steps = {
        {"the first takes it", 0, Call::Take, 0, 1},
        {"the second is refused", 1, Call::Take, -1, 0},
        {"the second learns who holds it", 1, Call::Holder, 0},
        {"its holder finds no other", 0, Call::Holder, -1},
        {"the first takes it again", 0, Call::Take, 0, 2},
        {"one release", 0, Call::Release, 0, 1},
        {"still held once: the second is refused", 1, Call::Take, -1, 0},
        {"the last release", 0, Call::Release, 0, 0},
        {"a release too many", 0, Call::Release, -999, 0},
        {"nobody holds it", 1, Call::Holder, -1},
        {"the second takes it", 1, Call::Take, 0, 1},
        {"the first learns who holds it now", 0, Call::Holder, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.call != Call::Holder) {
            EXPECT_EQ(lockCall(sessions[step.who].get(), step.call == Call::Take ? kTakeLock : kReleaseLock,
                               users[step.who]),
                      step.result);
            continue;
        }
        Query query;
        query.setConnection(sessions[step.who].get());
        query.setSql(kLockHolder);
        query.setParameter(QStringLiteral("Resource"), kBatchLock);
        query.open();
        if (step.result < 0) {
            EXPECT_EQ(query.recordCount(), 0);
            continue;
        }
        ASSERT_EQ(query.recordCount(), 1);
        EXPECT_EQ(query.fieldAsString(QStringLiteral("LOGIN_NAME")), users[step.result]);
        // The host is the one the holder's login sent.
        QString host;
        for (const auto& login : server.requests(QStringLiteral("login"))) {
            if (login.user == users[step.result]) host = login.raw[QStringLiteral("host")].toString();
        }
        EXPECT_FALSE(host.isEmpty());
        EXPECT_EQ(query.fieldAsString(QStringLiteral("HOST_NAME")), host);
        const QDateTime since = QDateTime::fromString(query.fieldAsString(QStringLiteral("SINCE")),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(since.isValid()) << query.fieldAsString(QStringLiteral("SINCE")).toStdString();
        const qint64 ago = since.secsTo(QDateTime::currentDateTime());
        EXPECT_TRUE(ago >= -1 && ago < 600) << ago;
        // What the holder said of itself when it took the lock, as CONTEXT_INFO pads it.
        const QString context = query.fieldAsString(QStringLiteral("HOLDER"));
        EXPECT_EQ(context.size(), 128);
        EXPECT_EQ(context.section(QChar(0), 0, 0), holderText(users[step.result]));
    }

    // The log tells whose call took or released what, with what result, in order.
    std::map<QString, int> connectionOf;
    for (const auto& login : server.requests(QStringLiteral("login")))
        connectionOf[login.user] = login.connection;
    std::vector<const Step*> calls;
    for (const Step& step : steps) {
        if (step.call != Call::Holder) calls.push_back(&step);
    }
    const auto events = server.lockEvents();
    ASSERT_EQ(events.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i]->what);
        EXPECT_EQ(events[i].connection, connectionOf[users[calls[i]->who]]);
        EXPECT_EQ(events[i].user, users[calls[i]->who]);
        EXPECT_EQ(events[i].call, calls[i]->call == Call::Take ? QStringLiteral("sp_getapplock")
                                                               : QStringLiteral("sp_releaseapplock"));
        EXPECT_EQ(events[i].resource, kBatchLock);
        EXPECT_EQ(events[i].database, QStringLiteral("C01"));
        EXPECT_EQ(events[i].result, calls[i]->result);
        EXPECT_EQ(events[i].held, calls[i]->held);
    }

    // For a login without VIEW SERVER STATE the look-up is refused: a reply scripted for the user
    // comes before the server's own answer, which the others still get.
    const QString refusal =
        QStringLiteral("VIEW SERVER STATE permission was denied on object 'server', database 'master'.");
    server.setReplyFor(clerk, QString(kLockHolder).replace(QStringLiteral(":Resource"), QStringLiteral("?")),
                       Reply::error(300, 14, 1, refusal));
    for (int who : {1, 0}) {
        SCOPED_TRACE(users[who].toStdString());
        Query query;
        query.setConnection(sessions[who].get());
        query.setSql(kLockHolder);
        query.setParameter(QStringLiteral("Resource"), kBatchLock);
        const auto message = failure([&] { query.open(); });
        EXPECT_EQ(message.has_value() && message->contains(refusal), who == 1)
            << message.value_or(QString()).toStdString();
        if (who == 0) {
            EXPECT_EQ(query.fieldAsString(QStringLiteral("LOGIN_NAME")), clerk);
        }
    }
    expectNothingUnanswered();
}

// A session that ends while it holds the lock frees it for the others, whichever end closes it.
TEST_F(TdsServerTest, ALockIsFreedWhenItsSessionEnds) {
    const QString dropped = QStringLiteral("SELECT Qty FROM Stock");
    server.setReply(dropped, Reply::drop());
    for (const bool serverDrops : {false, true}) {
        SCOPED_TRACE(serverDrops ? "dropped by the server" : "closed by the client");
        server.clearRequests();
        auto holder = connection();
        auto other = connection();
        ASSERT_EQ(lockCall(holder.get(), kTakeLock, kUser), 0);
        ASSERT_EQ(lockCall(other.get(), kTakeLock, kUser), -1);
        const int held = server.lockEvents().front().connection;
        if (serverDrops) {
            Query query;
            query.setConnection(holder.get());
            query.setSql(dropped);
            EXPECT_TRUE(failure([&] { query.open(); }).has_value());
        } else {
            holder->close();
        }
        // The server frees the lock once it sees the connection end, which comes on its own time.
        auto freed = [&] {
            const auto events = server.lockEvents();
            return std::any_of(events.begin(), events.end(), [&](const TdsServer::LockEvent& e) {
                return e.call == QStringLiteral("closed") && e.connection == held && e.resource == kBatchLock;
            });
        };
        const auto start = Clock::now();
        while (!freed() && secondsSince(start) < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(freed());
        EXPECT_EQ(lockCall(other.get(), kTakeLock, kUser), 0);
        EXPECT_EQ(lockCall(other.get(), kReleaseLock, kUser), 0);
    }
    EXPECT_EQ(server.serverErrors(), QString());
}

// ---------------------------------------------------------------------------------------------
// The stand-in server itself

TEST_F(TdsServerTest, AMalformedPacketClosesOnlyItsConnection) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A PRELOGIN header that claims 3 bytes, less than the header itself.
    const unsigned char garbage[] = {0x12, 0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00};
    ASSERT_EQ(::write(fd, garbage, sizeof garbage), static_cast<ssize_t>(sizeof garbage));
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 0);  // closed by the server, no answer
    ::close(fd);
    EXPECT_TRUE(server.serverErrors().contains(QStringLiteral("malformed")))
        << server.serverErrors().toStdString();

    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    query.open();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));
}

TEST_F(TdsServerTest, TheLatencyIsAddedBeforeEveryAnswer) {
    server.setReply(QStringLiteral("SELECT 1 AS V"),
                    Reply::result({TdsServer::integer(QStringLiteral("V"))}, {{1}}));
    auto conn = connection();
    Query query;
    query.setConnection(conn.get());
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    query.open();  // connected before the latency is set
    server.setLatency(300);
    server.clearRequests();
    const auto start = Clock::now();
    query.open();
    const double seconds = secondsSince(start);
    const size_t answered = server.requests(QStringLiteral("rpc")).size();
    ASSERT_GE(answered, 1u);
    EXPECT_GE(seconds, 0.3 * static_cast<double>(answered) - 0.05);
    EXPECT_EQ(query.fieldAsString(QStringLiteral("V")), QStringLiteral("1"));
}

}  // namespace
