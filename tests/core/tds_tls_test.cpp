// TLS between the FreeTDS driver and the stand-in server, through the real driver: which servers a
// client that requires encryption logs in to, and what someone reading the wire sees in each case.
// FreeTDS checks the server's certificate only when a CA file is set, which only a freetds.conf
// section can do; so each case writes its own, named by $FREETDSCONF, and connects with a
// Servername= that names its section.
#include "base/Exception.h"
#include "db/Backend.h"
#include "support/TdsServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

using Encryption = TdsServer::Encryption;

// Long and unlike anything else, so that none of them turns up in encrypted bytes by chance.
const QString kUser = QStringLiteral("report_reader_tls");
const QString kPassword = QStringLiteral("Kx9-long-Secret-pw");
const QString kStatement = QStringLiteral("SELECT Name FROM Customer WHERE Code = ?");
// What the driver sends of the statement whatever it makes of the "?" (@P1).
const QString kStatementText = QStringLiteral("SELECT Name FROM Customer WHERE Code = ");
const QString kCode = QStringLiteral("CUST-77031");
const QString kName = QStringLiteral("Alpha Trading");

// The forms a text takes on the wire: UTF-8; UCS-2, as TDS sends texts; and UCS-2 scrambled as the
// LOGIN7 sends the password (the halves of each byte swapped, then XOR 0xA5).
QList<QByteArray> wireForms(const QString& text) {
    QStringEncoder toUcs2(QStringConverter::Utf16LE);
    const QByteArray ucs2 = toUcs2(text);
    QByteArray scrambled = ucs2;
    for (char& c : scrambled) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(((b << 4) | (b >> 4)) ^ 0xA5);
    }
    return {text.toUtf8(), ucs2, scrambled};
}

// Whether the bytes of any connection hold `text` in one of its wire forms.
bool readable(const QList<QByteArray>& received, const QString& text) {
    for (const QByteArray& bytes : received) {
        for (const QByteArray& form : wireForms(text)) {
            if (bytes.contains(form)) return true;
        }
    }
    return false;
}

class TdsTlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.setLogin(kUser, kPassword, {QStringLiteral("C01")});
        server.setReply(kStatement, TdsServer::Reply::result(
                                        {TdsServer::nvarchar(QStringLiteral("Name"), 40)}, {{kName}}));
        hadConfiguration = qEnvironmentVariableIsSet("FREETDSCONF");
        savedConfiguration = qgetenv("FREETDSCONF");
        qputenv("FREETDSCONF", configurationPath().toUtf8());
    }

    void TearDown() override {
        if (hadConfiguration)
            qputenv("FREETDSCONF", savedConfiguration);
        else
            qunsetenv("FREETDSCONF");
    }

    QString configurationPath() const { return dir.filePath(QStringLiteral("freetds.conf")); }

    // The section [tls] for the server at `port` on localhost, readable by its owner only, with
    // `settings` (freetds.conf lines) added.
    void writeClientSettings(int port, const QString& settings) {
        QFile::remove(configurationPath());
        QFile file(configurationPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(QStringLiteral("[tls]\nhost = localhost\nport = %1\ntds version = 7.4\n%2")
                       .arg(QString::number(port), settings)
                       .toUtf8());
    }

    // The requests among `requests` made on the connections after the first `connections`.
    static std::vector<TdsServer::Request> after(qsizetype connections,
                                                 std::vector<TdsServer::Request> requests) {
        std::erase_if(requests, [&](const TdsServer::Request& r) { return r.connection <= connections; });
        return requests;
    }

    static QString connectionString() {
        return QStringLiteral(
                   "DRIVER={FreeTDS};Servername={tls};Database={C01};UID={%1};PWD={%2};"
                   "ClientCharset=UTF-8")
            .arg(kUser, kPassword);
    }

    TdsServer server;
    QTemporaryDir dir;
    bool hadConfiguration = false;
    QByteArray savedConfiguration;
};

}  // namespace

TEST_F(TdsTlsTest, AClientThatRequiresEncryptionLogsInOnlyOverTlsItTrusts) {
    const TestCertificates& certificates = TestCertificates::get();
    const QString require = QStringLiteral("encryption = require\n");
    const QString trustTheAuthority = QStringLiteral("ca file = %1\n").arg(certificates.authority());
    const TestCertificates::Identity noCertificate;
    struct Case {
        const char* what;
        Encryption server;
        TestCertificates::Identity identity;
        QString client;   // freetds.conf lines
        QString session;  // what the server made of the client's wish: clear, login, full, refused
        bool logsIn;
        bool loginReadable;      // the user name and the password, on the wire
        bool statementReadable;  // the statement text and its parameter, on the wire
    };
    const std::vector<Case> cases = {
        {"server without a certificate", Encryption::None, noCertificate, require + trustTheAuthority,
         "clear", false, false, false},
        {"self-signed certificate", Encryption::Full, certificates.selfSigned(), require + trustTheAuthority,
         "full", false, false, false},
        {"certificate for another name", Encryption::Full, certificates.otherName(),
         require + trustTheAuthority, "full", false, false, false},
        // "system" is the system's store of authorities, which does not hold the test authority.
        {"authority outside the system's store", Encryption::Full, certificates.localhost(),
         require + QStringLiteral("ca file = system\n"), "full", false, false, false},
        {"server forcing encryption on a client that cannot encrypt", Encryption::Full,
         certificates.localhost(), QStringLiteral("encryption = off\n"), "refused", false, false, false},
        {"trusted certificate for localhost", Encryption::Full, certificates.localhost(),
         require + trustTheAuthority, "full", true, false, false},
        // FreeTDS 1.3.17 accepts a server's "off" although it required encryption: only the login is
        // encrypted, the statements cross the wire in clear.
        {"server encrypting the login only", Encryption::LoginOnly, certificates.localhost(),
         require + trustTheAuthority, "login", true, false, true},
        // Without a CA file FreeTDS checks no certificate at all.
        {"no CA file, self-signed certificate", Encryption::Full, certificates.selfSigned(), require, "full",
         true, false, false},
        // Nothing encrypted: what the checks on the wire must find.
        {"no encryption", Encryption::None, noCertificate, QStringLiteral("encryption = off\n"), "clear",
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype earlier = server.receivedBytes().size();  // the connections of the cases before
        server.setEncryption(c.server, c.identity.certificate, c.identity.key);
        writeClientSettings(server.port(), c.client);

        std::optional<QString> failure;
        QString name;
        try {
            auto session = platform::openOdbc(connectionString(), 10, 10, kPassword, platform::Dialect::TSql);
            const platform::ResultSet result = session->query(kStatement.toStdString(), {kCode});
            ASSERT_EQ(result.rows.size(), 1u);
            ASSERT_EQ(result.rows[0].size(), 1u);
            name = result.rows[0][0].asText();
        } catch (const platform::DatabaseError& e) {
            failure = e.message();
        }

        const auto prelogins = after(earlier, server.requests(QStringLiteral("prelogin")));
        ASSERT_EQ(prelogins.size(), 1u);
        EXPECT_EQ(prelogins[0].raw[QStringLiteral("session")].toString(), c.session);
        const auto logins = after(earlier, server.requests(QStringLiteral("login")));
        if (c.logsIn) {
            EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
            EXPECT_EQ(name, kName);
            ASSERT_EQ(logins.size(), 1u);
            EXPECT_TRUE(logins[0].raw[QStringLiteral("password_matched")].toBool());
            const auto runs = after(earlier, server.requestsFor(kStatement));
            ASSERT_FALSE(runs.empty());
            ASSERT_EQ(runs.back().params.size(), 1u);
            EXPECT_EQ(runs.back().params[0].value.toString(), kCode);
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->contains(QStringLiteral("Unable to connect to data source")))
                << failure->toStdString();
            EXPECT_TRUE(logins.empty());
        }

        const QList<QByteArray> received = server.receivedBytes().mid(earlier);
        ASSERT_EQ(received.size(), 1);
        EXPECT_FALSE(received[0].isEmpty());
        EXPECT_EQ(readable(received, kUser), c.loginReadable);
        EXPECT_EQ(readable(received, kPassword), c.loginReadable);
        EXPECT_EQ(readable(received, kStatementText), c.statementReadable);
        EXPECT_EQ(readable(received, kCode), c.statementReadable);
        EXPECT_EQ(server.serverErrors(), QString());
    }
}
