#pragma once

#include <sql.h>

#include <QString>

namespace platform::odbc {

// The process's one ODBC environment, made on first use; fails when the driver manager cannot
// start.
SQLHENV environment();

// Every message of a handle's diagnostic records, repeated ones once, one per line.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle);

// The message without the secret, however short the secret is.
QString withoutSecret(QString message, const QString& secret);

// Fails with the handle's messages, or `fallback` when it has none, the secret removed.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback, const QString& secret);

}  // namespace platform::odbc
