// Single-row lookups by parameter on a 200,000-row table: through TADOQuery on the embedded
// engine, and the same loop straight on the sqlite3 C API with one prepared statement reused.
// Each benchmark iteration is one run of 10,000 lookups.
#include "Database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

constexpr int kRows = 200000;
constexpr int kLookups = 10000;

// The key of lookup i: spread over the whole table, the same sequence for both loops.
int key(int i) {
    return static_cast<int>((static_cast<long long>(i) * 7919 + 13) % kRows);
}

class LookupTable {
  public:
    LookupTable() {
        if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
        sqlite3* db = nullptr;
        if (sqlite3_open(path().toUtf8().constData(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot create");
        sqlite3_exec(
            db,
            "CREATE TABLE ITEMS (ID INTEGER NOT NULL, NAME TEXT COLLATE RTRIM, PRICE DECIMAL(18, 2));"
            "CREATE INDEX ITEMS_ID ON ITEMS (ID); BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ITEMS VALUES (?, ?, ?)", -1, &insert, nullptr);
        for (int id = 0; id < kRows; ++id) {
            const QByteArray name = QStringLiteral("業務 %1").arg(id).toUtf8();
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, id / 100.0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("not filled");
        sqlite3_close(db);
    }
    QString folder() const { return dir_.path(); }
    QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("bench.db")); }

  private:
    QTemporaryDir dir_;
};

const LookupTable& table() {
    static const LookupTable t;
    return t;
}

void TadoQueryLookups(benchmark::State& state) {
    platform::TADOConnection connection;
    connection.setEngine({platform::Engine::Embedded});
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=bench;Data Source=%1").arg(table().folder()));
    platform::TADOQuery query;
    query.setConnection(&connection);
    long long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            query.setSQL(QStringLiteral("SELECT NAME, PRICE FROM ITEMS WHERE ID = :id"));
            query.setParameter(QStringLiteral("id"), key(i));
            query.Open();
            found += query.fieldAsString(QStringLiteral("NAME")).size();
            query.Close();
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["lookup_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLookups,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SqliteApiLookups(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(table().path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, "SELECT NAME, PRICE FROM ITEMS WHERE ID = ?", -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                       nullptr);
    long long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            sqlite3_bind_int(stmt, 1, key(i));
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                found += QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0)).size();
            }
            sqlite3_reset(stmt);
        }
    }
    benchmark::DoNotOptimize(found);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["lookup_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLookups,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(TadoQueryLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteApiLookups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
