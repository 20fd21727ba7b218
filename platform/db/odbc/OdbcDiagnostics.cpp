/*
 * Turns failed ODBC calls into DatabaseError exceptions and holds the process's environment
 * handle. On a failure, fail() joins the handle's records through diagnostics(), takes the
 * caller's fallback when they give no text, and masks the secret last, so that it is masked in
 * either text. The next ODBC call on a handle discards its records, so they must be read straight
 * after the call that failed.
 */
#include "db/odbc/OdbcDiagnostics.h"

#include "base/Exception.h"

#include <sqlext.h>

#include <QStringList>
#include <algorithm>
#include <vector>

namespace platform::odbc {

// Read through
// the wide call: the connection is opened through it, and the narrow call's conversion counts a
// message's length in characters where its text is in bytes, cutting Chinese messages short.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList messages;
    // Records are numbered from 1; the first number without a record ends the loop.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> text(1024, 0);
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        // The length leaves out the terminator, so a message of 1024 characters does not fit 1024
        // units: it is read again into 1025.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<size_t>(length) + 1, 0);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        // Keeps the count within the buffer, terminator left out, whatever length the driver
        // reports.
        const auto shown = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
        const QString message =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), static_cast<qsizetype>(shown));
        if (!message.isEmpty() && !messages.contains(message)) messages << message;
    }
    return messages.join(u'\n');
}

// The message without the secret, however short the secret is.
QString withoutSecret(QString message, const QString& secret) {
    // Replacing an empty string would put the mask between all the characters.
    if (!secret.isEmpty()) message.replace(secret, QStringLiteral("***"));
    return message;
}

// The process's one ODBC environment.
SQLHENV environment() {
    struct Environment {
        SQLHENV handle = SQL_NULL_HENV;
        Environment() {
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) {
                handle = SQL_NULL_HENV;
                return;
            }
            // The version must be set before a connection handle can be allocated from the
            // environment.
            if (!SQL_SUCCEEDED(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
                SQLFreeHandle(SQL_HANDLE_ENV, handle);
                handle = SQL_NULL_HENV;
            }
        }
        ~Environment() {
            if (handle != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, handle);
        }
    };
    // Built once, even when threads race here; a failed start is kept, so later calls throw too.
    static Environment env;
    if (env.handle == SQL_NULL_HENV)
        throw DatabaseError(QStringLiteral("The ODBC driver manager cannot start"));
    return env.handle;
}

void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback, const QString& secret) {
    QString message = diagnostics(type, handle);
    if (message.isEmpty()) message = fallback;
    throw DatabaseError(withoutSecret(message, secret));
}

}  // namespace platform::odbc
