#pragma once

#include "db/Database.h"

#include <QString>
#include <QStringList>

namespace platform {

// What the ODBC driver needs to open one connection.
struct OdbcLogin {
    QString connectionString;
    // FreeTDS only: the freetds.conf section the connection string names with "Servername=", which
    // carries the server, the encryption and the certificate checks (FreeTDS's connection string
    // cannot carry a certificate authority). Both empty for other drivers.
    QString freeTdsSectionName;
    QString freeTdsSection;
    // Every opt-out from the encrypted, verified session, to be logged at each connection.
    QStringList warnings;
    // For the secure default: what a connection the driver could not make may have met (the
    // driver says only that it could not connect) and the keys a site sets; empty otherwise.
    QString refusalHint;
};

// The ODBC login for an ADO-style connection string on the engine's driver and transport
// security: every value of the connection string in braces. Fails for a value that holds "}",
// which cannot be passed safely, for a catalog that is no database name, and for a server or
// certificate file that a freetds.conf line cannot hold.
OdbcLogin odbcLogin(const QString& adoConnectionString, const EngineSettings& engine);
// The bytes of a line of FreeTDS's settings file that FreeTDS reads as one line, its end included.
inline constexpr qsizetype kFreeTdsLineBytes = 255;
// Why FreeTDS could not read `value` back as the value of its setting `confKey` ("host", "ca
// file"): too long for its line, a control character, a comment or section mark, blanks it would
// drop or merge. Empty when it can.
QString freeTdsValueProblem(const char* confKey, const QString& value);
// The same for the server part of a Data Source, "host[\instance][,port]": which part cannot go.
QString freeTdsServerProblem(const QString& dataSource);

// Whether a driver, by its registered name or library path, is FreeTDS.
bool isFreeTds(const QString& driver);

}  // namespace platform
