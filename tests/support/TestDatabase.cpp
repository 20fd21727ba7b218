#include "support/TestDatabase.h"

#include "db/sqlite/Sqlite.h"
#include "erp/EmbeddedSchema.h"

#include <sqlite3.h>

#include <QDir>
#include <stdexcept>

namespace {

using platform::sqlite::Connection;
using platform::sqlite::Statement;

Connection open(const QString& path) {
    return Connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void bind(Statement& stmt, const std::vector<QVariant>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const int index = static_cast<int>(i) + 1;
        if (v.isNull()) {
            stmt.bindNull(index);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            stmt.bind(index, std::int64_t{v.toLongLong()});
        } else {
            stmt.bind(index, v.toString());
        }
    }
}

}  // namespace

TestDatabases::TestDatabases() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    open(systemPath()).exec(erp::embedded::kSystemSchema);
    createCompany(QStringLiteral("C01"));
}

QString TestDatabases::systemPath() const {
    return QDir(dir_.path()).filePath(QStringLiteral("system.db"));
}

QString TestDatabases::companyPath(const QString& catalog) const {
    return QDir(dir_.path()).filePath(catalog + QStringLiteral(".db"));
}

void TestDatabases::createCompany(const QString& catalog) {
    Connection db = open(companyPath(catalog));
    db.exec(erp::embedded::kCompanySchema);
    db.exec(erp::embedded::kCompanyIndexes);
}

void TestDatabases::exec(const QString& path, const QString& sql, const std::vector<QVariant>& values) {
    Connection db = open(path);
    Statement stmt(db.handle(), sql.toStdString());
    bind(stmt, values);
    stmt.run();
}

std::vector<QString> TestDatabases::rows(const QString& path, const QString& sql) {
    Connection db = open(path);
    Statement stmt(db.handle(), sql.toStdString());
    std::vector<QString> out;
    while (stmt.step()) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt.handle()); ++c) {
            if (sqlite3_column_type(stmt.handle(), c) == SQLITE_NULL) {
                cells << QStringLiteral("<null>");
            } else {
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt.handle(), c)));
            }
        }
        out.push_back(cells.join(u'|'));
    }
    return out;
}

QString TestDatabases::connectionString(const QString& catalog) const {
    return QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2").arg(catalog, dir_.path());
}
