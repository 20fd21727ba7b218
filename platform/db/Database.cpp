#include "db/Database.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "db/ConnectionString.h"
#include "db/odbc/FreeTdsConfiguration.h"
#include "db/odbc/OdbcConnectionString.h"
#include "db/odbc/OdbcDiagnostics.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <cstring>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Named parameters

ParsedStatement parseParameters(const QString& sql) {
    ParsedStatement parsed;
    QString out;
    out.reserve(sql.size());
    QChar quote;  // the open quote, or null outside quoted text
    const qsizetype n = sql.size();
    auto endsName = [](QChar c) {
        return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == u':' && i + 1 < n && !endsName(sql[i + 1]) && sql[i + 1] != u':') {
            qsizetype j = i + 1;
            while (j < n && !endsName(sql[j])) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = 0;
            while (index < parsed.names.size() && parsed.names[index].compare(name, Qt::CaseInsensitive) != 0)
                ++index;
            if (index == parsed.names.size()) parsed.names << name;
            parsed.occurrences.push_back(static_cast<int>(index));
            out += u'?';
            i = j - 1;
            continue;
        }
        out += c;
    }
    parsed.text = out.toStdString();
    return parsed;
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {

// FreeTDS writes every packet it sends into the file TDSDUMP names (an empty value: a file in
// /tmp), the login with its password among them, in a file others can read. It gets the variable
// only for the log a site named in its settings, and that file is made its owner's alone first.
// FreeTDS is handed the very file checked, open for the life of the process, through
// /proc/self/fd: its path is opened once, so a link put in its place afterwards leads nowhere.
struct ProtocolLogFile {
    std::mutex mutex;
    QString path;
    int fd = -1;
};

ProtocolLogFile& protocolLogFile() {
    static ProtocolLogFile file;
    return file;
}

void guardProtocolLog(const EngineSettings& engine) {
    if (engine.protocolLog.isEmpty()) {
        if (!qEnvironmentVariableIsSet("TDSDUMP")) return;
        const QString asked = qEnvironmentVariable("TDSDUMP");
        qunsetenv("TDSDUMP");
        FailureLog::write(
            QStringLiteral("the database connection"),
            QStringLiteral("TDSDUMP is set (\"%1\"), but FreeTDS's protocol log would hold the password: it is "
                           "not written. For a diagnosis, name the log file with ProtocolLog in section "
                           "[Deployment] of the settings (it is made readable by its owner only)")
                .arg(asked));
        return;
    }
    ProtocolLogFile& kept = protocolLogFile();
    const std::lock_guard lock(kept.mutex);
    if (kept.fd >= 0 && kept.path == engine.protocolLog) return;  // handed over already
    const QByteArray path = QFile::encodeName(engine.protocolLog);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    const bool own = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     ::fchmod(fd, 0600) == 0;
    const int error = errno;
    qunsetenv("TDSDUMP");
    if (!own) {
        if (fd >= 0) ::close(fd);
        FailureLog::write(QStringLiteral("the database connection"),
                          QStringLiteral("The protocol log %1 (ProtocolLog) is not written: it cannot be made a "
                                         "file of this user's alone (%2)")
                              .arg(engine.protocolLog, fd < 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                              : QStringLiteral("it is no regular file of this user's")));
        return;
    }
    if (kept.fd >= 0) ::close(kept.fd);
    kept.fd = fd;
    kept.path = engine.protocolLog;
    qputenv("TDSDUMP", QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd));
    FailureLog::write(QStringLiteral("the database connection"),
                      QStringLiteral("FreeTDS writes its protocol log, the password in it, to %1 (ProtocolLog); "
                                     "remove the key and the file once the diagnosis is done")
                          .arg(engine.protocolLog));
}

}  // namespace

void prepareEngine(const EngineSettings& engine) {
    if (engine.engine != Engine::SqlServer) return;
    if (isFreeTds(engine.odbcDriver)) {
        guardProtocolLog(engine);
        FreeTdsConfiguration::prepare();
    }
    odbc::environment();
}

Connection::Connection(QObject* owner) : QObject(owner) {}
Connection::~Connection() = default;

void Connection::close() {
    inTransaction_ = false;
    std::unique_ptr<Backend> closing;
    {
        const std::lock_guard lock(interruptMutex_);
        closing = std::move(backend_);
    }
}

void Connection::interrupt() {
    const std::lock_guard lock(interruptMutex_);
    interrupted_ = true;
    if (backend_) backend_->interrupt();
}

void Connection::resume() {
    const std::lock_guard lock(interruptMutex_);
    interrupted_ = false;
    if (backend_) backend_->resume();
}

void Connection::beginTransaction() {
    if (inTransaction_) throw DatabaseError(QStringLiteral("The connection is already in a transaction"));
    onSession([](Backend& b) { b.beginTransaction(); });
    inTransaction_ = true;
}

void Connection::commitTransaction() {
    if (!inTransaction_) throw DatabaseError(QStringLiteral("No transaction is active"));
    inTransaction_ = false;
    try {
        onSession([](Backend& b) { b.commit(); });
    } catch (const DatabaseError&) {
        // A commit that failed may leave the transaction open on a session that is still there.
        if (backend_) {
            try {
                backend_->rollback();
            } catch (const DatabaseError&) {
                close();
            }
        }
        throw;
    }
}

void Connection::rollbackTransaction() {
    if (!inTransaction_) throw DatabaseError(QStringLiteral("No transaction is active"));
    inTransaction_ = false;
    onSession([](Backend& b) { b.rollback(); });
}

void Connection::setConnectionString(const QString& text) {
    if (isOpen()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    connectionString_ = text;
}

std::optional<QString> Connection::tryExclusiveLock(const QString& name, const QString& holder) {
    return onSession([&](Backend& b) { return b.tryExclusiveLock(name, holder); });
}

void Connection::releaseExclusiveLock(const QString& name) {
    if (!isOpen()) return;  // a session that has gone took its locks with it
    onSession([&](Backend& b) { b.releaseExclusiveLock(name); });
}

void Connection::forgetLogin(const QString& reason) {
    connectionString_.fill(QChar(u' '));
    connectionString_.clear();
    configurationError_ = reason;
}

void Connection::setEngine(const EngineSettings& settings) {
    if (isOpen()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    engine_ = settings;
}

void Connection::setBackendFactory(BackendFactory factory) {
    if (isOpen()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    factory_ = std::move(factory);
}

Backend& Connection::session() {
    if (!backend_) {
        std::unique_ptr<Backend> opened = openBackend();
        const std::lock_guard lock(interruptMutex_);
        backend_ = std::move(opened);
        ++sessionsOpened_;
        if (interrupted_) backend_->interrupt();
    }
    return *backend_;
}

std::unique_ptr<Backend> Connection::openBackend() const {
    if (!configurationError_.isEmpty()) throw DatabaseError(configurationError_);
    if (factory_) return factory_(*this);
    const ConnectionString ado = ConnectionString::parse(connectionString_);
    if (engine_.engine == Engine::Embedded) {
        return openSqlite(ado.value(QStringLiteral("Data Source")).value_or(QString()),
                          ado.value(QStringLiteral("Initial Catalog")).value_or(QString()), commandTimeout_);
    }
    const OdbcLogin login = odbcLogin(connectionString_, engine_);
    for (const QString& warning : login.warnings) FailureLog::write(QStringLiteral("Connecting"), warning);
    if (!login.freeTdsSection.isEmpty()) FreeTdsConfiguration::add(login.freeTdsSection);
    const QString password = ado.value(QStringLiteral("Password")).value_or(QString());
    try {
        return openOdbc(login.connectionString, connectionTimeout_, commandTimeout_, password, Dialect::TSql,
                        ado.value(QStringLiteral("Data Source")).value_or(QString()));
    } catch (const DatabaseError& e) {
        // A refused certificate or a server that cannot encrypt reaches here as the driver's
        // "Unable to connect to data source", like an unreachable server.
        if (login.refusalHint.isEmpty() ||
            !e.message().contains(QLatin1String("Unable to connect to data source")))
            throw;
        // No message ever shows the password, not even as a word of this one.
        throw DatabaseError(e.message() + u'\n' + odbc::withoutSecret(login.refusalHint, password));
    }
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(QObject* owner) : QObject(owner) {}

void Query::setSql(const QString& text) {
    close();
    ParsedStatement parsed = parseParameters(text);
    sql_ = text;
    translated_ = std::move(parsed.text);
    occurrences_ = std::move(parsed.occurrences);
    params_.clear();
    for (const QString& name : parsed.names) params_.push_back({name, {}});
}

QStringList Query::parameterNames() const {
    QStringList names;
    for (const auto& p : params_) names << p.name;
    return names;
}

Query::Parameter& Query::parameter(const QString& name) {
    for (auto& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
    }
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Query::setParameter(const QString& name, qint32 value) {
    parameter(name).value = value;
}
void Query::setParameter(const QString& name, const QString& value) {
    parameter(name).value = value;
}
void Query::setParameterNull(const QString& name) {
    parameter(name).value = std::monostate{};
}

Connection& Query::connected() const {
    if (!connection_) throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    return *connection_;
}

std::vector<ParamValue> Query::boundValues() const {
    std::vector<ParamValue> values;
    values.reserve(occurrences_.size());
    for (int index : occurrences_) values.push_back(params_[static_cast<size_t>(index)].value);
    return values;
}

Dialect Query::dialect() const {
    return connected().session().dialect();
}

qint64 Query::execute() {
    close();
    return connected().onSession(
        [&](Backend& session) { return session.execute(translated_, boundValues()); });
}

void Query::executeUnprepared() {
    close();
    connected().onSession([&](Backend& session) {
        session.executeUnprepared(translated_);
        return 0;
    });
}

void Query::open() {
    close();
    result_ =
        connected().onSession([&](Backend& session) { return session.query(translated_, boundValues()); });
    row_ = 0;
    active_ = true;
}

void Query::close() {
    active_ = false;
    result_ = ResultSet{};
    row_ = 0;
}

void Query::first() {
    row_ = 0;
}

void Query::next() {
    if (row_ < result_.rows.size()) ++row_;
}

bool Query::atEnd() const {
    return row_ >= result_.rows.size();
}

int Query::recordCount() const {
    return active_ ? static_cast<int>(result_.rows.size()) : 0;
}

int Query::columnIndex(const QString& name) const {
    for (qsizetype i = 0; i < result_.columns.size(); ++i) {
        if (result_.columns[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

Variant Query::fieldValue(const QString& name) const {
    const int column = columnIndex(name);
    if (atEnd()) return {};
    return result_.rows[row_][static_cast<size_t>(column)];
}

QString Query::fieldAsString(const QString& name) const {
    return fieldValue(name).asText();
}

}  // namespace platform
