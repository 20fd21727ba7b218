#include "db/sqlite/Sqlite.h"

#include "base/Exception.h"

#include <sqlite3.h>

#include <QFile>

namespace platform::sqlite {
namespace {

[[noreturn]] void failOn(sqlite3* db) {
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

}  // namespace

Connection::Connection(const QString& path, int flags) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(message);
    }
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

void Connection::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void Connection::fail() const {
    failOn(db_);
}

Statement::Statement(sqlite3* db, std::string_view sql, unsigned flags) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, nullptr) != SQLITE_OK)
        failOn(db);
    if (!stmt_) throw DatabaseError(QStringLiteral("The statement is empty"));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

int Statement::parameterCount() const {
    return sqlite3_bind_parameter_count(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // A view of nothing has no data pointer, which SQLite would bind as Null.
    const char* data = text.data() ? text.data() : "";
    if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        failOn(db_);
    return *this;
}

Statement& Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return bind(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failOn(db_);
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) failOn(db_);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    failOn(db_);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

}  // namespace platform::sqlite
