#include "settings/MailSettings.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

// An address as the envelope carries it: local part, "@", domain; nothing that could end a
// command line or a header (blanks, controls, angle brackets, commas, quotes).
bool isAddress(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?$"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

// A host name or an address: letters, digits, dots, hyphens, or an IPv6 address in brackets.
bool isHost(const QString& host) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    return pattern.match(host).hasMatch();
}

}  // namespace

MailSettingsReading readMailSettings(const QString& filePath) {
    MailSettingsReading reading;
    const QString shown = QDir::toNativeSeparators(filePath);
    std::optional<IniFile> file;
    try {
        file = IniFile::load(filePath, "Mail");
    } catch (const platform::Exception& e) {
        reading.problem = e.message();
        return reading;
    }
    if (!file) return reading;
    const auto get = [&](const char* key) -> std::optional<QString> {
        const auto v = file->value(key);
        if (!v) return std::nullopt;
        return QString::fromUtf8(*v).trimmed();
    };
    const auto bad = [&](const char* key, const QString& why) {
        reading.problem = QStringLiteral("The settings file %1 sets %2 in section [Mail] %3")
                              .arg(shown, QLatin1String(key), why);
        return reading;
    };
    const std::optional<QString> server = get("Server");
    const std::optional<QString> from = get("From");
    const std::optional<QString> to = get("To");
    if (!server && !from && !to && !get("User") && !get("PasswordFile") && !get("StartTls") &&
        !get("CertificateAuthority"))
        return reading;  // no [Mail]: the batch mails nothing
    for (const auto& [key, value] : {std::pair{"Server", server}, std::pair{"From", from}, std::pair{"To", to}}) {
        if (!value || value->isEmpty()) {
            reading.problem = QStringLiteral("The settings file %1 does not set %2 in section [Mail]")
                                  .arg(shown, QLatin1String(key));
            return reading;
        }
    }
    MailSettings mail;
    // host or host:port; an IPv6 address in brackets.
    QString host = *server;
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0 && !host.endsWith(u']')) {
        const std::optional<qint64> port = platform::parseDigits(QStringView(host).mid(colon + 1), 1, 65535);
        if (!port) return bad("Server", QStringLiteral("with a port that is not 1 to 65535"));
        mail.port = static_cast<int>(*port);
        host = host.left(colon);
    }
    if (!isHost(host)) return bad("Server", QStringLiteral("to no host name or address"));
    mail.host = host;
    if (!isAddress(*from)) return bad("From", QStringLiteral("to no mail address"));
    mail.from = *from;
    for (const QString& part : to->split(u',')) {
        const QString address = part.trimmed();
        if (!isAddress(address)) return bad("To", QStringLiteral("to \"%1\", which is no mail address").arg(address));
        mail.to << address;
    }
    if (const auto startTls = get("StartTls")) {
        const QString v = startTls->toLower();
        if (v == u"yes" || v == u"true") {
            mail.startTls = true;
        } else if (v == u"no" || v == u"false") {
            mail.startTls = false;
        } else {
            return bad("StartTls", QStringLiteral("to \"%1\"; use yes or no").arg(*startTls));
        }
    }
    const QDir base = QFileInfo(filePath).absoluteDir();
    if (const auto authority = get("CertificateAuthority"); authority && !authority->isEmpty()) {
        mail.certificateAuthority = base.absoluteFilePath(*authority);
        if (!QFileInfo(mail.certificateAuthority).isFile())
            return bad("CertificateAuthority", QStringLiteral("to %1, which is no file")
                                                   .arg(QDir::toNativeSeparators(mail.certificateAuthority)));
    }
    mail.user = get("User").value_or(QString());
    const QString passwordFile = get("PasswordFile").value_or(QString());
    if (!mail.user.isEmpty() && passwordFile.isEmpty())
        return bad("User", QStringLiteral("without PasswordFile, the file that holds its password"));
    if (mail.user.isEmpty() && !passwordFile.isEmpty())
        return bad("PasswordFile", QStringLiteral("without User, the login it is the password of"));
    if (!passwordFile.isEmpty()) mail.passwordFile = base.absoluteFilePath(passwordFile);
    reading.mail = mail;
    return reading;
}

QByteArray readMailPassword(const QString& passwordFile) {
    const QString shown = QDir::toNativeSeparators(passwordFile);
    struct stat st {};
    if (::stat(QFile::encodeName(passwordFile).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw platform::Exception(QStringLiteral("The mail password file %1 cannot be read").arg(shown));
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw platform::Exception(
            QStringLiteral("The mail password file %1 must belong to you and be readable by you only "
                           "(chmod 0600 %1), so it is not used")
                .arg(shown));
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("The mail password file %1 cannot be read").arg(shown));
    // Its first line is the password; one longer than the program takes is refused, never cut.
    QByteArray password = file.read(kLongestMailPassword + 2);
    const qsizetype end = password.indexOf('\n');
    if (end >= 0) password.truncate(end);
    if (password.endsWith('\r')) password.chop(1);
    if (password.size() > kLongestMailPassword)
        throw platform::Exception(
            QStringLiteral("The mail password file %1 holds a password longer than %2 bytes, which is not used")
                .arg(shown)
                .arg(kLongestMailPassword));
    if (password.isEmpty())
        throw platform::Exception(QStringLiteral("The mail password file %1 holds no password").arg(shown));
    return password;
}

}  // namespace settings
