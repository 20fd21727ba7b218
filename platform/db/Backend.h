#pragma once

#include "db/Variant.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Which SQL text a statement is written in.
enum class Dialect { TSql, Sqlite };

// A bound parameter value: Null, a 32-bit integer or a text.
using ParamValue = std::variant<std::monostate, qint32, QString>;

// A whole result, held on the client.
struct ResultSet {
    QStringList columns;
    std::vector<std::vector<Variant>> rows;
};

// One open session on a database engine. Statements use "?" for their parameters, in order.
// Implementations keep their prepared statements, so running the same text again is cheap.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Dialect dialect() const = 0;
    // False once the session has lost its server: a caller drops it, and the next use opens a new
    // one, as after any lost connection.
    virtual bool alive() const { return true; }
    // A transaction: the statements between begin and commit are stored together or not at all.
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    // Runs even after interrupt(); a transaction the engine has already given up is no failure.
    virtual void rollback() = 0;

    // Called from any thread: stops the statement running now, if any, and every statement that
    // starts after it until resume(); each fails with Cancelled. Transaction control still runs.
    virtual void interrupt() = 0;
    // Called by the session's own thread: statements run again.
    virtual void resume() = 0;

    // Runs a statement that returns no rows; gives the number of rows it added, changed or removed
    // (-1 where the driver cannot tell).
    virtual qint64 execute(const std::string& sql, const std::vector<ParamValue>& params) = 0;
    // Runs a statement without parameters and without preparing it: on SQL Server a batch of the
    // session's own, so that a temporary table it makes lasts as long as the session (one made
    // within a prepared statement goes when that ends).
    virtual void executeUnprepared(const std::string& sql) { execute(sql, {}); }
    // Runs a statement and returns all of its rows; fails with "CommandText does not return a
    // result set" when the statement has no result columns.
    virtual ResultSet query(const std::string& sql, const std::vector<ParamValue>& params) = 0;

    // An exclusive lock by name, of this session's own, that other sessions (of this process or
    // another) cannot take until it is released or the session ends: on SQL Server an application
    // lock (sp_getapplock), on the embedded engine a locked file beside the database. Taken again
    // by the same session, it is counted. Gives nothing when it is taken; otherwise what its holder
    // said of itself (`holder` when it took it), empty when the engine cannot tell. An engine
    // without such locks takes every lock at once.
    virtual std::optional<QString> tryExclusiveLock(const QString& name, const QString& holder) {
        static_cast<void>(name);
        static_cast<void>(holder);
        return std::nullopt;
    }
    virtual void releaseExclusiveLock(const QString& name) { static_cast<void>(name); }
};

constexpr const char* kNoResultSet = "CommandText does not return a result set";

// The statements SQL Server's exclusive locks are taken with, given back with, and their holder
// found with, "?" standing for the lock's name: what the program sends for them.
QStringList sqlServerLockStatements();

// The embedded engine: catalog X is the file X.db in `folder`; the file must exist.
std::unique_ptr<Backend> openSqlite(const QString& folder, const QString& catalog,
                                    int statementTimeoutSeconds);

// An ODBC data source by its full connection string. `secret` is scrubbed from every message;
// `server` names the server in them.
std::unique_ptr<Backend> openOdbc(const QString& odbcConnectionString, int loginTimeoutSeconds,
                                  int statementTimeoutSeconds, const QString& secret, Dialect dialect,
                                  const QString& server = QString());

}  // namespace platform
