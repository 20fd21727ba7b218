// Single-row lookups by parameter on a 200,000-row table: through Query on the embedded engine
// (the statement set, its parameter bound, opened, a field read and closed, as the window's
// queries do), against the same loop straight on SQLite with one prepared statement reused. A run
// is 10,000 lookups; the sides alternate, each starting every other round. Both sides' names are
// compared lookup by lookup; the program exits with 1 when they differ.
//
//   lookup_bench [runs]   default 9 runs a side (at least 5)
#include "bench/BenchSupport.h"
#include "db/Database.h"
#include "db/sqlite/Sqlite.h"

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kRows = 200000;
constexpr int kLookups = 10000;

// The key of lookup i: spread over the whole table, the same sequence for both loops.
int key(int i) {
    return static_cast<int>((static_cast<long long>(i) * 7919 + 13) % kRows);
}

void createTable(const QString& path) {
    platform::sqlite::Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(
        "CREATE TABLE ITEMS (ID INTEGER NOT NULL, NAME TEXT COLLATE RTRIM, PRICE DECIMAL(18, 2));"
        "CREATE INDEX ITEMS_ID ON ITEMS (ID); BEGIN");
    platform::sqlite::Statement insert(db.handle(), "INSERT INTO ITEMS VALUES (?, ?, ?)");
    for (int id = 0; id < kRows; ++id) {
        insert.bind(1, std::int64_t{id}).bind(2, QStringLiteral("業務 %1").arg(id));
        insert.bind(3, QString::number(id / 100.0, 'f', 2));
        insert.run();
        insert.reset();
    }
    db.exec("COMMIT");
}

// One run through the access layer; the names it read.
QStringList accessLayerRun(platform::Query& query) {
    QStringList names;
    names.reserve(kLookups);
    for (int i = 0; i < kLookups; ++i) {
        query.setSql(QStringLiteral("SELECT NAME, PRICE FROM ITEMS WHERE ID = :id"));
        query.setParameter(QStringLiteral("id"), key(i));
        query.open();
        names << query.fieldAsString(QStringLiteral("NAME"));
        query.close();
    }
    return names;
}

// One run on the SQLite statement itself; the names it read.
QStringList sqliteRun(const platform::sqlite::Statement& stmt) {
    QStringList names;
    names.reserve(kLookups);
    sqlite3_stmt* handle = stmt.handle();
    for (int i = 0; i < kLookups; ++i) {
        sqlite3_bind_int64(handle, 1, key(i));
        if (sqlite3_step(handle) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, 0));
            names << QString::fromUtf8(text, sqlite3_column_bytes(handle, 0));
        } else {
            names << QString();
        }
        sqlite3_reset(handle);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(bench::kMinimumRuns, std::atoi(argv[1])) : 9;
    bench::printLoad("at start");
    try {
        QTemporaryDir dir;
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        const QString path = QDir(dir.path()).filePath(QStringLiteral("bench.db"));
        createTable(path);

        platform::Connection connection;
        connection.setEngine({platform::Engine::Embedded});
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=bench;Data Source=%1").arg(dir.path()));
        platform::Query query;
        query.setConnection(&connection);

        platform::sqlite::Connection db(path, SQLITE_OPEN_READWRITE);
        const platform::sqlite::Statement stmt(db.handle(), "SELECT NAME, PRICE FROM ITEMS WHERE ID = ?",
                                               SQLITE_PREPARE_PERSISTENT);

        // One untimed run each, so that both read a warm cache.
        accessLayerRun(query);
        sqliteRun(stmt);
        bench::Samples layer, raw;
        int differences = 0;
        QElapsedTimer clock;
        for (int i = 0; i < runs; ++i) {
            QStringList a, b;
            for (int side = 0; side < 2; ++side) {
                const bool layerSide = (side == 0) == (i % 2 == 0);
                clock.start();
                if (layerSide) {
                    a = accessLayerRun(query);
                    layer.add(bench::elapsedMs(clock));
                } else {
                    b = sqliteRun(stmt);
                    raw.add(bench::elapsedMs(clock));
                }
            }
            if (a != b || a.size() != kLookups || a.contains(QString())) ++differences;
        }
        std::printf("%d lookups a run on %d rows, %d runs a side, alternating\n", kLookups, kRows, runs);
        bench::printSamples("Query on the embedded engine", layer);
        bench::printSamples("SQLite prepared statement", raw);
        bench::printRatio("ratio Query / SQLite", layer, raw);
        std::printf("  %-44s %.2f us by the minimum, %.2f us by the median\n", "overhead per lookup",
                    (layer.min() - raw.min()) * 1e3 / kLookups,
                    (layer.median() - raw.median()) * 1e3 / kLookups);
        std::printf("  names equal lookup by lookup in every run: %s\n", differences == 0 ? "yes" : "NO");
        bench::printLoad("at end");
        return differences == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lookup_bench: %s\n", e.what());
        return 2;
    }
}
