/*
 * Records the generating options inside each demo database and later judges from that record
 * whether the pair can still be used. writeStamp turns the options into name and value rows, and
 * inspectDemo builds the same rows from the options now asked for and compares them with what it
 * reads through two read-only Readers. The checks run from cheap to costly, from file type through
 * stamp to table contents, and the first that fails supplies the reason. A database error during
 * reading becomes a negative verdict, so the caller can regenerate.
 */
#include "demo/Stamp.h"

#include "base/Exception.h"
#include "db/sqlite/Sqlite.h"
#include "demo/SqliteWriter.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <map>

namespace demo {
namespace {

using Stamp = std::map<QString, QString>;

// Raised when the stamp rows change their meaning, so that databases of an earlier generator are
// regenerated rather than misread.
constexpr int kStampFormat = 1;

// The rows that depend on the options asked for; a database that serves has exactly these.
Stamp wantedRows(const GeneratorOptions& o) {
    // Numbers and flags are stored as text, so comparing rows is plain string comparison. A new
    // option that changes the generated data needs a row here, or databases made with its old
    // value would still be accepted.
    return {
        {QStringLiteral("format"), QString::number(kStampFormat)},
        {QStringLiteral("systemCatalog"), o.systemCatalog},
        {QStringLiteral("companyCatalog"), o.companyCatalog},
        {QStringLiteral("seed"), QString::number(o.seed)},
        {QStringLiteral("orders"), QString::number(o.orders)},
        {QStringLiteral("salespeople"), QString::number(o.salespeople)},
        {QStringLiteral("targets"), o.targets ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("calendarYearsAround"), QString::number(o.calendarYearsAround)},
    };
}

// The rows that depend on the day of generation: the same in both files of one run.
Stamp generationRows(const GeneratorOptions& o) {
    // With today 2024-03-15 and a reach of 1, the rows are 2024-03-15, 2023 and 2025.
    return {
        {QStringLiteral("generatedOn"), o.today.toString(Qt::ISODate)},
        {QStringLiteral("calendarFirstYear"), QString::number(o.today.year() - o.calendarYearsAround)},
        {QStringLiteral("calendarLastYear"), QString::number(o.today.year() + o.calendarYearsAround)},
    };
}

QString fileName(const QString& catalog) {
    return catalog + QStringLiteral(".db");
}

// One database opened read-only, failing with platform::DatabaseError.
class Reader {
  public:
    // Opening read-only cannot create a missing file, and SQLITE_OPEN_NOFOLLOW makes the open
    // itself fail on a symbolic link.
    explicit Reader(const QString& path)
        : db_(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW) {
        // A job of a running program holds the file for a moment; that is no reason to regenerate.
        sqlite3_busy_timeout(db_.handle(), 5000);
    }

    Stamp stamp() {
        Stamp rows;
        platform::sqlite::Statement select(
            db_.handle(),
            QStringLiteral("SELECT NAME, VALUE FROM %1").arg(QLatin1String(kStampTable)).toStdString());
        while (select.step()) {
            const QString name = column(select, 0);
            // emplace() leaves the map alone when the name is already there, so without this test
            // a repeated name would silently keep its first value.
            if (!rows.emplace(name, column(select, 1)).second)
                throw platform::DatabaseError(QStringLiteral("the stamp names %1 twice").arg(name));
        }
        return rows;
    }

    qint64 count(const std::string& sql, const QString& parameter = QString()) {
        platform::sqlite::Statement select(db_.handle(), sql);
        // Every parameter gets the same value. A statement using ?1 three times has one parameter,
        // and one without parameters skips the loop.
        for (int i = 1; i <= select.parameterCount(); ++i) select.bind(i, parameter);
        if (!select.step()) throw platform::DatabaseError(QStringLiteral("no count"));
        return sqlite3_column_int64(select.handle(), 0);
    }

  private:
    static QString column(platform::sqlite::Statement& s, int index) {
        // The text is fetched before its length because sqlite3_column_bytes() reports the size of
        // the converted form. A NULL column comes out as an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), index));
        return QString::fromUtf8(text, sqlite3_column_bytes(s.handle(), index));
    }

    platform::sqlite::Connection db_;
};

QString valueOf(const Stamp& stamp, const QString& name) {
    const auto found = stamp.find(name);
    // A missing row reads as an empty string, which lets differences() find missing and changed
    // rows with one comparison.
    return found == stamp.end() ? QString() : found->second;
}

QString describe(const Stamp& stamp) {
    return QStringLiteral("seed %1, %2 orders, %3 salespeople, generated on %4")
        .arg(valueOf(stamp, QStringLiteral("seed")), valueOf(stamp, QStringLiteral("orders")),
             valueOf(stamp, QStringLiteral("salespeople")), valueOf(stamp, QStringLiteral("generatedOn")));
}

// The names of the stamp rows that are not as a generation with `options` writes them: rows that
// differ, are missing or are unknown. The day of generation may be any day.
QStringList differences(const Stamp& found, const GeneratorOptions& options) {
    const Stamp wanted = wantedRows(options);
    const Stamp generation = generationRows(options);
    QStringList names;
    for (const auto& [name, value] : wanted) {
        if (valueOf(found, name) != value) names << name;
    }
    // Only the presence of these rows is required. Comparing their values would discard
    // yesterday's databases merely for their date; inspectDemo asks the calendar itself whether it
    // reaches today.
    for (const auto& [name, value] : generation) {
        if (!found.count(name)) names << name;
    }
    for (const auto& [name, value] : found) {
        if (!wanted.count(name) && !generation.count(name)) names << name;
    }
    return names;
}

Verdict no(const QString& reason) {
    return {false, reason};
}

}  // namespace

void writeStamp(SqliteFile& db, const GeneratorOptions& options) {
    const QByteArray create = QStringLiteral("CREATE TABLE %1 (NAME TEXT PRIMARY KEY, VALUE TEXT NOT NULL)")
                                  .arg(QLatin1String(kStampTable))
                                  .toUtf8();
    // The table must exist before the Insert below is prepared, since SQLite resolves table names
    // at that point. A second stamp in the same file fails here.
    db.exec(create.constData());
    const QByteArray insert =
        QStringLiteral("INSERT INTO %1 (NAME, VALUE) VALUES (?, ?)").arg(QLatin1String(kStampTable)).toUtf8();
    Insert row(db, insert.constData());
    for (const Stamp& rows : {wantedRows(options), generationRows(options)}) {
        for (const auto& [name, value] : rows) row.text(1, name).text(2, value).run();
    }
}

Verdict inspectDemo(const GeneratorOptions& options) {
    const QDir folder(options.folder);
    const QString systemFile = fileName(options.systemCatalog);
    const QString companyFile = fileName(options.companyCatalog);
    for (const QString& name : {systemFile, companyFile}) {
        const QFileInfo file(folder.filePath(name));
        // The link test comes first because exists() follows links and would report a dangling one
        // as missing.
        if (file.isSymLink()) return no(QStringLiteral("%1 is a link").arg(name));
        if (!file.exists()) return no(QStringLiteral("%1 is missing").arg(name));
        if (!file.isFile()) return no(QStringLiteral("%1 is not a file").arg(name));
    }
    try {
        Reader system(folder.filePath(systemFile));
        Reader company(folder.filePath(companyFile));
        const Stamp stamp = system.stamp();
        // The whole stamps are compared, day of generation included. Once they are equal, checking
        // one of them against the options covers both files.
        if (company.stamp() != stamp)
            return no(QStringLiteral("%1 and %2 come from different runs").arg(systemFile, companyFile));
        const QStringList changed = differences(stamp, options);
        if (!changed.isEmpty())
            return no(QStringLiteral("they were generated with other options (%1 differ; %2)")
                          .arg(changed.join(QStringLiteral(", ")), describe(stamp)));
        // For 2024-03-15, ?1 is "20240315": DT001 must be "2024" and the day must lie between
        // DT003 and DT004, both ends included. The yyyyMMdd form sorts as text in date order.
        if (system.count("SELECT COUNT(*) FROM FCMSDT"
                         " WHERE DT001 = substr(?1, 1, 4) AND DT003 <= ?1 AND DT004 >= ?1",
                         options.today.toString(QStringLiteral("yyyyMMdd"))) == 0)
            return no(QStringLiteral("their calendar FCMSDT does not cover %1")
                          .arg(options.today.toString(Qt::ISODate)));
        // Exact counts are required here and for COPTC, so a row added to or removed from either
        // table makes the databases stop serving.
        if (company.count("SELECT COUNT(*) FROM CMSMV") != options.salespeople)
            return no(
                QStringLiteral("CMSMV does not hold the %1 salespeople generated").arg(options.salespeople));
        if (company.count("SELECT COUNT(*) FROM COPTC") != options.orders)
            return no(QStringLiteral("COPTC does not hold the %1 orders generated").arg(options.orders));
        // The other tables the program reads must be there too.
        system.count("SELECT COUNT(*) FROM FCMSFL");
        // The counts are discarded; a missing table raises DatabaseError, which the catch below
        // turns into a refusal. The number of rows may therefore differ freely.
        company.count("SELECT COUNT(*) FROM FADMXX");
        company.count("SELECT COUNT(*) FROM FADMXY");
        return {true, QStringLiteral("they still serve %1 (%2)")
                          .arg(options.today.toString(Qt::ISODate), describe(stamp))};
    } catch (const platform::DatabaseError& e) {
        return no(QStringLiteral("they cannot be read as demo databases: %1").arg(e.message()));
    }
}

}  // namespace demo
