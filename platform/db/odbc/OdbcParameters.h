#pragma once

#include "db/Backend.h"

#include <sql.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace platform::odbc {

// One bound parameter: the buffers the driver reads when the statement runs. They stay where they
// are from one run to the next, so a new value is written in place and the statement is not bound
// again: FreeTDS prepares a statement anew on the server whenever its parameters are bound again.
struct BoundParameter {
    enum class Kind { Integer, Text } kind = Kind::Text;
    SQLINTEGER integer = 0;
    QByteArray text;  // its size is the capacity the parameter was bound with
    SQLLEN indicator = 0;
};

// A prepared statement and its bound parameters.
struct Statement {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::optional<std::vector<BoundParameter>> bound;  // none until the first run binds them

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
};

// Puts a run's values into the statement's parameter buffers. The parameters are bound again only
// when they must be: the first run, a parameter of another type, or a text longer than its buffer.
// A driver's failure is told without `secret`.
void bindParameters(Statement& s, const std::vector<ParamValue>& params, const QString& secret);

}  // namespace platform::odbc
