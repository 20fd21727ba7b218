// The SQL Server engine through FreeTDS, with no server: the failures a user meets when the
// server is away or silent, and the ODBC connection string built from the login's ADO one.
#include "base/Exception.h"
#include "db/ConnectionString.h"
#include "db/Database.h"
#include "db/odbc/OdbcConnectionString.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

using platform::Connection;
using platform::DatabaseError;
using platform::Query;
using Clock = std::chrono::steady_clock;

namespace {

// A loopback TCP socket on a port of the system's choosing.
class LoopbackSocket {
  public:
    LoopbackSocket() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Accepts every connection and never says a word, until destroyed.
class SilentServer {
  public:
    SilentServer() {
        if (::listen(socket_.fd(), 8) != 0) throw std::runtime_error("cannot listen");
        thread_ = std::thread([this] {
            std::vector<int> accepted;
            while (!stop_) {
                pollfd p{socket_.fd(), POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const int fd = ::accept(socket_.fd(), nullptr, nullptr);
                    if (fd >= 0) accepted.push_back(fd);
                }
            }
            for (int fd : accepted) ::close(fd);
        });
    }
    ~SilentServer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return socket_.port(); }

  private:
    LoopbackSocket socket_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

struct Failure {
    QString message;
    double seconds = 0;
};

Failure connectFailure(int port, const QString& password, int connectionTimeout) {
    Connection connection;
    connection.setEngine({platform::Engine::SqlServer, QStringLiteral("FreeTDS")});
    connection.setConnectionTimeout(connectionTimeout);
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=False;"
                       "User ID=sa;Initial Catalog=X;Data Source=127.0.0.1,%2")
            .arg(platform::ConnectionString::quoteValue(password))
            .arg(port));
    Query query;
    query.setConnection(&connection);
    query.setSql(QStringLiteral("SELECT 1 AS V"));
    const auto start = Clock::now();
    Failure failure;
    try {
        query.open();
        failure.message = QStringLiteral("<connected>");
    } catch (const DatabaseError& e) {
        failure.message = e.message();
    }
    failure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(connection.isOpen());
    return failure;
}

// A password that is also a word of the driver's own message shows whether messages are
// scrubbed; an ordinary one shows it is never echoed.
const QStringList kPasswords = {QStringLiteral("Server"), QStringLiteral("p@ss;W0rd{x")};

TEST(FreeTds, ClosedPortFailsAtOnceWithTheDriversMessage) {
    LoopbackSocket unused;
    const int port = unused.port();
    unused.close();  // nothing listens there now
    for (const QString& password : kPasswords) {
        SCOPED_TRACE(password.toStdString());
        const Failure failure = connectFailure(port, password, 15);
        EXPECT_TRUE(failure.message.startsWith(u"[FreeTDS]")) << failure.message.toStdString();
        EXPECT_FALSE(failure.message.contains(password)) << failure.message.toStdString();
        EXPECT_LT(failure.seconds, 20.0);  // a hang check, far above the expected instant failure
    }
}

TEST(FreeTds, SilentServerFailsAfterTheLoginTimeOut) {
    SilentServer server;
    const Failure failure = connectFailure(server.port(), kPasswords.front(), 2);
    EXPECT_TRUE(failure.message.contains(u"Timeout expired")) << failure.message.toStdString();
    EXPECT_FALSE(failure.message.contains(kPasswords.front())) << failure.message.toStdString();
    EXPECT_GE(failure.seconds, 1.5);   // it did wait for the server
    EXPECT_LT(failure.seconds, 20.0);  // and gave up on its login time-out, not on the test's
}

// ---------------------------------------------------------------------------------------------
// The ODBC connection string

// Keywords and values of an ODBC connection string: a value in braces ends at the first "}"
// (FreeTDS's reading, and the driver manager's for values without "}"); a keyword given twice
// is reported as such.
std::map<QString, QString> parseOdbc(const QString& text, QStringList* duplicates) {
    std::map<QString, QString> pairs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0) throw std::runtime_error("keyword without value");
        const QString keyword = text.mid(i, equals - i).toUpper();
        QString value;
        i = equals + 1;
        if (i < text.size() && text[i] == u'{') {
            for (++i;; ++i) {
                if (i >= text.size()) throw std::runtime_error("unclosed brace");
                if (text[i] == u'}') {
                    ++i;
                    break;
                }
                value += text[i];
            }
            if (i < text.size() && text[i] != u';') throw std::runtime_error("text after a braced value");
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? text.size() : end;
        }
        ++i;  // past ';'
        if (pairs.count(keyword)) *duplicates << keyword;
        pairs[keyword] = value;
    }
    return pairs;
}

platform::EngineSettings freeTds(platform::TransportSecurity security = {}) {
    return {platform::Engine::SqlServer, QStringLiteral("FreeTDS"), std::move(security)};
}

// The "key = value" lines of a freetds.conf section, after its "[name]" line.
std::map<QString, QString> sectionLines(const QString& section) {
    std::map<QString, QString> lines;
    for (const QString& line : section.split(u'\n', Qt::SkipEmptyParts).mid(1)) {
        const qsizetype equals = line.indexOf(u'=');
        lines[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return lines;
}

TEST(OdbcConnectionString, EveryValueArrivesWholeAndAloneUnderItsKeyword) {
    struct Case {
        QString ado;
        std::map<QString, QString> expected;  // keywords in capitals
        std::map<QString, QString> server;    // the section's host, instance and port
    };
    const std::map<QString, QString> fixed = {
        {"DRIVER", "FreeTDS"}, {"TDS_VERSION", "7.4"}, {"CLIENTCHARSET", "UTF-8"}};
    const std::vector<Case> cases = {
        {"Provider=SQLOLEDB.1;Password=pw;Persist Security Info=False;User ID=sa;Initial Catalog=C01;"
         "Data Source=10.0.0.5,1433",
         {{"DATABASE", "C01"}, {"UID", "sa"}, {"PWD", "pw"}},
         {{"host", "10.0.0.5"}, {"port", "1433"}}},
        {"Data Source=erp;Initial Catalog=C01;User ID=sa;Password=pw",
         {{"DATABASE", "C01"}, {"UID", "sa"}, {"PWD", "pw"}},
         {{"host", "erp"}}},
        {"Data Source=erp\\SQL2008 , 1500;Integrated Security=SSPI;Initial Catalog=C01;Password=pw",
         {{"DATABASE", "C01"}, {"UID", ""}, {"TRUSTED_CONNECTION", "yes"}},
         {{"host", "erp"}, {"instance", "SQL2008"}, {"port", "1500"}}},
        {"Data Source=erp;Password=\"a{b;c=d\";User ID=\"a;DRIVER={x\";Initial Catalog='業務;名稱'",
         {{"DATABASE", "業務;名稱"}, {"UID", "a;DRIVER={x"}, {"PWD", "a{b;c=d"}},
         {{"host", "erp"}}},
        {"Data Source=a;Data Source=b;Initial Catalog=C;User ID=u;Password=p;Password=q",
         {{"DATABASE", "C"}, {"UID", "u"}, {"PWD", "q"}},
         {{"host", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ado.toStdString());
        const platform::OdbcLogin login = platform::odbcLogin(c.ado, freeTds());
        const QString& odbc = login.connectionString;
        QStringList duplicates;
        std::map<QString, QString> expected = c.expected;
        expected.insert(fixed.begin(), fixed.end());
        expected[QStringLiteral("SERVERNAME")] = login.freeTdsSectionName;
        EXPECT_EQ(parseOdbc(odbc, &duplicates), expected) << odbc.toStdString();
        EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(u',').toStdString();
        // The server travels in the section the connection string names.
        EXPECT_TRUE(login.freeTdsSection.startsWith(u'[' + login.freeTdsSectionName + QStringLiteral("]\n")));
        std::map<QString, QString> server = sectionLines(login.freeTdsSection);
        for (const char* key : {"encryption", "ca file", "check certificate hostname"}) server.erase(key);
        EXPECT_EQ(server, c.server) << login.freeTdsSection.toStdString();
        // The values of the login are always in braces; FreeTDS takes its fixed options bare.
        for (const char* keyword : {"DRIVER=", "Servername=", "Database=", "UID=", "PWD="}) {
            const qsizetype at = odbc.indexOf(QLatin1String(keyword));
            if (at >= 0) {
                EXPECT_EQ(odbc[at + qsizetype(strlen(keyword))], u'{') << keyword;
            }
        }
    }
}

// Encrypted and verified unless a site opts out by name, each opt-out with its warning: FreeTDS
// gets it in its section (its connection string cannot carry a certificate authority), other
// drivers, such as Microsoft's, under their own keywords; only FreeTDS gets its protocol version
// and character set.
TEST(OdbcConnectionString, TransportSecurityReachesEachDriverInItsOwnWords) {
    const QString ado = QStringLiteral("Data Source=erp;Password=pw;User ID=sa;Initial Catalog=C01");
    using platform::TransportSecurity;
    const TransportSecurity byDefault;
    const TransportSecurity authority{true, false, QStringLiteral("/etc/salesstats/ca.pem")};
    const TransportSecurity trusting{true, true, {}};
    const TransportSecurity clear{false, false, {}};
    struct Case {
        const char* driver;
        TransportSecurity security;
        std::map<QString, QString> section;   // FreeTDS's, without the host
        std::map<QString, QString> keywords;  // other drivers'
        const char* warning;                  // a word of the warning, or nullptr for none
    };
    const std::vector<Case> cases = {
        {"FreeTDS",
         byDefault,
         {{"encryption", "require"}, {"ca file", "system"}, {"check certificate hostname", "yes"}},
         {},
         nullptr},
        {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
         authority,
         {{"encryption", "require"},
          {"ca file", "/etc/salesstats/ca.pem"},
          {"check certificate hostname", "yes"}},
         {},
         nullptr},
        {"freetds", trusting, {{"encryption", "require"}}, {}, "TrustServerCertificate=yes"},
        {"FreeTDS", clear, {{"encryption", "request"}}, {}, "Encrypt=no"},
        {"ODBC Driver 18 for SQL Server",
         byDefault,
         {},
         {{"ENCRYPT", "yes"}, {"TRUSTSERVERCERTIFICATE", "no"}},
         nullptr},
        {"ODBC Driver 18 for SQL Server",
         trusting,
         {},
         {{"ENCRYPT", "yes"}, {"TRUSTSERVERCERTIFICATE", "yes"}},
         "TrustServerCertificate=yes"},
        {"ODBC Driver 18 for SQL Server",
         clear,
         {},
         {{"ENCRYPT", "no"}, {"TRUSTSERVERCERTIFICATE", "no"}},
         "Encrypt=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const platform::OdbcLogin login =
            platform::odbcLogin(ado, {platform::Engine::SqlServer, QString::fromUtf8(c.driver), c.security});
        QStringList duplicates;
        const auto pairs = parseOdbc(login.connectionString, &duplicates);
        const bool isFreeTds = !c.section.empty();
        EXPECT_EQ(login.freeTdsSection.isEmpty(), !isFreeTds);
        EXPECT_EQ(pairs.count(QStringLiteral("TDS_VERSION")) == 1, isFreeTds)
            << login.connectionString.toStdString();
        EXPECT_EQ(pairs.count(QStringLiteral("CLIENTCHARSET")) == 1, isFreeTds);
        EXPECT_EQ(pairs.at(QStringLiteral("PWD")), QStringLiteral("pw"));
        if (isFreeTds) {
            auto section = sectionLines(login.freeTdsSection);
            EXPECT_EQ(section.at(QStringLiteral("host")), QStringLiteral("erp"));
            section.erase(QStringLiteral("host"));
            EXPECT_EQ(section, c.section) << login.freeTdsSection.toStdString();
        } else {
            EXPECT_EQ(pairs.at(QStringLiteral("SERVER")), QStringLiteral("erp"));
            for (const auto& [keyword, value] : c.keywords)
                EXPECT_EQ(pairs.at(keyword), value) << keyword.toStdString();
        }
        if (c.warning) {
            ASSERT_EQ(login.warnings.size(), 1);
            EXPECT_TRUE(login.warnings.front().contains(QLatin1String(c.warning)));
            EXPECT_TRUE(login.warnings.front().contains(QStringLiteral("erp")));
        } else {
            EXPECT_TRUE(login.warnings.isEmpty()) << login.warnings.join(u'|').toStdString();
        }
    }
    // Other drivers use the system's trust store: a site's authority file would be silently
    // ignored, so it is refused with the way out.
    try {
        platform::odbcLogin(
            ado, {platform::Engine::SqlServer, QStringLiteral("ODBC Driver 18 for SQL Server"), authority});
        ADD_FAILURE() << "an authority file was accepted for Microsoft's driver";
    } catch (const platform::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("CertificateAuthority")))
            << e.message().toStdString();
    }
}

// Values whose first or last character is white space other than a blank keep it on the way from
// the login's connection string to the driver's.
TEST(OdbcConnectionString, WhiteSpaceAtTheEndsOfAValueIsKept) {
    for (const QString& password : {QStringLiteral("secret\u3000"), QStringLiteral("\tsecret"),
                                    QStringLiteral("secret\u00a0"), QStringLiteral("\vsecret\f")}) {
        SCOPED_TRACE(password.toStdString());
        const QString ado = QStringLiteral("Data Source=erp;Password=%1;User ID=sa;Initial Catalog=C01")
                                .arg(platform::ConnectionString::quoteValue(password));
        QStringList duplicates;
        const auto pairs = parseOdbc(platform::odbcLogin(ado, freeTds()).connectionString, &duplicates);
        EXPECT_EQ(pairs.at(QStringLiteral("PWD")), password);
    }
}

// A "}" inside a value cannot be passed safely: FreeTDS ends a braced value at the first "};" and
// never reads "}}" as one brace, so a password such as "p};DumpFile=..." would set another
// option. Likewise a server or authority file holding a line break, ";" or "#" would change
// what the freetds.conf section says. Such values are refused before the driver sees them.
TEST(OdbcConnectionString, AValueTheDriverWouldMisreadIsRefused) {
    const platform::TransportSecurity oddAuthority{true, false,
                                                   QStringLiteral("/etc/ca.pem\n\tencryption = off")};
    const std::vector<std::pair<QString, platform::TransportSecurity>> cases = {
        {QStringLiteral("Data Source=erp;Password='x};UID={evil';User ID=sa;Initial Catalog=C01"), {}},
        {QStringLiteral("Data Source=erp;Password=p;User ID='a}';Initial Catalog=C01"), {}},
        {QStringLiteral("Data Source=erp;Password=p;User ID=sa;Initial Catalog='C}01'"), {}},
        {QStringLiteral("Data Source=\"erp\n\tencryption = off\";Password=p;User ID=sa;Initial Catalog=C01"),
         {}},
        {QStringLiteral("Data Source=erp #x,1433;Password=p;User ID=sa;Initial Catalog=C01"), {}},
        {QStringLiteral("Data Source=erp;Password=p;User ID=sa;Initial Catalog=C01"),
         {true, false, QStringLiteral("/etc/ca.pem;x")}},
        {QStringLiteral("Data Source=erp;Password=p;User ID=sa;Initial Catalog=C01"), oddAuthority},
    };
    for (const auto& [ado, security] : cases) {
        SCOPED_TRACE(ado.toStdString());
        EXPECT_THROW(platform::odbcLogin(ado, freeTds(security)), platform::DatabaseError);
    }
}

TEST(OdbcConnectionString, NoPasswordCanSetAnotherDriverOption) {
    QTemporaryDir dir;
    const QString dump = QDir(dir.path()).filePath(QStringLiteral("dump.log"));
    platform::Connection connection;
    connection.setConnectionString(
        QStringLiteral(
            "Provider=SQLOLEDB.1;Password=%1;User ID=sa;Initial Catalog=C01;Data Source=127.0.0.1,1")
            .arg(platform::ConnectionString::quoteValue(QStringLiteral("p};DumpFile=") + dump)));
    try {
        connection.session();
        FAIL() << "the connection opened";
    } catch (const platform::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("password"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(dump));
    }
    EXPECT_FALSE(QFileInfo::exists(dump));
    EXPECT_FALSE(QFileInfo::exists(dump + u'}'));
}

}  // namespace
