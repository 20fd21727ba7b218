#pragma once

#include "base/Exception.h"
#include "db/Backend.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Which engine a connection reaches, chosen by the installation.
enum class Engine { SqlServer, Embedded };

// How a session with SQL Server is protected on the wire. The default is the safe one: the whole
// session encrypted, and the server's certificate chaining to a trusted authority and naming the
// host connected to.
struct TransportSecurity {
    bool encrypt = true;                  // false: a server that cannot encrypt is accepted
    bool trustServerCertificate = false;  // true: any certificate is accepted
    QString certificateAuthority;         // a PEM file of the authorities to trust; empty: the system's
};

struct EngineSettings {
    EngineSettings(Engine engine = Engine::SqlServer, QString odbcDriver = QStringLiteral("FreeTDS"),
                   TransportSecurity security = {})
        : engine(engine), odbcDriver(std::move(odbcDriver)), security(std::move(security)) {}

    Engine engine;
    QString odbcDriver;
    TransportSecurity security;
    // FreeTDS's protocol log (TDSDUMP), which holds the password: written only to the file a site
    // names here, made its owner's alone; empty: none, whatever the environment says.
    QString protocolLog;
};

// What an engine needs of the process before other threads run, by the thread that starts them:
// for SQL Server through FreeTDS, the process's own freetds.conf named in the environment, the
// protocol log allowed by the settings only (TDSDUMP set otherwise is removed, with a warning in
// the failure log), and the ODBC environment. Fails with DatabaseError; a connection's first use
// then fails the same way.
void prepareEngine(const EngineSettings& engine);

// A database connection. It opens on its first use, waits at most its connection time-out and
// stays open until it is closed or destroyed. One thread owns it and runs everything on it; only
// interrupt() may be called from another thread.
class Connection : public QObject {
    Q_OBJECT

  public:
    explicit Connection(QObject* owner = nullptr);
    ~Connection() override;

    // Seconds an opening may take, and every statement; used at the next opening.
    int connectionTimeout() const { return connectionTimeout_; }
    void setConnectionTimeout(int seconds) { connectionTimeout_ = seconds; }
    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    bool isOpen() const { return backend_ != nullptr; }
    // How many sessions have been opened so far: a new number means a new session on the server,
    // without what the one before made for itself (temporary tables).
    quint64 sessionsOpened() const { return sessionsOpened_; }
    void close();

    // Only while closed; used at the next opening.
    void setConnectionString(const QString& text);
    const QString& connectionString() const { return connectionString_; }

    void setEngine(const EngineSettings& settings);
    const EngineSettings& engine() const { return engine_; }

    // The session open now stays; the connection string, and with it any password, is forgotten
    // (its memory overwritten), and every later opening fails with `reason`. For a login that is
    // the user's own, kept no longer than the sign-in that opened the session.
    void forgetLogin(const QString& reason);

    // A configuration fault found before the connection is used: the next opening fails with it.
    void setConfigurationError(const QString& message) { configurationError_ = message; }
    const QString& configurationError() const { return configurationError_; }

    // Only while closed: later openings call `factory` instead of reading the engine settings and
    // the connection string, e.g. for an ODBC data source of another kind.
    using BackendFactory = std::function<std::unique_ptr<Backend>(const Connection&)>;
    void setBackendFactory(BackendFactory factory);

    // The open session, opening the connection first if it is closed.
    Backend& session();

    // Runs `work` on the session. A failure that leaves the session without its server closes the
    // connection, so that the next use opens it again, as after any lost connection.
    template <class Work>
    auto onSession(Work work) {
        Backend& b = session();
        try {
            return work(b);
        } catch (const DatabaseError&) {
            if (!b.alive()) close();
            throw;
        }
    }

    // A transaction on the open session: what the statements between beginTransaction and
    // commitTransaction store is kept together or not at all. Closing the connection, or losing it,
    // ends the transaction without storing anything. Transaction (db/Transaction.h) holds one.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return inTransaction_; }

    // An exclusive lock of the session's own by name (Backend::tryExclusiveLock()): nothing when
    // it is taken, else what its holder said of itself. The lock goes with the session: a
    // connection closed or lost has none.
    std::optional<QString> tryExclusiveLock(const QString& name, const QString& holder);
    void releaseExclusiveLock(const QString& name);

    // For a user's Stop, from any thread: the statement running now fails with Cancelled, and so
    // does every later one until resume(), also on a session opened meanwhile. A rollback still
    // runs, so a stopped transaction stores nothing.
    void interrupt();
    // By the owning thread: statements run again.
    void resume();

  private:
    std::unique_ptr<Backend> openBackend() const;

    int connectionTimeout_ = 15;
    int commandTimeout_ = 30;
    QString connectionString_;
    EngineSettings engine_;
    QString configurationError_;
    BackendFactory factory_;
    // Set and reset by the owning thread; interrupt() reads it from another, under the mutex.
    std::unique_ptr<Backend> backend_;
    quint64 sessionsOpened_ = 0;
    mutable std::mutex interruptMutex_;
    bool interrupted_ = false;
    bool inTransaction_ = false;
};

// A query: one statement at a time, with named parameters (":name") and a result held on the
// client. Every statement is prepared on its first run and kept by its session.
class Query : public QObject {
    Q_OBJECT

  public:
    explicit Query(QObject* owner = nullptr);

    void setConnection(Connection* connection) { connection_ = connection; }
    Connection* connection() const { return connection_; }

    // Closes an open query first, then finds the named parameters of the text.
    void setSql(const QString& text);
    const QString& sql() const { return sql_; }
    QStringList parameterNames() const;
    // The SQL dialect of the connection's engine; opens the connection if it is closed.
    Dialect dialect() const;

    // Bound for the following runs; the name must stand in the statement.
    void setParameter(const QString& name, qint32 value);
    void setParameter(const QString& name, const QString& value);
    void setParameterNull(const QString& name);

    // Runs a statement without rows; gives the rows it affected (-1 where the driver cannot tell).
    qint64 execute();
    // Runs the statement, which has no parameters, unprepared (Backend::executeUnprepared).
    void executeUnprepared();
    void open();
    void close();
    bool isActive() const { return active_; }

    void first();
    void next();
    bool atEnd() const;
    int recordCount() const;

    // Columns of the current row by name.
    QString fieldAsString(const QString& name) const;
    Variant fieldValue(const QString& name) const;

  private:
    struct Parameter {
        QString name;
        ParamValue value;
    };

    Parameter& parameter(const QString& name);
    Connection& connected() const;
    std::vector<ParamValue> boundValues() const;
    int columnIndex(const QString& name) const;

    QPointer<Connection> connection_;  // cleared when the connection goes
    QString sql_;
    std::string translated_;         // the text with "?" in place of each parameter
    std::vector<Parameter> params_;  // one per distinct name, in order of appearance
    std::vector<int> occurrences_;   // the parameter of each "?", in text order
    bool active_ = false;
    ResultSet result_;
    size_t row_ = 0;
};

// The named parameters of a statement: the text with "?" in their place, their names in order of
// appearance, and the name index of each "?". A colon inside quoted text starts none.
struct ParsedStatement {
    std::string text;
    QStringList names;
    std::vector<int> occurrences;
};
ParsedStatement parseParameters(const QString& sql);

}  // namespace platform
