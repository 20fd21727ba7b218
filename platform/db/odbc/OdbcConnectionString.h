#pragma once

#include <QString>

namespace platform {

// The ODBC connection string for an ADO-style one: driver from the settings, every value in braces.
// Fails for a value that holds "}", which cannot be passed safely, and for a catalog that is no
// database name. FreeTDS gets its protocol version and character set as well.
QString odbcConnectionString(const QString& adoConnectionString, const QString& driver);
// Whether a driver, by its registered name or library path, is FreeTDS.
bool isFreeTds(const QString& driver);

}  // namespace platform
