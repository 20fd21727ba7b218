#include "base/Decimal.h"
#include "base/Exception.h"
#include "db/Backend.h"
#include "db/Catalog.h"
#include "db/StatementCache.h"
#include "db/sqlite/ErpFunctions.h"
#include "db/sqlite/Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <iterator>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

bool numericDeclaredType(const char* declared) {
    if (!declared) return false;
    const QByteArray t = QByteArray(declared).toUpper();
    return t.contains("DEC") || t.contains("NUM") || t.contains("MONEY");
}

class SqliteBackend final : public Backend {
  public:
    SqliteBackend(const QString& path, int timeoutSeconds)
        : path_(path),
          db_(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX),
          timeout_(std::chrono::seconds(timeoutSeconds)) {
        sqlite3* db = db_.handle();
        sqlite3_extended_result_codes(db, 0);
        if (sqlite3_busy_handler(db, &SqliteBackend::waitForLock, this) != SQLITE_OK) db_.fail();
        // The join Bloom filter of SQLite 3.38 and later ignores a column's collation, so a code
        // padded with blanks (collation RTRIM) would miss its match in a join: keep it off.
        constexpr int kBloomFilter = 0x00080000;
        if (sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter) != SQLITE_OK)
            throw DatabaseError(
                QStringLiteral("The embedded engine cannot turn off its join Bloom filter, which would "
                               "miss codes padded with blanks"));
        // Reads go through a map of the file instead of a system call per page into a page cache of
        // 2 MB: a job's rows lie scattered over the table in the order of the date index, so that
        // every page would be read many times, and the cost of a row would grow with the table. The
        // engine keeps the map within its build's limit (2 GB on Debian).
        db_.exec("PRAGMA mmap_size = 2147418112");
        sqlite3_progress_handler(db, 4000, &SqliteBackend::progress, this);
        registerErpFunctions(db);
    }

    ~SqliteBackend() override {
        statements_.clear();  // finalised before the connection closes
        for (auto& [name, lock] : locks_) ::close(lock.fd);  // the locks go with the session
    }

    // A file beside the database, locked with flock(): the kernel frees it when the session's
    // process ends however it ends. It holds what its holder said of itself, for those it turns
    // away.
    std::optional<QString> tryExclusiveLock(const QString& name, const QString& holder) override {
        if (const auto held = locks_.find(name); held != locks_.end()) {
            ++held->second.count;
            return std::nullopt;
        }
        QString safe;
        for (const QChar c : name) safe += c.isLetterOrNumber() || c == u'-' ? c : QChar(u'_');
        const QByteArray file = QFile::encodeName(path_ + u'.' + safe + QStringLiteral(".lock"));
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw DatabaseError(QStringLiteral("Cannot make the lock file %1: %2")
                                    .arg(QFile::decodeName(file), QString::fromLocal8Bit(std::strerror(errno))));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            QByteArray text(4096, '\0');
            const ssize_t got = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
            ::close(fd);
            return QString::fromUtf8(text.left(std::max<ssize_t>(got, 0)));
        }
        const QByteArray said = holder.toUtf8();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, said.constData(), static_cast<size_t>(said.size()), 0) < 0) {
            ::close(fd);
            throw DatabaseError(QStringLiteral("Cannot write the lock file %1").arg(QFile::decodeName(file)));
        }
        locks_[name] = {fd, 1};
        return std::nullopt;
    }

    void releaseExclusiveLock(const QString& name) override {
        const auto held = locks_.find(name);
        if (held == locks_.end() || --held->second.count > 0) return;
        ::close(held->second.fd);
        locks_.erase(held);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    // The write lock is taken when the transaction begins, so that two writers queue at its start
    // (waiting up to the busy time-out) instead of one failing half-way.
    void beginTransaction() override { execute("BEGIN IMMEDIATE", {}); }
    void commit() override { execute("COMMIT", {}); }
    // An interrupted statement may have ended the transaction already: then there is nothing to
    // roll back. A rollback is never interrupted itself.
    void rollback() override {
        if (sqlite3_get_autocommit(db_.handle())) return;
        rollingBack_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{rollingBack_};
        execute("ROLLBACK", {});
    }

    void interrupt() override { interrupted_ = true; }
    void resume() override { interrupted_ = false; }

    qint64 execute(const std::string& sql, const std::vector<ParamValue>& params) override {
        sqlite::Statement& stmt = prepare(sql, params);
        Finisher finish{stmt};
        guarded([&] { stmt.run(); });
        return sqlite3_changes64(db_.handle());
    }

    ResultSet query(const std::string& sql, const std::vector<ParamValue>& params) override {
        sqlite::Statement& stmt = prepare(sql, params);
        Finisher finish{stmt};
        sqlite3_stmt* handle = stmt.handle();
        const int columns = sqlite3_column_count(handle);
        if (columns == 0) throw DatabaseError(QString::fromLatin1(kNoResultSet));
        ResultSet result;
        std::vector<bool> numeric(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            result.columns << QString::fromUtf8(sqlite3_column_name(handle, c));
            numeric[static_cast<size_t>(c)] = numericDeclaredType(sqlite3_column_decltype(handle, c));
        }
        guarded([&] {
            while (stmt.step()) {
                std::vector<Variant> row;
                row.reserve(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c)
                    row.push_back(column(handle, c, numeric[static_cast<size_t>(c)]));
                result.rows.push_back(std::move(row));
            }
        });
        return result;
    }

  private:
    // Resets a statement when a run ends, however it ends.
    struct Finisher {
        sqlite::Statement& stmt;
        ~Finisher() { stmt.reset(); }
    };

    // Every few thousand steps of the engine: a statement is stopped past its time-out or when
    // interrupted.
    static int progress(void* self) {
        auto* backend = static_cast<SqliteBackend*>(self);
        if (backend->interrupted_ && !backend->rollingBack_) return 1;
        return Clock::now() > backend->deadline_ ? 1 : 0;
    }

    // A lock another connection holds: waited for in short sleeps, up to the time-out, and no
    // longer once interrupted, so that a Stop ends a job that waits as soon as one that works.
    // (The engine asks no progress handler while it waits.) A zero answer gives up with
    // SQLITE_BUSY.
    static int waitForLock(void* self, int attempts) {
        auto* backend = static_cast<SqliteBackend*>(self);
        const Clock::time_point now = Clock::now();
        if (attempts == 0) backend->waitingSince_ = now;
        if (backend->interrupted_ && !backend->rollingBack_) return 0;
        const auto left = backend->waitingSince_ + backend->timeout_ - now;
        if (left <= Clock::duration::zero()) return 0;
        constexpr std::chrono::milliseconds kSteps[] = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                                                        std::chrono::milliseconds(5), std::chrono::milliseconds(10),
                                                        std::chrono::milliseconds(25), std::chrono::milliseconds(50)};
        const auto step = kSteps[std::min<size_t>(static_cast<size_t>(attempts), std::size(kSteps) - 1)];
        std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
        return 1;
    }

    // Runs a step of the engine; a statement stopped by the progress handler was interrupted or
    // failed its time-out.
    template <class Body>
    void guarded(Body body) {
        try {
            body();
        } catch (const DatabaseError& e) {
            const int code = sqlite3_errcode(db_.handle());
            if (code == SQLITE_INTERRUPT) {
                if (interrupted_) throw Cancelled();
                throw NoAnswer(QStringLiteral("Query timeout expired: the statement on the database file %1 ran "
                                              "past its %2 s")
                                   .arg(QDir::toNativeSeparators(path_))
                                   .arg(timeout_.count()));
            }
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                if (interrupted_ && !rollingBack_) throw Cancelled();
                throw NoAnswer(QStringLiteral("%1: another connection holds the database file %2 and did not let "
                                              "it go within %3 s")
                                   .arg(e.message(), QDir::toNativeSeparators(path_))
                                   .arg(timeout_.count()));
            }
            throw;
        }
    }

    sqlite::Statement& prepare(const std::string& sql, const std::vector<ParamValue>& params) {
        if (interrupted_ && !rollingBack_) throw Cancelled();
        sqlite::Statement& stmt = statements_.get(sql, [&] {
            return std::make_unique<sqlite::Statement>(db_.handle(), sql, SQLITE_PREPARE_PERSISTENT);
        });
        if (stmt.parameterCount() != static_cast<int>(params.size()))
            throw DatabaseError(QStringLiteral("The statement's parameters do not match its text"));
        for (size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const ParamValue& p = params[i];
            if (const auto* n = std::get_if<qint32>(&p)) {
                stmt.bind(index, std::int64_t{*n});
            } else if (const auto* s = std::get_if<QString>(&p)) {
                stmt.bind(index, *s);
            } else {
                stmt.bindNull(index);
            }
        }
        deadline_ = Clock::now() + timeout_;
        return stmt;
    }

    static Variant column(sqlite3_stmt* stmt, int c, bool numeric) {
        switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                return {};
            case SQLITE_INTEGER:
                return Variant::integer(sqlite3_column_int64(stmt, c));
            case SQLITE_FLOAT:
                return Variant::real(sqlite3_column_double(stmt, c));
            default:
                break;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        const int bytes = sqlite3_column_bytes(stmt, c);
        if (numeric) {
            // A decimal held as text in a number column (written by another program, or too long
            // for the column to turn into a number) reads as the exact number it spells.
            std::string exact(text ? text : "", static_cast<size_t>(bytes));
            if (Decimal::parse(exact)) return Variant::decimal(std::move(exact));
        }
        const QByteArrayView stored(text, bytes);
        if (!stored.isValidUtf8()) return Variant::undecodableText(stored.toByteArray());
        return Variant::text(QString::fromUtf8(stored));
    }

    struct HeldLock {
        int fd;
        int count;
    };
    QString path_;
    std::map<QString, HeldLock> locks_;
    sqlite::Connection db_;
    std::chrono::seconds timeout_;
    Clock::time_point deadline_{};
    Clock::time_point waitingSince_{};
    std::atomic<bool> interrupted_ = false;
    bool rollingBack_ = false;
    StatementCache<sqlite::Statement> statements_;
};

}  // namespace

std::unique_ptr<Backend> openSqlite(const QString& folder, const QString& catalog,
                                    int statementTimeoutSeconds) {
    if (!isEmbeddedCatalogName(catalog)) {
        throw DatabaseError(
            QStringLiteral("Cannot open database \"%1\": not a valid database name").arg(catalog));
    }
    if (folder.isEmpty())
        throw DatabaseError(
            QStringLiteral("Cannot open database \"%1\": no data folder is set").arg(catalog));
    const QString path = QDir(folder).filePath(catalog + QStringLiteral(".db"));
    if (!QFileInfo(path).isFile()) {
        throw DatabaseError(
            QStringLiteral("Cannot open database \"%1\" requested by the login: %2 does not exist")
                .arg(catalog, path));
    }
    try {
        return std::make_unique<SqliteBackend>(path, statementTimeoutSeconds);
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("Cannot open database \"%1\": %2").arg(catalog, e.message()));
    }
}

}  // namespace platform
