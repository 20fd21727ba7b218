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
// Whether a driver, by its registered name or library path, is FreeTDS.
bool isFreeTds(const QString& driver);

}  // namespace platform
