#include "db/odbc/OdbcConnectionString.h"

#include "base/Exception.h"
#include "db/Catalog.h"
#include "db/ConnectionString.h"

#include <QCryptographicHash>
#include <utility>
#include <QStringList>

namespace platform {
namespace {

// A value in braces; the value must hold no "}".
QString odbcBraced(const QString& value) {
    return u'{' + value + u'}';
}

// The server part of an ADO "Data Source": host, named instance and port of "host\instance,port".
struct ServerAddress {
    QString host;
    QString instance;
    QString port;
};

ServerAddress serverAddress(const QString& dataSource) {
    ServerAddress address;
    address.host = dataSource;
    const qsizetype comma = address.host.lastIndexOf(u',');
    if (comma >= 0) {
        address.port = address.host.mid(comma + 1).trimmed();
        address.host = address.host.left(comma).trimmed();
    }
    return address;
}

// "host\instance" as host and named instance.
std::pair<QString, QString> hostAndInstance(const QString& host) {
    const qsizetype backslash = host.indexOf(u'\\');
    if (backslash < 0) return {host, QString()};
    return {host.left(backslash).trimmed(), host.mid(backslash + 1).trimmed()};
}

}  // namespace

QString freeTdsValueProblem(const char* confKey, const QString& value) {
    // FreeTDS reads its settings file a line at a time into 256 bytes (fgets: 255 and the end),
    // so a longer line goes on as a line of its own; it ends a value at ";" or "#", takes "[" at a
    // line's start for a section, and makes runs of blanks one blank.
    const qsizetype limit = kFreeTdsLineBytes - (QByteArrayLiteral("\t = \n").size() + qsizetype(qstrlen(confKey)));
    const qsizetype bytes = value.toUtf8().size();
    if (bytes > limit) {
        return QStringLiteral("is %1 bytes long, and FreeTDS reads at most %2 bytes for it (a line of its "
                              "settings holds %3 bytes)")
            .arg(bytes)
            .arg(limit)
            .arg(kFreeTdsLineBytes);
    }
    if (value.isEmpty()) return QStringLiteral("is empty");
    if (value != value.trimmed()) return QStringLiteral("begins or ends with blanks, which FreeTDS drops");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("holds a control character (code %1), which FreeTDS cannot read").arg(c.unicode());
        if (c == u';' || c == u'#' || c == u'[' || c == u']')
            return QStringLiteral("holds \"%1\", which FreeTDS reads as the start of a comment or a section")
                .arg(c);
        if (c == u' ' && i > 0 && value[i - 1] == u' ')
            return QStringLiteral("holds two blanks in a row, which FreeTDS reads as one");
    }
    return {};
}

QString freeTdsServerProblem(const QString& dataSource) {
    const ServerAddress address = serverAddress(dataSource);
    const auto [host, instance] = hostAndInstance(address.host);
    const std::pair<const char*, QString> parts[] = {{"host", host}, {"instance", instance}, {"port", address.port}};
    for (const auto& [key, value] : parts) {
        if (value.isEmpty() && qstrcmp(key, "host") != 0) continue;
        const QString problem = freeTdsValueProblem(key, value);
        if (!problem.isEmpty()) return QStringLiteral("its %1 \"%2\" %3").arg(QLatin1String(key), value, problem);
    }
    return {};
}

namespace {

// A value for a freetds.conf line, refused rather than read back as something else.
QString confValue(const char* confKey, const QString& value, const char* what) {
    const QString problem = freeTdsValueProblem(confKey, value);
    if (!problem.isEmpty()) {
        throw DatabaseError(QStringLiteral("The %1 \"%2\" cannot be given to FreeTDS: it %3")
                                .arg(QLatin1String(what), value, problem));
    }
    return value;
}

// The freetds.conf section for one server and transport security.
QString freeTdsSection(const ServerAddress& address, const TransportSecurity& security) {
    QStringList lines;
    auto add = [&](const char* key, const QString& value) {
        lines << QStringLiteral("\t%1 = %2").arg(QLatin1String(key), value);
    };
    const auto [host, instance] = hostAndInstance(address.host);
    add("host", confValue("host", host, "server"));
    if (!instance.isEmpty()) add("instance", confValue("instance", instance, "server instance"));
    if (!address.port.isEmpty()) add("port", confValue("port", address.port, "server port"));
    if (!security.encrypt) {
        // As Microsoft's driver does with Encrypt=no: encryption is not required, but the login
        // is encrypted when the server can, and the whole session when the server forces it
        // ("off" would tell such a server that the client cannot encrypt, and be refused).
        add("encryption", QStringLiteral("request"));
    } else {
        // A server that cannot encrypt is refused before the login is sent.
        add("encryption", QStringLiteral("require"));
        if (!security.trustServerCertificate) {
            // FreeTDS checks a certificate only when it is given the authorities; "system" is
            // the system's trust store.
            add("ca file", security.certificateAuthority.isEmpty()
                               ? QStringLiteral("system")
                               : confValue("ca file", security.certificateAuthority, "certificate authority file"));
            add("check certificate hostname", QStringLiteral("yes"));
        }
    }
    return lines.join(u'\n') + u'\n';
}

QString sectionName(const QString& section) {
    return QStringLiteral("salesstats-") +
           QString::fromLatin1(
               QCryptographicHash::hash(section.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// What a refused connection may have met, and the keys a site sets, for the secure default.
QString refusalHint(const QString& host, const TransportSecurity& security) {
    if (!security.encrypt || security.trustServerCertificate) return {};
    return QStringLiteral(
               "The session must be encrypted and the server verified (Encrypt=yes, "
               "TrustServerCertificate=no): "
               "a server that cannot encrypt is refused, and so is a certificate that does not chain to %1 "
               "or does not name %2. Set CertificateAuthority to the PEM file of the authority that signed "
               "the server's certificate, connect by the name it carries, or set Encrypt=no or "
               "TrustServerCertificate=yes in the settings file to opt out")
        .arg(security.certificateAuthority.isEmpty()
                 ? QStringLiteral("an authority in the system's trust store")
                 : QStringLiteral("an authority in ") + security.certificateAuthority,
             host);
}

QStringList warnings(const QString& server, const TransportSecurity& security) {
    QStringList found;
    if (!security.encrypt) {
        found << QStringLiteral(
                     "The session with %1 is not encrypted, as the settings set Encrypt=no: statements and "
                     "figures cross the network readable, and the password too unless the server offers "
                     "encryption")
                     .arg(server);
    } else if (security.trustServerCertificate) {
        found << QStringLiteral(
                     "The certificate of %1 is not checked, as the settings set TrustServerCertificate=yes: "
                     "anyone on the network path could pose as the server")
                     .arg(server);
    }
    return found;
}

}  // namespace

OdbcLogin odbcLogin(const QString& adoConnectionString, const EngineSettings& engine) {
    const ConnectionString ado = ConnectionString::parse(adoConnectionString);
    const TransportSecurity& security = engine.security;
    const bool freeTds = isFreeTds(engine.odbcDriver);
    OdbcLogin login;
    QStringList parts;
    // Every value goes in braces and is followed by ";". The driver manager and FreeTDS disagree on
    // a "}" inside braces (FreeTDS ends the value at the first "};" and never reads "}}" as one
    // brace), so no escaping of it is safe for both: such a value is refused.
    auto add = [&](const char* keyword, const QString& value, const char* what) {
        if (value.contains(u'}')) {
            throw DatabaseError(
                QStringLiteral(
                    "The %1 of the connection holds \"}\", which cannot be passed to the ODBC driver")
                    .arg(QLatin1String(what)));
        }
        parts << QLatin1String(keyword) + u'=' + odbcBraced(value);
    };
    add("DRIVER", engine.odbcDriver, "driver name");
    const QString dataSource = ado.value(QStringLiteral("Data Source")).value_or(QString());
    const ServerAddress address = serverAddress(dataSource);
    if (freeTds) {
        login.freeTdsSection = freeTdsSection(address, security);
        login.freeTdsSectionName = sectionName(login.freeTdsSection);
        login.freeTdsSection.prepend(u'[' + login.freeTdsSectionName + QStringLiteral("]\n"));
        add("Servername", login.freeTdsSectionName, "server");
    } else {
        add("Server", address.host, "server");
        if (!address.port.isEmpty()) add("Port", address.port, "port");
    }
    const QString catalog = ado.value(QStringLiteral("Initial Catalog")).value_or(QString());
    // Without a database the driver opens the login's default one, where the jobs would write.
    if (!isCatalogName(catalog))
        throw DatabaseError(
            QStringLiteral("Cannot open database \"%1\": not a valid database name").arg(catalog));
    add("Database", catalog, "database name");
    add("UID", ado.value(QStringLiteral("User ID")).value_or(QString()), "user name");
    const bool integrated = ado.value(QStringLiteral("Integrated Security"))
                                .value_or(QString())
                                .compare(u"SSPI", Qt::CaseInsensitive) == 0;
    if (integrated) {
        add("Trusted_Connection", QStringLiteral("yes"), "login mode");
    } else {
        add("PWD", ado.value(QStringLiteral("Password")).value_or(QString()), "password");
    }
    if (freeTds) {
        // FreeTDS's own options, bare and last: FreeTDS would read a braced value at the very end
        // up to the end of the text, closing brace included.
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    } else {
        // Other drivers, such as Microsoft's, choose the protocol version and character set
        // themselves and take the transport security under their own keywords; they use the
        // system's trust store.
        if (!security.certificateAuthority.isEmpty()) {
            throw DatabaseError(
                QStringLiteral(
                    "CertificateAuthority is applied through FreeTDS only: with the ODBC driver %1, "
                    "add the authority to the system's trust store (/usr/local/share/ca-certificates, "
                    "then update-ca-certificates) and remove CertificateAuthority from the settings")
                    .arg(engine.odbcDriver));
        }
        add("Encrypt", security.encrypt ? QStringLiteral("yes") : QStringLiteral("no"), "encryption");
        add("TrustServerCertificate",
            security.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"),
            "certificate check");
    }
    login.warnings = warnings(dataSource, security);
    login.refusalHint = refusalHint(address.host, security);
    login.connectionString = parts.join(u';');
    return login;
}

bool isFreeTds(const QString& driver) {
    // The driver's name as odbcinst.ini registers it, or the path of its library.
    return driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0 ||
           driver.section(u'/', -1).contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive);
}

}  // namespace platform
