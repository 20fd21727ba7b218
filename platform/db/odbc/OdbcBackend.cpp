#include "base/CodePage.h"
#include "base/Decimal.h"
#include "base/Exception.h"
#include "db/Backend.h"
#include "db/StatementCache.h"
#include "db/odbc/OdbcDiagnostics.h"
#include "db/odbc/OdbcParameters.h"
#include "db/odbc/Watchdog.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
namespace {

using namespace odbc;

enum class ColumnKind { Integer, Real, Decimal, Text };

ColumnKind columnKind(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ColumnKind::Decimal;
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ColumnKind::Integer;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ColumnKind::Real;
        default:
            return ColumnKind::Text;
    }
}

// Whether a text is a query by its first word. Asking the driver instead, before the statement
// runs, costs FreeTDS a round trip of its own (it prepares the statement on the server to learn
// its columns), so only a text that is plainly no query is checked that way.
bool startsAsQuery(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n(");
    if (i == std::string::npos) return false;
    auto startsWith = [&](const char* word) {
        const size_t n = std::strlen(word);
        if (sql.size() < i + n) return false;
        for (size_t k = 0; k < n; ++k) {
            if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
        }
        return true;
    };
    return startsWith("SELECT") || startsWith("WITH");
}

// SQL Server's application locks, held by the session (sp_getapplock), and the query that names
// another session holding one.
// The holder says what the server does not know of it (which program, since when) in its session's
// CONTEXT_INFO, where those it turns away read it beside its login and host.
constexpr const char* kTakeLock =
    "DECLARE @result int; EXEC @result = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = "
    "'Session', @LockTimeout = 0; IF @result >= 0 BEGIN DECLARE @holder varbinary(128) = CAST(CAST(? AS "
    "varchar(128)) AS varbinary(128)); SET CONTEXT_INFO @holder END; SELECT @result AS RESULT";
constexpr const char* kReleaseLock =
    "DECLARE @result int; EXEC @result = sp_releaseapplock @Resource = ?, @LockOwner = 'Session'; SELECT @result "
    "AS RESULT";
constexpr const char* kLockHolder =
    "SELECT TOP 1 s.login_name AS LOGIN_NAME, s.host_name AS HOST_NAME, CONVERT(varchar(19), s.login_time, 120) "
    "AS SINCE, CAST(s.context_info AS varchar(128)) AS HOLDER FROM sys.dm_tran_locks AS l JOIN sys.dm_exec_sessions AS s ON s.session_id = l.request_session_id "
    "WHERE l.resource_type = 'APPLICATION' AND l.request_mode = 'X' AND CHARINDEX(?, l.resource_description) > 0 "
    "AND l.request_session_id <> @@SPID";

class OdbcBackend final : public Backend {
  public:
    OdbcBackend(SQLHDBC dbc, ConnectionSocket socket, int timeoutSeconds, QString secret, Dialect dialect,
                QString server)
        : dbc_(dbc),
          socket_(socket),
          timeout_(timeoutSeconds),
          secret_(std::move(secret)),
          dialect_(dialect),
          server_(std::move(server)) {}

    ~OdbcBackend() override {
        // A driver refuses to disconnect in the middle of a transaction and would keep the
        // connection, and its locks, open.
        if (manualCommit_ && !hungUp_) {
            try {
                if (inTransaction_) endTransaction(SQL_ROLLBACK);
                autoCommit();
            } catch (const Exception&) {
            }
        }
        watchdog_.reset();
        statements_.clear();
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }

    Dialect dialect() const override { return dialect_; }

    bool alive() const override {
        if (hungUp_) return false;
        SQLUINTEGER dead = SQL_CD_FALSE;
        return !SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) ||
               dead != SQL_CD_TRUE;
    }

    // Through the driver's own transaction calls, which FreeTDS sends as the protocol's transaction
    // requests. Once auto-commit is off, the driver begins the next transaction as it ends one, so
    // auto-commit stays off from one transaction to the next (a batch of jobs costs one request
    // more per job, its commit) and comes back on before a statement outside a transaction runs.
    // FreeTDS rolls back what is open when auto-commit comes back on.
    void beginTransaction() override {
        if (!manualCommit_) {
            onConnection([&] { return setAutoCommit(false); },
                         QStringLiteral("The ODBC driver cannot begin a transaction"));
            manualCommit_ = true;
        }
        inTransaction_ = true;
    }
    void commit() override { endTransaction(SQL_COMMIT); }
    void rollback() override { endTransaction(SQL_ROLLBACK); }

    // From another thread: the driver cancels the statement that runs now (on the server as for a
    // time-out), and every statement after it is refused until resume().
    void interrupt() override {
        const std::lock_guard lock(runMutex_);
        interrupted_ = true;
        if (running_ != SQL_NULL_HSTMT) SQLCancel(running_);
    }
    void resume() override { interrupted_ = false; }

    qint64 execute(const std::string& sql, const std::vector<ParamValue>& params) override {
        if (!inTransaction_) autoCommit();
        checkCodePage(params);
        Statement& s = statement(sql);
        Run run(*this, s);
        bindParameters(s, params, secret_);
        run.execute();
        // The first count among the statement's results: a batch whose other statements count
        // nothing (NOCOUNT) tells the rows of the one that does, wherever it stands.
        SQLLEN rows = -1;
        if (!SQL_SUCCEEDED(SQLRowCount(s.handle, &rows))) rows = -1;
        SQLRETURN rc;
        while ((rc = SQLMoreResults(s.handle)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) run.fail();
            SQLLEN more = -1;
            if (rows < 0 && SQL_SUCCEEDED(SQLRowCount(s.handle, &more)) && more >= 0) rows = more;
        }
        run.finish();
        return rows;
    }

    void executeUnprepared(const std::string& sql) override {
        if (!inTransaction_) autoCommit();
        Statement s;
        makeStatement(s);
        Run run(*this, s);
        run.executeDirect(sql);
        SQLRETURN rc;
        while ((rc = SQLMoreResults(s.handle)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) run.fail();
        }
        run.finish();
    }

    // SQL Server's application lock, held by the session; its holder is read from the server's
    // views, which show other sessions only to a login allowed to see them (VIEW SERVER STATE):
    // otherwise the holder is not known.
    std::optional<QString> tryExclusiveLock(const QString& name, const QString& holder) override {
        if (dialect_ != Dialect::TSql) return std::nullopt;
        // The server knows the login and the host; the rest of what the holder says goes along
        // when it fits CONTEXT_INFO's 128 bytes in plain ASCII.
        QJsonObject said = QJsonDocument::fromJson(holder.toUtf8()).object();
        said.remove(QStringLiteral("user"));
        said.remove(QStringLiteral("host"));
        QByteArray context = QJsonDocument(said).toJson(QJsonDocument::Compact);
        const bool ascii = std::all_of(context.begin(), context.end(), [](char c) { return c > 0 && c < 127; });
        if (said.isEmpty() || context.size() > 128 || !ascii) context.clear();
        const ResultSet taken = query(kTakeLock, {name, QString::fromLatin1(context)});
        const qint32 result = taken.rows.empty() ? -1 : taken.rows.front().front().toInt();
        if (result >= 0) return std::nullopt;
        try {
            const ResultSet who = query(kLockHolder, {QStringLiteral("[") + name + u']'});
            if (!who.rows.empty()) {
                const std::vector<Variant>& row = who.rows.front();
                // CONTEXT_INFO comes back padded with zero bytes.
                const QString theirs = row.size() > 3 ? row[3].asText().section(QChar(0), 0, 0) : QString();
                QJsonObject found = QJsonDocument::fromJson(theirs.toUtf8()).object();
                found.insert(QStringLiteral("user"), row[0].asText().trimmed());
                found.insert(QStringLiteral("host"), row[1].asText().trimmed());
                if (!found.contains(QStringLiteral("since"))) found.insert(QStringLiteral("since"), row[2].asText().trimmed());
                return QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact));
            }
        } catch (const DatabaseError&) {
        }
        return QString();
    }

    void releaseExclusiveLock(const QString& name) override {
        if (dialect_ == Dialect::TSql) query(kReleaseLock, {name});
    }


    ResultSet query(const std::string& sql, const std::vector<ParamValue>& params) override {
        if (!inTransaction_) autoCommit();
        checkCodePage(params);
        Statement& s = statement(sql);
        Run run(*this, s);
        bindParameters(s, params, secret_);
        if (!startsAsQuery(sql)) {
            SQLSMALLINT columns = 0;
            if (SQL_SUCCEEDED(SQLNumResultCols(s.handle, &columns)) && columns == 0)
                throw DatabaseError(QString::fromLatin1(kNoResultSet));
        }
        run.execute();
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(s.handle, &columns))) run.fail();
        if (columns <= 0) throw DatabaseError(QString::fromLatin1(kNoResultSet));

        ResultSet result;
        std::vector<ColumnKind> kinds;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            QByteArray name(256, '\0');
            SQLSMALLINT nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            auto describe = [&] {
                return SQLDescribeCol(s.handle, c, reinterpret_cast<SQLCHAR*>(name.data()),
                                      static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size,
                                      &scale, &nullable);
            };
            SQLRETURN rc = describe();
            if (SQL_SUCCEEDED(rc) && nameLength >= name.size()) {
                name.resize(nameLength + 1);
                rc = describe();
            }
            if (!SQL_SUCCEEDED(rc)) run.fail();
            result.columns << QString::fromUtf8(name.constData(),
                                                qMin<qsizetype>(nameLength, name.size() - 1));
            kinds.push_back(columnKind(sqlType));
        }
        SQLRETURN rc;
        while ((rc = SQLFetch(s.handle)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) run.fail();
            std::vector<Variant> row;
            row.reserve(kinds.size());
            for (size_t c = 0; c < kinds.size(); ++c)
                row.push_back(value(run, static_cast<SQLUSMALLINT>(c + 1), kinds[c]));
            result.rows.push_back(std::move(row));
        }
        run.finish();
        return result;
    }

    // Fails with the driver's messages, the secret removed.
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback) const {
        odbc::fail(type, handle, fallback, secret_);
    }

  private:
    // One run of a statement: every call of it that waits on the server is watched against the
    // time-out, and the statement is left closed however the run ends.
    class Run {
      public:
        Run(OdbcBackend& backend, Statement& s) : backend_(backend), s_(s) {
            {
                const std::lock_guard lock(backend_.runMutex_);
                if (backend_.interrupted_) throw Cancelled();
                backend_.running_ = s_.handle;
            }
            watched_ = backend_.watch(s_.handle);
        }
        ~Run() {
            {
                const std::lock_guard lock(backend_.runMutex_);
                backend_.running_ = SQL_NULL_HSTMT;
            }
            SQLFreeStmt(s_.handle, SQL_CLOSE);
            if (watched_) backend_.watchdog_->disarm();
        }

        void execute() {
            const SQLRETURN rc = SQLExecute(s_.handle);
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail();
        }
        void executeDirect(const std::string& sql) {
            const SQLRETURN rc = SQLExecDirect(s_.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                               static_cast<SQLINTEGER>(sql.size()));
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail();
        }

        // The run went to its end in time.
        void finish() {
            if (watched_ && backend_.watchdog_->disarm()) fail();
            watched_ = false;
        }

        // Fails with the driver's messages, or with the time-out when the watchdog stopped the run.
        // The statement stays watched until the destructor has closed it.
        [[noreturn]] void fail() {
            const QString message = diagnostics(SQL_HANDLE_STMT, s_.handle);
            if (backend_.interrupted_) throw Cancelled();
            if (watched_ && backend_.watchdog_->fired()) throw backend_.noAnswer();
            throw DatabaseError(withoutSecret(
                message.isEmpty() ? QStringLiteral("The ODBC driver failed the statement") : message,
                backend_.secret_));
        }

        SQLHSTMT handle() const { return s_.handle; }

      private:
        OdbcBackend& backend_;
        Statement& s_;
        bool watched_ = false;
    };

    // A statement or call the watchdog stopped at its time-out: a lock held elsewhere, or a server
    // that does not answer.
    NoAnswer noAnswer() const {
        return NoAnswer(QStringLiteral("Query timeout expired: the server %1 did not answer within %2 s")
                            .arg(server_.isEmpty() ? QStringLiteral("(unnamed)") : server_)
                            .arg(timeout_));
    }

    SQLRETURN setAutoCommit(bool on) {
        return SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(
                                     static_cast<std::intptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                 0);
    }

    void endTransaction(SQLSMALLINT completion) {
        inTransaction_ = false;
        const QString what =
            completion == SQL_COMMIT ? QStringLiteral("commit") : QStringLiteral("roll back");
        onConnection([&] { return SQLEndTran(SQL_HANDLE_DBC, dbc_, completion); },
                     QStringLiteral("The ODBC driver cannot %1 the transaction").arg(what));
    }

    // Auto-commit on again, outside a transaction.
    void autoCommit() {
        if (!manualCommit_) return;
        manualCommit_ = false;
        onConnection([&] { return setAutoCommit(true); },
                     QStringLiteral("The ODBC driver cannot turn auto-commit on"));
    }

    // A call on the connection that waits on the server, watched like a statement's run.
    template <class Call>
    void onConnection(Call call, const QString& fallback) {
        const bool watched = watch(SQL_NULL_HSTMT);
        const SQLRETURN rc = call();
        const bool stopped = watched && watchdog_->disarm();
        if (stopped) throw noAnswer();
        if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_, fallback);
    }

    // Refuses a text that the database's code page cannot hold. The driver would convert it to that
    // code page on its way, and FreeTDS sends an empty text instead of one it cannot convert when a
    // prepared statement runs again: the statement would run with another value than the caller's.
    // The code page is asked for once, and only when a text that is not plain ASCII comes along.
    void checkCodePage(const std::vector<ParamValue>& params) {
        for (const ParamValue& param : params) {
            const auto* text = std::get_if<QString>(&param);
            if (!text || std::all_of(text->begin(), text->end(), [](QChar c) { return c.unicode() < 0x80; }))
                continue;
            const int codePage = databaseCodePage();
            if (!codePageHolds(codePage, *text)) {
                throw DatabaseError(
                    QStringLiteral(
                        "The value \"%1\" holds characters that the database's code page %2 cannot store")
                        .arg(*text)
                        .arg(codePage));
            }
        }
    }

    int databaseCodePage() {
        if (codePage_) return *codePage_;
        codePage_ = 0;  // unknown: the driver converts as it can
        if (dialect_ != Dialect::TSql) return 0;
        try {
            const ResultSet result = query(
                "SELECT CONVERT(int, COLLATIONPROPERTY(CONVERT(nvarchar(128), DATABASEPROPERTYEX(DB_NAME(), "
                "'Collation')), 'CodePage')) AS CodePage",
                {});
            if (!result.rows.empty() && !result.rows.front().empty())
                codePage_ = result.rows.front().front().isNull() ? 0 : result.rows.front().front().toInt();
        } catch (const Cancelled&) {
            codePage_.reset();  // asked again by the next statement
            throw;
        } catch (const Exception&) {
        }
        return *codePage_;
    }

    // Arms the watchdog for a call that waits on the server, `stmt` its statement or null; false
    // when there is no time-out to keep.
    bool watch(SQLHSTMT stmt) {
        if (timeout_ <= 0) return false;
        if (!watchdog_) watchdog_.emplace([this] { hangUp(); });
        watchdog_->arm(stmt, Clock::now() + std::chrono::seconds(timeout_) + kGrace);
        return true;
    }

    // Called by the watchdog's thread: ends every wait on the connection's socket.
    void hangUp() {
        hungUp_ = true;
        socket_.shutDown();
    }

    // A statement handle with the driver's own time-out, where it keeps one: it cancels the
    // statement on the server, and the connection stays usable.
    void makeStatement(Statement& s) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s.handle))) {
            s.handle = SQL_NULL_HSTMT;
            fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The ODBC driver cannot make a statement"));
        }
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_QUERY_TIMEOUT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(qMax(timeout_, 0))),
                                          0))) {
            fail(SQL_HANDLE_STMT, s.handle, QStringLiteral("The ODBC driver cannot set the statement time-out"));
        }
    }

    Statement& statement(const std::string& sql) {
        return statements_.get(sql, [&] {
            auto s = std::make_unique<Statement>();
            makeStatement(*s);
            if (!SQL_SUCCEEDED(SQLPrepare(s->handle,
                                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                          static_cast<SQLINTEGER>(sql.size())))) {
                fail(SQL_HANDLE_STMT, s->handle,
                     QStringLiteral("The ODBC driver cannot prepare the statement"));
            }
            return s;
        });
    }

    static Variant value(Run& run, SQLUSMALLINT column, ColumnKind kind) {
        SQLLEN indicator = 0;
        if (kind == ColumnKind::Integer) {
            SQLBIGINT n = 0;
            if (!SQL_SUCCEEDED(SQLGetData(run.handle(), column, SQL_C_SBIGINT, &n, 0, &indicator)))
                run.fail();
            return indicator == SQL_NULL_DATA ? Variant() : Variant::integer(n);
        }
        if (kind == ColumnKind::Real) {
            double d = 0;
            if (!SQL_SUCCEEDED(SQLGetData(run.handle(), column, SQL_C_DOUBLE, &d, 0, &indicator))) run.fail();
            return indicator == SQL_NULL_DATA ? Variant() : Variant::real(d);
        }
        // Text in pieces: a long value arrives over several calls.
        std::string text;
        char buffer[4096];
        for (;;) {
            const SQLRETURN rc =
                SQLGetData(run.handle(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) run.fail();
            if (indicator == SQL_NULL_DATA) return {};
            const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
            // A full buffer holds its size less the closing NUL; a last piece its stated length.
            const size_t piece = more                        ? sizeof buffer - 1
                                 : indicator == SQL_NO_TOTAL ? strnlen(buffer, sizeof buffer - 1)
                                                             : static_cast<size_t>(indicator);
            text.append(buffer, qMin(piece, sizeof buffer - 1));
            if (!more) break;
        }
        if (kind == ColumnKind::Decimal) {
            if (Decimal::parse(text)) return Variant::decimal(std::move(text));
        }
        return Variant::text(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

    SQLHDBC dbc_;
    ConnectionSocket socket_;
    int timeout_;
    QString secret_;
    Dialect dialect_;
    QString server_;  // as the settings name it, for messages
    std::optional<int> codePage_;
    bool inTransaction_ = false;
    bool manualCommit_ = false;  // auto-commit is off
    std::atomic<bool> hungUp_ = false;
    // The statement running now, for interrupt() from another thread.
    std::mutex runMutex_;
    SQLHSTMT running_ = SQL_NULL_HSTMT;
    std::atomic<bool> interrupted_ = false;
    std::optional<Watchdog> watchdog_;
    StatementCache<Statement> statements_;
};

}  // namespace

std::unique_ptr<Backend> openOdbc(const QString& odbcConnectionString, int loginTimeoutSeconds,
                                  int statementTimeoutSeconds, const QString& secret, Dialect dialect,
                                  const QString& server) {
    // The connection text goes to the driver as UTF-16 (the wide call): FreeTDS reads the narrow
    // call's text as ISO-8859-1, which would garble a Chinese catalog or password.
    std::u16string text = odbcConnectionString.toStdU16String();
    if (text.size() > static_cast<size_t>(SHRT_MAX)) {
        throw DatabaseError(QStringLiteral("The connection settings are too long for the ODBC driver manager "
                                           "(%1 characters; it takes at most %2)")
                                .arg(text.size())
                                .arg(SHRT_MAX));
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        throw DatabaseError(QStringLiteral("The ODBC driver manager cannot make a connection"));
    // FreeTDS waits on a silent server for ever unless it is given a login time-out.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(
            dbc, SQL_ATTR_LOGIN_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(qMax(loginTimeoutSeconds, 0))), 0))) {
        QString message = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw DatabaseError(QStringLiteral("The ODBC driver manager cannot set the login time-out: %1")
                                .arg(message.isEmpty() ? QStringLiteral("no reason given") : message));
    }
    const std::map<int, ino_t> socketsBefore = streamSockets();
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's wide characters are UTF-16");
    const SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), u'\0');
    if (!SQL_SUCCEEDED(rc)) {
        QString message = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (message.isEmpty()) message = QStringLiteral("The ODBC data source cannot be reached");
        throw DatabaseError(withoutSecret(message, secret));
    }
    return std::make_unique<OdbcBackend>(dbc, ConnectionSocket(socketsBefore, streamSockets()),
                                         statementTimeoutSeconds, secret, dialect, server);
}

QStringList sqlServerLockStatements() {
    return {QString::fromLatin1(kTakeLock), QString::fromLatin1(kReleaseLock), QString::fromLatin1(kLockHolder)};
}

}  // namespace platform
