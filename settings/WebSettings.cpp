#include "settings/WebSettings.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <optional>
#include <tuple>
#include <vector>

namespace settings {
namespace {

constexpr const char* kSection = "Web";

// The address `text` spells in `family` (AF_INET or AF_INET6) into `address`. A NUL inside the
// text would end it early for inet_pton, so that "::1" and a NUL before anything else would pass
// as ::1: such a text is no address.
bool parseAddress(int family, const QString& text, void* address) {
    if (text.contains(QChar(u'\0'))) return false;
    return ::inet_pton(family, text.toUtf8().constData(), address) == 1;
}

bool isIPv4(const QString& host) {
    in_addr address{};
    return parseAddress(AF_INET, host, &address);
}

bool isIPv6(const QString& host) {
    in6_addr address{};
    return parseAddress(AF_INET6, host, &address);
}

// A host a listener can be given outside brackets: an IPv4 address in dotted form, or a DNS name
// of letters, digits and hyphens. Digits and dots alone are an address or nothing, so that
// "127.1" or "256.0.0.1" is not taken for a name.
bool isNameOrIPv4(const QString& host) {
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-"
                       "z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (digitsAndDots.match(host).hasMatch()) return isIPv4(host);
    return name.match(host).hasMatch();
}

std::optional<int> number(const QString& text, int low, int high) {
    const std::optional<qint64> value = platform::parseDigits(text, low, high);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// One file of the listener's, read whole; or why it cannot be used, as the end of a sentence
// naming it ("which ...").
struct FileContent {
    QByteArray content;
    QString why;
};

// The file is opened once and its type, owner and mode are checked on that open file, so what is
// checked is what is read. It is opened without waiting, so that a FIFO in its place cannot hold
// the program up; it is refused as no regular file.
FileContent readWhole(const QString& path, bool ownerOnly) {
    const QString shown = QDir::toNativeSeparators(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {{}, QStringLiteral("which cannot be read")};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {{}, QStringLiteral("which is no file that can be read")};
    if (ownerOnly && (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)) {
        return {
            {},
            QStringLiteral("which must belong to you and be readable by you only (chmod 600 %1), so it is "
                           "not used")
                .arg(shown)};
    }
    const auto tooLarge = [&](qint64 size) {
        return FileContent{{},
                           QStringLiteral("which is larger than %1 KB (%2 bytes), more than any certificate "
                                          "chain or key; it is not read")
                               .arg(kMaxWebPemBytes / 1024)
                               .arg(size)};
    };
    if (st.st_size > kMaxWebPemBytes) return tooLarge(st.st_size);
    // One byte more than the limit is asked for, so that a file that grew since is still caught.
    QByteArray content(kMaxWebPemBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {{}, QStringLiteral("which cannot be read")};
        if (got == 0) break;
        filled += got;
    }
    if (filled > kMaxWebPemBytes) return tooLarge(filled);
    content.truncate(filled);
    return {content, {}};
}

// One PEM block: its label ("CERTIFICATE") and whether its headers say it is encrypted (the
// traditional "Proc-Type: 4,ENCRYPTED" form). Only blocks with an END line of the same label
// and a body of base64 that decodes to something count.
struct PemBlock {
    QByteArray label;
    bool encrypted = false;
};

std::vector<PemBlock> pemBlocks(const QByteArray& text) {
    std::vector<PemBlock> blocks;
    std::optional<PemBlock> current;
    QByteArray body;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (!current) {
            if (line.startsWith("-----BEGIN ") && line.endsWith("-----") && line.size() > 16) {
                current = PemBlock{line.mid(11, line.size() - 16), false};
                body.clear();
            }
            continue;
        }
        if (line == "-----END " + current->label + "-----") {
            const auto decoded =
                QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && !decoded.decoded.isEmpty()) blocks.push_back(*current);
            current.reset();
        } else if (line.startsWith("-----")) {
            current.reset();  // a block cut off by another: neither counts
        } else if (line.contains(':')) {
            if (line.startsWith("Proc-Type:") && line.contains("ENCRYPTED")) current->encrypted = true;
        } else {
            body += line;
        }
    }
    return blocks;
}

}  // namespace

bool WebSettings::loopback() const {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    in_addr v4{};
    if (parseAddress(AF_INET, host, &v4)) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (parseAddress(AF_INET6, host, &v6)) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

WebSettingsReading readWebSettings(const QString& filePath, bool plainAllowed) {
    WebSettingsReading reading;
    const QString shown = QDir::toNativeSeparators(filePath);
    std::optional<IniFile> file;
    try {
        file = IniFile::load(filePath, kSection);
    } catch (const platform::Exception& e) {
        reading.problem = e.message();
        return reading;
    }
    const auto get = [&](const char* key) -> std::optional<QString> {
        if (!file) return std::nullopt;
        const auto v = file->value(key);
        if (!v) return std::nullopt;
        return QString::fromUtf8(*v);
    };
    const auto bad = [&](const char* key, const QString& why) {
        reading.problem = QStringLiteral("The settings file %1 sets %2 in section [Web] %3")
                              .arg(shown, QLatin1String(key), why);
        return reading;
    };
    const std::optional<QString> listen = get("Listen");
    const std::optional<QString> certificate = get("Certificate");
    const std::optional<QString> privateKey = get("PrivateKey");
    const std::optional<QString> idle = get("SessionIdleMinutes");
    const std::optional<QString> sessions = get("MaxSessions");
    const std::optional<QString> perAddress = get("MaxConnectionsPerAddress");
    const std::optional<QString> waiting = get("MaxReadsWaiting");
    reading.sectionSet = listen || certificate || privateKey || idle || sessions || perAddress || waiting;

    WebSettings web;
    // host:port, or [address]:port for IPv6, whose colons would otherwise be taken for the port's.
    if (listen) {
        const QString& value = *listen;
        QString portText;
        if (value.startsWith(u'[')) {
            const qsizetype close = value.indexOf(u']');
            if (close < 0 || close + 1 >= value.size() || value[close + 1] != u':')
                return bad("Listen", QStringLiteral("to \"%1\", which is not [address]:port").arg(value));
            web.host = value.mid(1, close - 1);
            portText = value.mid(close + 2);
            if (!isIPv6(web.host))
                return bad("Listen",
                           QStringLiteral("to \"%1\", whose brackets hold no IPv6 address").arg(value));
        } else {
            const qsizetype colon = value.lastIndexOf(u':');
            if (colon <= 0)
                return bad("Listen", QStringLiteral("to \"%1\", which is not host:port").arg(value));
            web.host = value.left(colon);
            portText = value.mid(colon + 1);
            if (web.host.contains(u':'))
                return bad(
                    "Listen",
                    QStringLiteral("to \"%1\"; write an IPv6 address in brackets: [::1]:8443").arg(value));
            if (!isNameOrIPv4(web.host))
                return bad("Listen",
                           QStringLiteral("to \"%1\", whose host is no host name or address").arg(value));
        }
        // Port 0 asks for any free port; the address the site prints says which.
        const std::optional<int> port = number(portText, 0, 65535);
        if (!port)
            return bad("Listen",
                       QStringLiteral("to \"%1\", whose port is not a number from 0 to 65535").arg(value));
        web.port = quint16(*port);
    }
    for (const auto& [key, value, low, high, target] :
         {std::tuple{"SessionIdleMinutes", idle, 1, 1440, &web.sessionIdleMinutes},
          std::tuple{"MaxSessions", sessions, 1, 1000, &web.maxSessions},
          std::tuple{"MaxConnectionsPerAddress", perAddress, 1, 10000, &web.maxConnectionsPerAddress},
          std::tuple{"MaxReadsWaiting", waiting, 0, 10000, &web.maxReadsWaiting}}) {
        if (!value) continue;
        const std::optional<int> parsed = number(*value, low, high);
        if (!parsed)
            return bad(key, QStringLiteral("to \"%1\"; use a whole number from %2 to %3")
                                .arg(*value, QString::number(low), QString::number(high)));
        *target = *parsed;
    }

    // Relative to the settings file's folder, never to the working directory.
    const QDir base = QFileInfo(filePath).absoluteDir();
    const QString certificatePath = certificate ? certificate->trimmed() : QString();
    const QString keyPath = privateKey ? privateKey->trimmed() : QString();
    if (!certificatePath.isEmpty() && keyPath.isEmpty())
        return bad("Certificate", QStringLiteral("without PrivateKey, the key of its certificate"));
    if (certificatePath.isEmpty() && !keyPath.isEmpty())
        return bad("PrivateKey", QStringLiteral("without Certificate, the certificate it is the key of"));
    if (certificatePath.isEmpty()) {
        if (plainAllowed && web.loopback()) {
            reading.web = web;
            return reading;
        }
        const QString why =
            web.loopback()
                ? QStringLiteral("plain HTTP is only for the embedded engine on a loopback address")
                : QStringLiteral(
                      "it listens on %1, which other machines can reach, and plain HTTP is only for a "
                      "loopback address such as 127.0.0.1")
                      .arg(web.host);
        reading.problem = QStringLiteral(
                              "The settings file %1 sets no Certificate and PrivateKey in section [Web]; the "
                              "browser face needs a certificate and its key to speak TLS: %2")
                              .arg(shown, why);
        return reading;
    }

    web.certificateFile = base.absoluteFilePath(certificatePath);
    web.privateKeyFile = base.absoluteFilePath(keyPath);
    const QString shownCertificate = QDir::toNativeSeparators(web.certificateFile);
    const QString shownKey = QDir::toNativeSeparators(web.privateKeyFile);
    FileContent pem = readWhole(web.certificateFile, false);
    if (!pem.why.isEmpty())
        return bad("Certificate", QStringLiteral("to %1, %2").arg(shownCertificate, pem.why));
    bool hasCertificate = false;
    for (const PemBlock& block : pemBlocks(pem.content))
        hasCertificate = hasCertificate || block.label == "CERTIFICATE";
    if (!hasCertificate)
        return bad("Certificate",
                   QStringLiteral("to %1, which holds no PEM certificate (-----BEGIN CERTIFICATE-----)")
                       .arg(shownCertificate));
    web.certificatePem = pem.content;

    pem = readWhole(web.privateKeyFile, true);
    if (!pem.why.isEmpty()) return bad("PrivateKey", QStringLiteral("to %1, %2").arg(shownKey, pem.why));
    // The TLS library takes the file's first key, so that is the one that must be usable.
    std::optional<PemBlock> key;
    for (const PemBlock& block : pemBlocks(pem.content)) {
        if (block.label == "PRIVATE KEY" || block.label == "RSA PRIVATE KEY" ||
            block.label == "EC PRIVATE KEY" || block.label == "ENCRYPTED PRIVATE KEY") {
            key = block;
            break;
        }
    }
    if (!key)
        return bad("PrivateKey",
                   QStringLiteral("to %1, which holds no PEM private key (-----BEGIN PRIVATE KEY-----)")
                       .arg(shownKey));
    if (key->encrypted || key->label == "ENCRYPTED PRIVATE KEY") {
        return bad(
            "PrivateKey",
            QStringLiteral("to %1, which holds an encrypted key, and the server cannot ask for its pass "
                           "phrase; write it unencrypted (openssl pkey -in %1 -out FILE) to a file only you "
                           "can read (chmod 600 FILE)")
                .arg(shownKey));
    }
    web.privateKeyPem = pem.content;
    reading.web = web;
    return reading;
}

}  // namespace settings
