#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {

// An open SQLite database file, closed when it goes. Every failure throws DatabaseError with the
// engine's own message.
class Connection {
  public:
    // `flags` as sqlite3_open_v2 takes them.
    Connection(const QString& path, int flags);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs one or more statements without parameters or results.
    void exec(const char* sql);
    [[noreturn]] void fail() const;

  private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, finalised when it goes.
class Statement {
  public:
    // `flags` as sqlite3_prepare_v3 takes them. Fails for a text that holds no statement.
    Statement(sqlite3* db, std::string_view sql, unsigned flags = 0);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    int parameterCount() const;

    // Parameters count from 1.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);

    // One step: true while it gives rows. Fails with the engine's message.
    bool step();
    // Steps to the end, for a statement without rows.
    void run();
    // Ready for the next run, the bound values cleared.
    void reset();

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace platform::sqlite
