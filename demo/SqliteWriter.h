#pragma once

#include "db/sqlite/Sqlite.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace demo {

class SqliteFile;

// A prepared insert, run again and again with new values.
class Insert {
  public:
    Insert(SqliteFile& file, const char* sql);

    Insert& text(int index, std::string_view value);
    Insert& text(int index, const QString& value);
    Insert& text(int index, const char* value) { return text(index, std::string_view(value)); }
    Insert& integer(int index, std::int64_t value);
    // Steps the statement once and makes it ready for the next values.
    void run();

  private:
    platform::sqlite::Statement stmt_;
};

// A database file written from scratch under a temporary name in its folder and put in place
// of the final file by commit(); without commit() the temporary file is removed. The engine's
// failures throw platform::DatabaseError.
class SqliteFile {
  public:
    explicit SqliteFile(const QString& finalPath);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const char* sql);
    // Closes the file and renames it over the final path.
    void commit();

    sqlite3* handle() const { return db_->handle(); }
    const QString& finalPath() const { return finalPath_; }

  private:
    QString finalPath_;
    QString temporaryPath_;
    std::optional<platform::sqlite::Connection> db_;
};

}  // namespace demo
