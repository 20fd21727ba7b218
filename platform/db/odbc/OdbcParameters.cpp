/*
 * Carries a run's values into buffers whose addresses the driver holds from one run to the next.
 * Texts are first encoded as UTF-8, then needsBinding() compares the values with the present
 * buffers, and bindAnew() replaces the buffers only if one does not fit. After that the values are
 * written in place, so the statement must be executed after bindParameters(), and the buffers must
 * outlive the run.
 */
#include "db/odbc/OdbcParameters.h"

#include "base/Exception.h"
#include "db/odbc/OdbcDiagnostics.h"

#include <sqlext.h>

#include <bit>
#include <cstring>

namespace platform::odbc {
namespace {

BoundParameter::Kind kindOf(const ParamValue& value, BoundParameter::Kind otherwise) {
    if (std::holds_alternative<qint32>(value)) return BoundParameter::Kind::Integer;
    if (std::holds_alternative<QString>(value)) return BoundParameter::Kind::Text;
    return otherwise;  // a Null fits a parameter of either type
}

bool needsBinding(const Statement& s, const std::vector<ParamValue>& params,
                  const std::vector<QByteArray>& texts) {
    if (!s.bound || s.bound->size() != params.size()) return true;
    for (size_t i = 0; i < params.size(); ++i) {
        const BoundParameter& p = (*s.bound)[i];
        // A Null takes the kind already bound, and its encoded text is empty, so it never forces a
        // new binding. With a capacity of 32, a text of 32 bytes is written in place and one of 33
        // binds again.
        if (kindOf(params[i], p.kind) != p.kind || texts[i].size() > p.text.size()) return true;
    }
    return false;
}

void bindAnew(Statement& s, const std::vector<ParamValue>& params, const std::vector<QByteArray>& texts,
              const QString& secret) {
    SQLSMALLINT expected = 0;
    // A driver that cannot count the parameters skips this check.
    if (SQL_SUCCEEDED(SQLNumParams(s.handle, &expected)) &&
        expected != static_cast<SQLSMALLINT>(params.size()))
        throw DatabaseError(QStringLiteral("The statement's parameters do not match its text"));
    // Emptied before binding starts, so that a failure part way leaves no buffers recorded and the
    // next run binds them all again.
    s.bound.reset();
    SQLFreeStmt(s.handle, SQL_RESET_PARAMS);
    // Sized once, before binding: the driver keeps the addresses of these buffers.
    std::vector<BoundParameter> bound(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        BoundParameter& p = bound[i];
        // A Null gives no type, so it is bound as text here; an integer in that place on a later
        // run binds again.
        p.kind = kindOf(params[i], BoundParameter::Kind::Text);
        if (p.kind == BoundParameter::Kind::Text) {
            // Room to spare, so that the next values fit without binding again: the server
            // sees the capacity as the declared length, VARCHAR(n).
            p.text = QByteArray(static_cast<qsizetype>(
                                    std::bit_ceil(static_cast<size_t>(qMax<qsizetype>(texts[i].size(), 32)))),
                                '\0');
        }
    }
    for (size_t i = 0; i < bound.size(); ++i) {
        BoundParameter& p = bound[i];
        // ODBC numbers parameters from 1.
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        const SQLRETURN rc =
            p.kind == BoundParameter::Kind::Integer
                ? SQLBindParameter(s.handle, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   &p.integer, 0, &p.indicator)
                : SQLBindParameter(s.handle, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                   static_cast<SQLULEN>(p.text.size()), 0, p.text.data(),
                                   static_cast<SQLLEN>(p.text.size()), &p.indicator);
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, s.handle, QStringLiteral("The ODBC driver cannot bind a value"), secret);
    }
    // Moving the vector hands over its storage, so the elements keep the addresses just given to
    // the driver.
    s.bound = std::move(bound);
}

}  // namespace

void bindParameters(Statement& s, const std::vector<ParamValue>& params, const QString& secret) {
    // Each text as the bytes the driver is given, encoded once.
    std::vector<QByteArray> texts(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        if (const auto* text = std::get_if<QString>(&params[i])) texts[i] = text->toUtf8();
    }
    if (needsBinding(s, params, texts)) bindAnew(s, params, texts, secret);
    std::vector<BoundParameter>& bound = *s.bound;
    for (size_t i = 0; i < params.size(); ++i) {
        BoundParameter& p = bound[i];
        if (const auto* n = std::get_if<qint32>(&params[i])) {
            p.integer = *n;
            // Clears the Null mark that an earlier run may have left.
            p.indicator = 0;
        } else if (std::holds_alternative<QString>(params[i])) {
            // The copy fits, since needsBinding() has compared the sizes. Bytes of a longer
            // earlier text may remain behind it; the indicator tells the driver where this one
            // ends.
            std::memcpy(p.text.data(), texts[i].constData(), static_cast<size_t>(texts[i].size()));
            p.indicator = static_cast<SQLLEN>(texts[i].size());
        } else {
            p.indicator = SQL_NULL_DATA;
        }
    }
}

}  // namespace platform::odbc
