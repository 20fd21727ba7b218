// Section [Web] of salesstats.ini, read from real files in a temporary folder: the defaults, a
// whole section, the listeners that may speak plain HTTP, and each bad value refused by the key
// and the file at fault. The certificate and keys are real ones made by the openssl command.

#include "settings/WebSettings.h"
#include "support/GTestPrinters.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

void write(const QString& path, const QByteArray& content, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The openssl command with `arguments`; the test stops when it fails.
void openssl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    const bool finished = process.waitForFinished(30000);
    ASSERT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "openssl " << arguments.join(u' ').toStdString() << ": " << process.readAll().toStdString();
}

class WebSettingsReader : public ::testing::Test {
  protected:
    // Beside the settings file: the test certificate and its key in the forms and modes the cases
    // name, and files that are no certificate or key.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const TestCertificates::Identity& localhost = TestCertificates::get().localhost();
        certificate_ = contentOf(localhost.certificate);
        key_ = contentOf(localhost.key);
        ASSERT_TRUE(certificate_.startsWith("-----BEGIN CERTIFICATE-----"));
        ASSERT_TRUE(key_.startsWith("-----BEGIN PRIVATE KEY-----"));
        write(file("cert.pem"), certificate_, 0644);
        for (const auto& [name, mode] :
             {std::pair{"key.pem", 0600}, std::pair{"key-0400.pem", 0400}, std::pair{"key-0644.pem", 0644},
              std::pair{"key-0640.pem", 0640}, std::pair{"key-0620.pem", 0620}})
            write(file(name), key_, mode_t(mode));
        const QStringList in = {QStringLiteral("pkey"), QStringLiteral("-in"), localhost.key};
        const QStringList encrypted = {QStringLiteral("-aes256"), QStringLiteral("-passout"),
                                       QStringLiteral("pass:secret")};
        openssl(in + QStringList{QStringLiteral("-traditional"), QStringLiteral("-out"), file("key-ec.pem")});
        openssl(in + encrypted + QStringList{QStringLiteral("-out"), file("encrypted.pem")});
        openssl(
            in + encrypted +
            QStringList{QStringLiteral("-traditional"), QStringLiteral("-out"), file("encrypted-ec.pem")});
        for (const char* name : {"key-ec.pem", "encrypted.pem", "encrypted-ec.pem"})
            ASSERT_EQ(::chmod(QFile::encodeName(file(name)).constData(), 0600), 0);
        ASSERT_TRUE(contentOf(file("key-ec.pem")).startsWith("-----BEGIN EC PRIVATE KEY-----"));
        ASSERT_TRUE(contentOf(file("encrypted.pem")).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        ASSERT_TRUE(contentOf(file("encrypted-ec.pem")).contains("Proc-Type: 4,ENCRYPTED"));

        write(file("not-pem.txt"), "TopSecret is no key\n", 0600);
        write(file("cut.pem"), certificate_.left(certificate_.size() / 2), 0644);  // no END line
        write(file("certificate-as-key.pem"), certificate_, 0600);
        write(file("big.pem"), certificate_ + QByteArray(settings::kMaxWebPemBytes, '\n'), 0644);
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.pem")).constData(), 0600), 0);
    }

    QString file(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    QString settingsFile() const { return file("salesstats.ini"); }

    // The reading of a settings file with [Deployment], then [Web] with `web` unless it is null,
    // then another section setting [Web]'s keys, which must not count.
    settings::WebSettingsReading read(const QByteArray& web, bool plainAllowed) const {
        QByteArray content = "[Deployment]\nEngine=Embedded\nServerAddress=db\n";
        if (!web.isNull()) content += "[Web]\n" + web;
        content += "\n[Other]\nListen=192.0.2.1:1\nCertificate=none.pem\nMaxSessions=x\n";
        write(settingsFile(), content, 0600);
        return settings::readWebSettings(settingsFile(), plainAllowed);
    }

    QTemporaryDir dir_;
    QByteArray certificate_;
    QByteArray key_;
};

TEST_F(WebSettingsReader, ReadsTheSectionWithItsDefaults) {
    const QByteArray tls = "Certificate=cert.pem\nPrivateKey=key.pem\n";
    struct Case {
        const char* name;
        QByteArray web;  // [Web]'s lines; null: no section
        bool plainAllowed;
        bool sectionSet;
        QString host;
        quint16 port;
        int idleMinutes;
        int maxSessions;
        const char* keyFile;  // the key read with cert.pem; nullptr: plain HTTP
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"no [Web]: the defaults", QByteArray(), true, false, "127.0.0.1", 8443, 30, 50, nullptr, true},
        {"unknown keys only, ignored", "Theme=dark\n", true, false, "127.0.0.1", 8443, 30, 50, nullptr, true},
        {"every key, TLS on every address, a key by its absolute path",
         "Listen=0.0.0.0:9443\nCertificate=cert.pem\nPrivateKey=" + file("key.pem").toUtf8() +
             "\nSessionIdleMinutes=1440\nMaxSessions=1000\nMaxConnectionsPerAddress=10000\nMaxReadsWaiting=0\n"
             "Theme=dark\n",
         false, true, "0.0.0.0", 9443, 1440, 1000, "key.pem", false},
        {"the lowest values, every IPv6 address, a key of mode 0400",
         "Listen=[::]:1\nCertificate=cert.pem\nPrivateKey=key-0400.pem\nSessionIdleMinutes=1\nMaxSessions="
         "1\n",
         false, true, "::", 1, 1, 1, "key-0400.pem", false},
        {"a host name and a traditional EC key",
         "Listen=stats.example.com:443\nCertificate=cert.pem\nPrivateKey=key-ec.pem\n", false, true,
         "stats.example.com", 443, 30, 50, "key-ec.pem", false},
        {"TLS on loopback where plain HTTP is not allowed", "Listen=localhost:8443\n" + tls, false, true,
         "localhost", 8443, 30, 50, "key.pem", true},
        {"any free port", "Listen=127.0.0.1:0\n", true, true, "127.0.0.1", 0, 30, 50, nullptr, true},
        {"plain on 127.0.0.1", "Listen=127.0.0.1:8080\n", true, true, "127.0.0.1", 8080, 30, 50, nullptr,
         true},
        {"plain on 127.255.0.9", "Listen=127.255.0.9:80\n", true, true, "127.255.0.9", 80, 30, 50, nullptr,
         true},
        {"plain on LocalHost", "Listen=LocalHost:8443\n", true, true, "LocalHost", 8443, 30, 50, nullptr,
         true},
        {"plain on [::1]", "Listen=[::1]:65535\n", true, true, "::1", 65535, 30, 50, nullptr, true},
        {"plain on ::1 written in full", "Listen=[0:0:0:0:0:0:0:1]:8443\n", true, true, "0:0:0:0:0:0:0:1",
         8443, 30, 50, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const settings::WebSettingsReading reading = read(c.web, c.plainAllowed);
        EXPECT_TRUE(reading.problem.isEmpty()) << reading.problem.toStdString();
        EXPECT_EQ(reading.sectionSet, c.sectionSet);
        const settings::WebSettings& web = reading.web;
        EXPECT_EQ(web.host, c.host);
        EXPECT_EQ(web.port, c.port);
        EXPECT_EQ(web.sessionIdleMinutes, c.idleMinutes);
        EXPECT_EQ(web.maxSessions, c.maxSessions);
        const bool everyKey = QByteArray(c.name).startsWith("every key");
        EXPECT_EQ(web.maxConnectionsPerAddress, everyKey ? 10000 : 256);
        EXPECT_EQ(web.maxReadsWaiting, everyKey ? 0 : 200);
        EXPECT_EQ(web.loopback(), c.loopback);
        if (c.keyFile) {
            EXPECT_EQ(web.certificateFile, file("cert.pem"));
            EXPECT_EQ(web.certificatePem, certificate_);
            EXPECT_EQ(web.privateKeyFile, file(c.keyFile));
            EXPECT_EQ(web.privateKeyPem, contentOf(file(c.keyFile)));
        } else {
            EXPECT_TRUE(web.certificateFile.isEmpty() && web.privateKeyFile.isEmpty());
            EXPECT_TRUE(web.certificatePem.isEmpty() && web.privateKeyPem.isEmpty());
        }
    }
}

TEST_F(WebSettingsReader, NamesTheKeyAndTheFileAtFault) {
    struct Case {
        std::string name;
        QByteArray web;  // [Web]'s lines; null: no section
        bool plainAllowed;
        QStringList named;  // what the problem names besides the settings file
    };
    std::vector<Case> cases;
    for (const QByteArray& listen : {QByteArray("127.0.0.1:+8443"),
                                     QByteArray("127.0.0.1: 8443"),
                                     QByteArray("127.0.0.1:-0"),
                                     QByteArray("127.0.0.1:65536"),
                                     QByteArray("127.0.0.1:84a3"),
                                     QByteArray("127.0.0.1:"),
                                     QByteArray("127.0.0.1:99999999999"),
                                     QByteArray("127.0.0.1"),
                                     QByteArray(":8443"),
                                     QByteArray("::1:8443"),
                                     QByteArray("[::1]8443"),
                                     QByteArray("[::1:8443"),
                                     QByteArray("[::1\0x]:8443", 12),
                                     QByteArray("[127.0.0.1]:8443"),
                                     QByteArray("[::1]:-1"),
                                     QByteArray("local host:8443"),
                                     QByteArray("ho\x01st:8443"),
                                     QByteArray("256.0.0.1:8443"),
                                     QByteArray("127.1:8443"),
                                     QByteArray("-a.example:8443"),
                                     QByteArray("")}) {
        cases.push_back({"Listen=" + listen.toStdString(),
                         "Listen=" + listen + "\n",
                         true,
                         {QStringLiteral("Listen"), u'"' + QString::fromUtf8(listen) + u'"'}});
    }
    for (const QByteArray& minutes : {QByteArray("0"), QByteArray("1441"), QByteArray("30x"),
                                      QByteArray("+30"), QByteArray("-1"), QByteArray("")})
        cases.push_back({"SessionIdleMinutes=" + minutes.toStdString(),
                         "SessionIdleMinutes=" + minutes + "\n",
                         true,
                         {QStringLiteral("SessionIdleMinutes"), QStringLiteral("1 to 1440")}});
    for (const QByteArray& sessions :
         {QByteArray("0"), QByteArray("1001"), QByteArray("5 0"), QByteArray("1e3")})
        cases.push_back({"MaxSessions=" + sessions.toStdString(),
                         "MaxSessions=" + sessions + "\n",
                         true,
                         {QStringLiteral("MaxSessions"), QStringLiteral("1 to 1000")}});
    for (const QByteArray& connections : {QByteArray("0"), QByteArray("10001"), QByteArray("+64")})
        cases.push_back({"MaxConnectionsPerAddress=" + connections.toStdString(),
                         "MaxConnectionsPerAddress=" + connections + "\n",
                         true,
                         {QStringLiteral("MaxConnectionsPerAddress"), QStringLiteral("1 to 10000")}});
    for (const QByteArray& reads : {QByteArray("-1"), QByteArray("10001"), QByteArray("two")})
        cases.push_back({"MaxReadsWaiting=" + reads.toStdString(),
                         "MaxReadsWaiting=" + reads + "\n",
                         true,
                         {QStringLiteral("MaxReadsWaiting"), QStringLiteral("0 to 10000")}});
    const auto tls = [](const char* certificate, const char* key) {
        return "Certificate=" + QByteArray(certificate) + "\nPrivateKey=" + QByteArray(key) + "\n";
    };
    const struct {
        const char* name;
        const char* certificate;
        const char* key;
        const char* keyAtFault;  // "Certificate" or "PrivateKey"
        const char* file;        // named with its whole path
        const char* why;
    } files[] = {
        {"a missing certificate", "none.pem", "key.pem", "Certificate", "none.pem", "cannot be read"},
        {"a missing key", "cert.pem", "none.key", "PrivateKey", "none.key", "cannot be read"},
        {"a folder for the certificate", "folder", "key.pem", "Certificate", "folder", "no file"},
        {"a FIFO for the key", "cert.pem", "fifo.pem", "PrivateKey", "fifo.pem", "no file"},
        {"a certificate that is no PEM", "not-pem.txt", "key.pem", "Certificate", "not-pem.txt",
         "no PEM certificate"},
        {"a certificate cut short", "cut.pem", "key.pem", "Certificate", "cut.pem", "no PEM certificate"},
        {"the key for the certificate", "key.pem", "key.pem", "Certificate", "key.pem", "no PEM certificate"},
        {"a certificate over 512 KB", "big.pem", "key.pem", "Certificate", "big.pem", "larger than 512 KB"},
        {"a key that is no PEM", "cert.pem", "not-pem.txt", "PrivateKey", "not-pem.txt",
         "no PEM private key"},
        {"the certificate for the key", "cert.pem", "certificate-as-key.pem", "PrivateKey",
         "certificate-as-key.pem", "no PEM private key"},
        {"an encrypted key", "cert.pem", "encrypted.pem", "PrivateKey", "encrypted.pem", "encrypted"},
        {"an encrypted traditional key", "cert.pem", "encrypted-ec.pem", "PrivateKey", "encrypted-ec.pem",
         "encrypted"},
        {"a key others can read", "cert.pem", "key-0644.pem", "PrivateKey", "key-0644.pem", "chmod 600"},
        {"a key its group can read", "cert.pem", "key-0640.pem", "PrivateKey", "key-0640.pem", "chmod 600"},
        {"a key its group can change", "cert.pem", "key-0620.pem", "PrivateKey", "key-0620.pem", "chmod 600"},
    };
    for (const auto& f : files)
        cases.push_back({f.name,
                         tls(f.certificate, f.key),
                         false,
                         {QLatin1String(f.keyAtFault), file(f.file), QLatin1String(f.why)}});
    const QStringList bothKeys = {QStringLiteral("Certificate"), QStringLiteral("PrivateKey"),
                                  QStringLiteral("TLS")};
    const std::vector<Case> others = {
        {"a certificate without its key",
         "Certificate=cert.pem\n",
         true,
         {QStringLiteral("Certificate"), QStringLiteral("without PrivateKey")}},
        {"a key without its certificate",
         "PrivateKey=key.pem\n",
         true,
         {QStringLiteral("PrivateKey"), QStringLiteral("without Certificate")}},
        {"no [Web] where plain HTTP is not allowed", QByteArray(), false,
         bothKeys + QStringList{"embedded engine"}},
        {"plain on loopback where it is not allowed", "Listen=127.0.0.1:8443\n", false, bothKeys},
        {"plain on every address", "Listen=0.0.0.0:8443\n", true, bothKeys + QStringList{"0.0.0.0"}},
        {"plain on every IPv6 address", "Listen=[::]:8443\n", true, bothKeys + QStringList{"on ::,"}},
        {"plain just outside 127.0.0.0/8", "Listen=128.0.0.1:8443\n", true,
         bothKeys + QStringList{"128.0.0.1"}},
        {"plain on a host name", "Listen=stats.example.com:8443\n", true,
         bothKeys + QStringList{"stats.example.com"}},
    };
    cases.insert(cases.end(), others.begin(), others.end());

    const QByteArray keyLine = key_.split('\n').value(1);  // a line of the key's own text
    ASSERT_FALSE(keyLine.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const settings::WebSettingsReading reading = read(c.web, c.plainAllowed);
        EXPECT_EQ(reading.sectionSet, !c.web.isNull());
        EXPECT_TRUE(reading.problem.contains(settingsFile())) << reading.problem.toStdString();
        for (const QString& word : c.named)
            EXPECT_TRUE(reading.problem.contains(word))
                << word.toStdString() << " in " << reading.problem.toStdString();
        EXPECT_FALSE(reading.problem.contains(QLatin1String(keyLine)) ||
                     reading.problem.contains(u"TopSecret"))
            << reading.problem.toStdString();
        // Nothing of a refused section is kept.
        EXPECT_EQ(reading.web.host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(reading.web.port, 8443);
        EXPECT_TRUE(reading.web.certificatePem.isEmpty() && reading.web.privateKeyPem.isEmpty());
    }
}

// A key file of another user is refused whatever its mode: only root can make one here.
TEST_F(WebSettingsReader, RefusesAKeyFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_EQ(::chown(QFile::encodeName(file("key.pem")).constData(), 65534, 65534), 0);
    const settings::WebSettingsReading reading = read("Certificate=cert.pem\nPrivateKey=key.pem\n", false);
    EXPECT_TRUE(reading.problem.contains(QStringLiteral("PrivateKey"))) << reading.problem.toStdString();
    EXPECT_TRUE(reading.problem.contains(file("key.pem"))) << reading.problem.toStdString();
    EXPECT_TRUE(reading.problem.contains(QStringLiteral("chmod 600"))) << reading.problem.toStdString();
    EXPECT_TRUE(reading.web.privateKeyPem.isEmpty());
}

}  // namespace
