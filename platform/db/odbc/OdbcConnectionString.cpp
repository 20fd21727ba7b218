#include "db/odbc/OdbcConnectionString.h"

#include "base/Exception.h"
#include "db/Catalog.h"
#include "db/ConnectionString.h"

#include <QStringList>

namespace platform {
namespace {

// A value in braces; the value must hold no "}".
QString odbcBraced(const QString& value) {
    return u'{' + value + u'}';
}

}  // namespace

QString odbcConnectionString(const QString& adoConnectionString, const QString& driver) {
    const ConnectionString ado = ConnectionString::parse(adoConnectionString);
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
    add("DRIVER", driver, "driver name");
    QString server = ado.value(QStringLiteral("Data Source")).value_or(QString());
    QString port;
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    add("Server", server, "server");
    if (!port.isEmpty()) add("Port", port, "port");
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
    // FreeTDS's own options, bare and last: FreeTDS would read a braced value at the very end up to
    // the end of the text, closing brace included. Other drivers choose the protocol version and
    // the character set themselves.
    if (isFreeTds(driver))
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(u';');
}

bool isFreeTds(const QString& driver) {
    // The driver's name as odbcinst.ini registers it, or the path of its library.
    return driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0 ||
           driver.section(u'/', -1).contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive);
}

}  // namespace platform
