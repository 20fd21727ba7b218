#include "demo/SqliteWriter.h"

#include "base/Exception.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace demo {
namespace {

// Removes a file if it is there; a file that stays is a failure.
void removeFile(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw platform::Exception(QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace

Insert::Insert(SqliteFile& file, const char* sql) : stmt_(file.handle(), sql) {}

Insert& Insert::text(int index, std::string_view value) {
    stmt_.bind(index, value);
    return *this;
}

Insert& Insert::text(int index, const QString& value) {
    stmt_.bind(index, value);
    return *this;
}

Insert& Insert::integer(int index, std::int64_t value) {
    stmt_.bind(index, value);
    return *this;
}

void Insert::run() {
    stmt_.run();
    stmt_.reset();
}

SqliteFile::SqliteFile(const QString& finalPath)
    : finalPath_(finalPath),
      temporaryPath_(QFileInfo(finalPath).dir().filePath(u'.' + QFileInfo(finalPath).fileName() +
                                                         QStringLiteral(".generating"))) {
    removeFile(temporaryPath_);
    try {
        db_.emplace(temporaryPath_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        // Nothing is left to recover if writing stops half-way: the temporary file is dropped.
        exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;");
    } catch (...) {
        db_.reset();
        QFile::remove(temporaryPath_);
        throw;
    }
}

SqliteFile::~SqliteFile() {
    db_.reset();
    if (!temporaryPath_.isEmpty()) QFile::remove(temporaryPath_);
}

void SqliteFile::exec(const char* sql) {
    db_->exec(sql);
}

void SqliteFile::commit() {
    db_.reset();
    // A journal or write-ahead log left beside the old file would be replayed into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) removeFile(finalPath_ + QLatin1String(suffix));
    if (std::rename(QFile::encodeName(temporaryPath_).constData(),
                    QFile::encodeName(finalPath_).constData()) != 0) {
        throw platform::Exception(QStringLiteral("Cannot put the new database in place of %1")
                                      .arg(QDir::toNativeSeparators(finalPath_)));
    }
    temporaryPath_.clear();
}

}  // namespace demo
