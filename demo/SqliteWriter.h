#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace demo {

class SqliteFile;

// A prepared insert, run again and again with new values.
class Insert {
  public:
    Insert(SqliteFile& file, const char* sql);
    ~Insert();
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int index, std::string_view value);
    Insert& text(int index, const QString& value);
    Insert& text(int index, const char* value) { return text(index, std::string_view(value)); }
    Insert& integer(int index, std::int64_t value);
    // Steps the statement once and makes it ready for the next values.
    void run();

  private:
    SqliteFile& file_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A database file written from scratch under a temporary name in its folder and put in place
// of the final file by commit(); without commit() the temporary file is removed.
class SqliteFile {
  public:
    explicit SqliteFile(const QString& finalPath);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const char* sql);
    // Closes the file and renames it over the final path.
    void commit();

    [[noreturn]] void fail(int rc) const;
    sqlite3* handle() const { return db_; }

  private:
    void close();

    QString finalPath_;
    QString temporaryPath_;
    sqlite3* db_ = nullptr;
};

}  // namespace demo
