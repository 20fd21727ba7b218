#include "SqliteWriter.h"

#include "Exception.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace demo {
namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(QDir::toNativeSeparators(path));
}

// Removes a file if it is there; a file that stays is a failure.
void removeFile(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw platform::Exception(QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace

Insert::Insert(SqliteFile& file, const char* sql) : file_(file) {
    const int rc = sqlite3_prepare_v2(file.handle(), sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) file.fail(rc);
}

Insert::~Insert() {
    sqlite3_finalize(stmt_);
}

Insert& Insert::text(int index, std::string_view value) {
    const int rc =
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) file_.fail(rc);
    return *this;
}

Insert& Insert::text(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    return text(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Insert& Insert::integer(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) file_.fail(rc);
    return *this;
}

void Insert::run() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_DONE) file_.fail(rc);
    sqlite3_reset(stmt_);
}

SqliteFile::SqliteFile(const QString& finalPath)
    : finalPath_(finalPath),
      temporaryPath_(QFileInfo(finalPath).dir().filePath(u'.' + QFileInfo(finalPath).fileName() +
                                                         QStringLiteral(".generating"))) {
    removeFile(temporaryPath_);
    try {
        const int rc =
            sqlite3_open_v2(nativePath(temporaryPath_).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        // Nothing is left to recover if writing stops half-way: the temporary file is dropped.
        exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;");
    } catch (...) {
        close();
        QFile::remove(temporaryPath_);
        throw;
    }
}

SqliteFile::~SqliteFile() {
    close();
    if (!temporaryPath_.isEmpty()) QFile::remove(temporaryPath_);
}

void SqliteFile::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

void SqliteFile::commit() {
    close();
    // A journal or write-ahead log left beside the old file would be replayed into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) removeFile(finalPath_ + QLatin1String(suffix));
    if (std::rename(nativePath(temporaryPath_).constData(), nativePath(finalPath_).constData()) != 0) {
        throw platform::Exception(QStringLiteral("Cannot put the new database in place of %1")
                                      .arg(QDir::toNativeSeparators(finalPath_)));
    }
    temporaryPath_.clear();
}

void SqliteFile::fail(int rc) const {
    const QString reason =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw platform::Exception(QStringLiteral("Cannot write the demo database %1: %2")
                                  .arg(QDir::toNativeSeparators(finalPath_), reason));
}

void SqliteFile::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

}  // namespace demo
