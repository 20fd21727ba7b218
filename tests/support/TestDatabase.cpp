#include "TestDatabase.h"

#include "Schema.h"

#include <sqlite3.h>

#include <QDir>
#include <stdexcept>

namespace {

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open test db");
    }
    ~Db() { sqlite3_close(db); }
    void check(int rc) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
};

void bind(sqlite3_stmt* stmt, const std::vector<QVariant>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const int index = static_cast<int>(i) + 1;
        if (v.isNull()) {
            sqlite3_bind_null(stmt, index);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, index, v.toLongLong());
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
    }
}

}  // namespace

TestDatabases::TestDatabases() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    {
        Db db(systemPath());
        db.check(sqlite3_exec(db.db, demo::kSystemSchema, nullptr, nullptr, nullptr));
    }
    createCompany(QStringLiteral("C01"));
}

QString TestDatabases::systemPath() const {
    return QDir(dir_.path()).filePath(QStringLiteral("system.db"));
}

QString TestDatabases::companyPath(const QString& catalog) const {
    return QDir(dir_.path()).filePath(catalog + QStringLiteral(".db"));
}

void TestDatabases::createCompany(const QString& catalog) {
    Db db(companyPath(catalog));
    db.check(sqlite3_exec(db.db, demo::kCompanySchema, nullptr, nullptr, nullptr));
    db.check(sqlite3_exec(db.db, demo::kCompanyIndexes, nullptr, nullptr, nullptr));
}

void TestDatabases::exec(const QString& path, const QString& sql, const std::vector<QVariant>& values) const {
    Db db(path);
    sqlite3_stmt* stmt = nullptr;
    db.check(sqlite3_prepare_v2(db.db, sql.toUtf8().constData(), -1, &stmt, nullptr));
    bind(stmt, values);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    db.check(rc);
}

std::vector<QString> TestDatabases::rows(const QString& path, const QString& sql) const {
    Db db(path);
    sqlite3_stmt* stmt = nullptr;
    db.check(sqlite3_prepare_v2(db.db, sql.toUtf8().constData(), -1, &stmt, nullptr));
    std::vector<QString> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                cells << QStringLiteral("<null>");
            } else {
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            }
        }
        out.push_back(cells.join(u'|'));
    }
    sqlite3_finalize(stmt);
    return out;
}

QString TestDatabases::connectionString(const QString& catalog) const {
    return QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2").arg(catalog, dir_.path());
}
