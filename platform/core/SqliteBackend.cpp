#include "Backend.h"
#include "Decimal.h"
#include "ErpFunctions.h"
#include "Exception.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <unordered_map>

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
    SqliteBackend(sqlite3* db, int timeoutSeconds) : db_(db), timeout_(std::chrono::seconds(timeoutSeconds)) {
        sqlite3_busy_timeout(db_, timeoutSeconds * 1000);
        // The join Bloom filter of SQLite 3.38 and later ignores a column's collation, so a code
        // padded with blanks (collation RTRIM) would miss its match in a join: keep it off.
        constexpr int kBloomFilter = 0x00080000;
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, kBloomFilter);
        sqlite3_progress_handler(db_, 4000, &SqliteBackend::progress, this);
        registerErpFunctions(db_);
    }

    ~SqliteBackend() override {
        for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    void execute(const std::string& sql, const std::vector<ParamValue>& params) override {
        sqlite3_stmt* stmt = prepare(sql, params);
        Finisher finish{stmt};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) fail();
    }

    ResultSet query(const std::string& sql, const std::vector<ParamValue>& params) override {
        sqlite3_stmt* stmt = prepare(sql, params);
        Finisher finish{stmt};
        const int columns = sqlite3_column_count(stmt);
        if (columns == 0) throw DatabaseError(QString::fromLatin1(kNoResultSet));
        ResultSet result;
        std::vector<bool> numeric(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            result.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            numeric[static_cast<size_t>(c)] = numericDeclaredType(sqlite3_column_decltype(stmt, c));
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<Variant> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(column(stmt, c, numeric[static_cast<size_t>(c)]));
            result.rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) fail();
        return result;
    }

  private:
    // Resets a statement when a run ends, however it ends.
    struct Finisher {
        sqlite3_stmt* stmt;
        ~Finisher() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    };

    static int progress(void* self) {
        auto* backend = static_cast<SqliteBackend*>(self);
        return Clock::now() > backend->deadline_ ? 1 : 0;
    }

    [[noreturn]] void fail() {
        if (sqlite3_errcode(db_) == SQLITE_INTERRUPT)
            throw DatabaseError(QStringLiteral("Query timeout expired"));
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

    sqlite3_stmt* prepare(const std::string& sql, const std::vector<ParamValue>& params) {
        sqlite3_stmt* stmt = nullptr;
        if (auto it = statements_.find(sql); it != statements_.end()) {
            stmt = it->second;
        } else {
            if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &stmt, nullptr) != SQLITE_OK) {
                fail();
            }
            if (!stmt) throw DatabaseError(QStringLiteral("The statement is empty"));
            if (statements_.size() >= kCacheLimit) {
                for (auto& [text, old] : statements_) sqlite3_finalize(old);
                statements_.clear();
            }
            statements_.emplace(sql, stmt);
        }
        if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size()))
            throw DatabaseError(QStringLiteral("The statement's parameters do not match its text"));
        for (size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const ParamValue& p = params[i];
            if (const auto* n = std::get_if<qint32>(&p)) {
                sqlite3_bind_int(stmt, index, *n);
            } else if (const auto* s = std::get_if<QString>(&p)) {
                const QByteArray utf8 = s->toUtf8();
                sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, index);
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
        return Variant::text(QString::fromUtf8(text, bytes));
    }

    static constexpr size_t kCacheLimit = 64;
    sqlite3* db_;
    std::chrono::seconds timeout_;
    Clock::time_point deadline_{};
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Backend> openSqlite(const QString& folder, const QString& catalog,
                                    int statementTimeoutSeconds) {
    const bool escapes = catalog.isEmpty() || catalog.contains(u'/') || catalog.contains(u'\\') ||
                         catalog.contains(QChar(0)) || catalog.contains(QStringLiteral(".."));
    if (escapes) {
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
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Cannot open database \"%1\": %2").arg(catalog, message));
    }
    sqlite3_extended_result_codes(db, 0);
    return std::make_unique<SqliteBackend>(db, statementTimeoutSeconds);
}

}  // namespace platform
