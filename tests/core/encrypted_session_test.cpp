// Encrypted and verified sessions with SQL Server, through the program's own connection (its
// settings, its freetds.conf section) and the real FreeTDS driver, against the stand-in server
// speaking TLS: which servers the program logs in to, what each refusal says, what each opt-out
// logs, and what someone reading the wire sees.
#include "base/Exception.h"
#include "base/FailureLog.h"
#include "db/ConnectionString.h"
#include "db/Database.h"
#include "support/TdsServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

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

// The requests among `requests` made on the connections after the first `connections`.
std::vector<TdsServer::Request> after(qsizetype connections, std::vector<TdsServer::Request> requests) {
    std::erase_if(requests, [&](const TdsServer::Request& r) { return r.connection <= connections; });
    return requests;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

TEST(EncryptedSession, LogsInOnlyWhereTheSettingsAllowAndEachOptOutIsLogged) {
    const TestCertificates& certificates = TestCertificates::get();
    TdsServer server;
    server.setLogin(kUser, kPassword, {QStringLiteral("C01")});
    server.setReply(kStatement,
                    TdsServer::Reply::result({TdsServer::nvarchar(QStringLiteral("Name"), 40)}, {{kName}}));
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("failures.log"));
    platform::FailureLog::setPath(log);

    using platform::TransportSecurity;
    const TransportSecurity verified{true, false, certificates.authority()};
    const TransportSecurity systemStore{};  // the default
    const TransportSecurity clear{false, false, {}};
    const TransportSecurity trusting{true, true, {}};
    const TestCertificates::Identity noCertificate;
    struct Case {
        const char* what;
        Encryption server;
        TestCertificates::Identity identity;
        TransportSecurity security;
        bool logsIn;
        bool loginReadable;      // the user name and the password, on the wire
        bool statementReadable;  // the statement text and its parameter, on the wire
        const char* warning;     // the opt-out logged, or nullptr
    };
    const std::vector<Case> cases = {
        {"server that cannot encrypt", Encryption::None, noCertificate, verified, false, false, false,
         nullptr},
        {"self-signed certificate", Encryption::Full, certificates.selfSigned(), verified, false, false,
         false, nullptr},
        {"certificate for another name", Encryption::Full, certificates.otherName(), verified, false, false,
         false, nullptr},
        // The system's store does not hold the test authority.
        {"authority outside the system's store", Encryption::Full, certificates.localhost(), systemStore,
         false, false, false, nullptr},
        {"verified certificate for localhost", Encryption::Full, certificates.localhost(), verified, true,
         false, false, nullptr},
        // FreeTDS 1.3.17 accepts a server's "off" although encryption was required: the login is
        // encrypted, the statements cross the wire in clear (the server's Force Encryption closes it).
        {"server encrypting the login only", Encryption::LoginOnly, certificates.localhost(), verified, true,
         false, true, nullptr},
        // Encrypt=no: a server that cannot encrypt is accepted; one that forces encryption still
        // gets it, whatever its certificate.
        {"Encrypt=no, server that cannot encrypt", Encryption::None, noCertificate, clear, true, true, true,
         "Encrypt=no"},
        {"Encrypt=no, server forcing encryption", Encryption::Full, certificates.selfSigned(), clear, true,
         false, false, "Encrypt=no"},
        {"TrustServerCertificate=yes, self-signed certificate", Encryption::Full, certificates.selfSigned(),
         trusting, true, false, false, "TrustServerCertificate=yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        const qsizetype earlier = server.receivedBytes().size();  // the connections of the cases before
        server.setEncryption(c.server, c.identity.certificate, c.identity.key);

        platform::Connection connection;
        connection.setEngine({platform::Engine::SqlServer, QStringLiteral("FreeTDS"), c.security});
        connection.setConnectionTimeout(10);
        connection.setConnectionString(
            QStringLiteral(
                "Provider=SQLOLEDB.1;Password=%1;User ID=%2;Initial Catalog=C01;Data Source=localhost,%3")
                .arg(platform::ConnectionString::quoteValue(kPassword), kUser)
                .arg(server.port()));
        platform::Query query;
        query.setConnection(&connection);
        query.setSql(QStringLiteral("SELECT Name FROM Customer WHERE Code = :Code"));
        query.setParameter(QStringLiteral("Code"), kCode);
        std::optional<QString> failure;
        try {
            query.open();
            EXPECT_EQ(query.fieldAsString(QStringLiteral("Name")), kName);
        } catch (const platform::DatabaseError& e) {
            failure = e.message();
        }

        const auto logins = after(earlier, server.requests(QStringLiteral("login")));
        if (c.logsIn) {
            EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
            ASSERT_EQ(logins.size(), 1u);
            EXPECT_TRUE(logins[0].raw[QStringLiteral("password_matched")].toBool());
        } else {
            // Refused before any login was sent, saying what the secure default demands and
            // which keys a site sets.
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(logins.empty());
            for (const char* word : {"Unable to connect to data source", "encrypted", "CertificateAuthority",
                                     "Encrypt=no", "TrustServerCertificate=yes", "localhost"})
                EXPECT_TRUE(failure->contains(QLatin1String(word))) << word << ": " << failure->toStdString();
            EXPECT_FALSE(failure->contains(kPassword));
        }

        const QList<QByteArray> received = server.receivedBytes().mid(earlier);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(readable(received, kUser), c.loginReadable);
        EXPECT_EQ(readable(received, kPassword), c.loginReadable);
        EXPECT_EQ(readable(received, kStatementText), c.statementReadable);
        EXPECT_EQ(readable(received, kCode), c.statementReadable);

        const QString logged = readAll(log);
        if (c.warning) {
            EXPECT_TRUE(logged.contains(QLatin1String(c.warning))) << logged.toStdString();
            EXPECT_TRUE(logged.contains(QStringLiteral("localhost,%1").arg(server.port())))
                << logged.toStdString();
        } else {
            EXPECT_FALSE(logged.contains(QStringLiteral("Encrypt=no"))) << logged.toStdString();
            EXPECT_FALSE(logged.contains(QStringLiteral("TrustServerCertificate=yes")))
                << logged.toStdString();
        }
        EXPECT_EQ(server.serverErrors(), QString());
    }
    platform::FailureLog::setPath(QString());
}
