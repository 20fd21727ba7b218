/*
 * Turns FADMXX target rows into YearTargets and YearTargets back into rows, through a query the
 * caller supplies. Reading and stamp selection share one row condition, measureRows(), so the
 * stamp is chosen among the same rows that are then returned. readYearTargets() keeps the first
 * value it meets for each period and so depends on the ORDER BY of yearTargetsStatement(). Storing
 * runs the other way: targetRows() flattens the targets into a list, and storeYearTargets()
 * inserts it inside one transaction under a single stamp.
 */
#include "targets/TargetStore.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "calendar/Period.h"
#include "db/Transaction.h"

#include <QStringList>

namespace targets {

using platform::Dialect;

namespace {

constexpr TargetMeasure kMeasures[] = {TargetMeasure::Quantity, TargetMeasure::Amount};

QLatin1String targetKind() {
    return statistics::recordKindCode(statistics::RecordKind::Target);
}

// A measure's target rows of the year among the rows of `table`: its month rows and its annual row.
QString measureRows(TargetMeasure measure, const QString& table) {
    // XX003 means a month or a ROC year depending on the job, so each job code is paired with its
    // own period test. The outer parentheses keep company, kind and year binding on both
    // alternatives.
    return QStringLiteral(
               "%1.COMPANY = :Company AND %1.XX000 = '%2' AND %1.XX002 = :YearText\n"
               "  AND ((%1.XX001 = '%3' AND %1.XX003 BETWEEN 1 AND 12) OR (%1.XX001 = '%4' AND %1.XX003 = :RocYear))")
        .arg(table, targetKind(), QLatin1String(monthJob(measure).code), QLatin1String(annualJob(measure).code));
}

// One SELECT per measure, because the winning stamp is found per measure: a salesperson's
// quantities may come from an import while the amounts are still the ERP's.
QString buildYearTargetsStatement(Dialect dialect) {
    QStringList parts;
    for (const TargetMeasure measure : kMeasures) {
        // The embedded engine's order among rows of one period: the last stored of an import, the
        // first stored of the ERP's own.
        const QString order = dialect == Dialect::Sqlite
                                  ? QStringLiteral(",\n CASE WHEN t.XX006 > '' THEN -t.rowid ELSE t.rowid END AS STORED")
                                  : QString();
        // Null stamps are read as the empty text on both sides of the comparison, otherwise the
        // ERP's Null rows would never equal the empty stamp. STORED sorts ascending: import rows
        // with rowid 5 and 9 become -9 and -5, so 9 comes first, while ERP rows 5 and 9 keep 5
        // first.
        parts << QStringLiteral(
                     "SELECT t.XX001 AS XX001, t.XX003 AS XX003, t.XX004 AS XX004, t.XX005 AS XX005,\n"
                     " COALESCE(t.XX006, '') AS STAMP%1\n"
                     "FROM FADMXX AS t\n"
                     "WHERE %2\n"
                     "  AND COALESCE(t.XX006, '') = %3")
                     .arg(order, measureRows(measure, QStringLiteral("t")),
                          latestTargetStamp(measure, dialect, QStringLiteral("t.XX005")));
    }
    // The ORDER BY covers the whole union and can name only its result columns, which is why
    // STORED is selected although no reader fetches it.
    return parts.join(QStringLiteral("\nUNION ALL\n")) +
           (dialect == Dialect::Sqlite ? QStringLiteral("\nORDER BY XX005, XX001, XX003, STORED")
                                       : QStringLiteral("\nORDER BY XX005, XX001, XX003"));
}

}  // namespace

const statistics::JobSpec& monthJob(TargetMeasure measure) {
    return statistics::jobByCode(measure == TargetMeasure::Quantity ? "M101" : "M102");
}

const statistics::JobSpec& annualJob(TargetMeasure measure) {
    return statistics::jobByCode(measure == TargetMeasure::Quantity ? "Y101" : "Y102");
}

QString latestTargetStamp(TargetMeasure measure, Dialect dialect, const QString& code) {
    // MAX over no rows gives Null, which the outer COALESCE turns into the empty text. Stamps are
    // fixed-width with the year first, so the greatest text is the latest time. `code` must carry
    // the outer alias, as t.XX005 does: a bare XX005 would resolve to s and match every
    // salesperson.
    return QStringLiteral(
               "(SELECT COALESCE(MAX(s.XX006), '') FROM FADMXX AS s\n"
               "  WHERE %1\n"
               "  AND s.XX005 = %2 AND COALESCE(s.XX006, '') <= %3)")
        .arg(measureRows(measure, QStringLiteral("s")), code, statistics::stampCeilingExpression(dialect));
}

QString yearTargetsStatement(Dialect dialect) {
    // Both texts are built on the first call and reused afterwards.
    static const QString tsql = buildYearTargetsStatement(Dialect::TSql);
    static const QString sqlite = buildYearTargetsStatement(Dialect::Sqlite);
    return dialect == Dialect::TSql ? tsql : sqlite;
}

YearTargets readYearTargets(platform::Query& query, const QString& companyCode, int year) {
    query.setSql(yearTargetsStatement(query.dialect()));
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), QString::number(year));
    query.setParameter(QStringLiteral("RocYear"), calendar::rocYear(year));
    query.open();
    YearTargets targets;
    targets.year = year;
    for (query.first(); !query.atEnd(); query.next()) {
        const std::optional<platform::Decimal> value = query.fieldValue(QStringLiteral("XX004")).exactNumber();
        // Skipped before the map is touched, so a salesperson with only unreadable rows gets no
        // entry.
        if (!value) continue;
        const QString job = platform::trimControl(query.fieldAsString(QStringLiteral("XX001")));
        const qint32 period = query.fieldValue(QStringLiteral("XX003")).toInt();
        SalespersonTargets& salesperson =
            targets.salespeople[platform::trimControl(query.fieldAsString(QStringLiteral("XX005")))];
        for (const TargetMeasure measure : kMeasures) {
            MeasureTargets& m = measure == TargetMeasure::Quantity ? salesperson.quantity : salesperson.amount;
            // The job code picks the slot: M102 with period 3 fills amount.months[2]. The annual
            // row's period needs no check here, as the statement admits only :RocYear.
            std::optional<platform::Decimal>* slot = nullptr;
            if (job == QLatin1String(annualJob(measure).code)) slot = &m.annual;
            if (job == QLatin1String(monthJob(measure).code) && period >= 1 && period <= 12)
                slot = &m.months[static_cast<size_t>(period - 1)];
            if (!slot) continue;
            // Tests whether the slot is filled, not its value, so a stored 0 counts as a target
            // and later duplicates are ignored.
            if (!*slot) *slot = value;
            // Overwriting is harmless: the statement returns rows of just one stamp per XX005
            // value and measure.
            m.stamp = platform::trimControl(query.fieldAsString(QStringLiteral("STAMP")));
        }
    }
    query.close();
    return targets;
}

QString knownSalespeopleStatement() {
    // Neither half filters by company or row kind, so a code found on any FADMXX row counts as
    // known.
    return QStringLiteral("SELECT MV001 AS CODE FROM CMSMV\nUNION\nSELECT XX005 AS CODE FROM FADMXX");
}

std::set<QString> readKnownSalespeople(platform::Query& query) {
    query.setSql(knownSalespeopleStatement());
    query.open();
    std::set<QString> codes;
    for (query.first(); !query.atEnd(); query.next())
        codes.insert(platform::trimControl(query.fieldAsString(QStringLiteral("CODE"))));
    query.close();
    // Blank codes trim to the empty text, which a null QString equals.
    codes.erase(QString());
    return codes;
}

QString importStampStatement(Dialect dialect) {
    return QStringLiteral("SELECT %1 AS STAMP").arg(statistics::stampExpression(dialect));
}

QString targetRowStatement(Dialect dialect) {
    // The embedded engine's number column keeps 15 digits exactly (dec_figure refuses more); SQL
    // Server converts the text to its column's type, refusing what the column cannot hold.
    const QString target = dialect == Dialect::TSql ? QStringLiteral("CAST(:Target AS decimal(38, 6))")
                                                    : QStringLiteral("dec_figure(:Target, :Salesperson)");
    return QStringLiteral(
               "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)\n"
               "VALUES (:Company, '%1', :Job, :YearText, :Period, %2, :Salesperson, :Stamp)")
        .arg(targetKind(), target);
}

// Each row points at its JobSpec rather than copying it, so the specs must outlive the list. A
// measure with all months and an annual target gives 13 rows; a target of 0 is still a row.
std::vector<TargetRow> targetRows(const YearTargets& targets) {
    std::vector<TargetRow> rows;
    for (const auto& [code, salesperson] : targets.salespeople) {
        for (const TargetMeasure measure : kMeasures) {
            const MeasureTargets& m = salesperson.of(measure);
            for (int month = 1; month <= 12; ++month) {
                if (const auto& value = m.months[static_cast<size_t>(month - 1)])
                    rows.push_back({code, &monthJob(measure), month, *value});
            }
            if (m.annual) rows.push_back({code, &annualJob(measure), calendar::rocYear(targets.year), *m.annual});
        }
    }
    return rows;
}

QString targetRowText(const TargetRow& row, int year) {
    const QString period = row.job->period == calendar::PeriodKind::Month
                               ? QStringLiteral("%1 month %2").arg(year).arg(row.period)
                               : QStringLiteral("%1 (ROC year %2)").arg(year).arg(row.period);
    // The multi-argument arg() substitutes in one pass, so a code containing "%2" is left as it
    // is.
    return QStringLiteral("%1 %2 %3: %4")
        .arg(platform::visibleText(row.code), QLatin1String(row.job->code), period,
             QString::fromStdString(row.value.toPlainString()));
}

StoredTargets storeYearTargets(platform::Query& query, const QString& companyCode, const YearTargets& targets) {
    const std::vector<TargetRow> rows = targetRows(targets);
    const Dialect dialect = query.dialect();
    if (dialect == Dialect::TSql) {
        query.setSql(statistics::stampWidthStatement());
        query.open();
        const platform::Variant width = query.fieldValue(QStringLiteral("Width"));
        query.close();
        // A negative width passes, as SQL Server reports -1 for columns of a max type.
        if (width.isNull() || (width.toInt() >= 0 && width.toInt() < statistics::kStampLength))
            throw platform::DatabaseError(
                QStringLiteral("FADMXX's XX006 holds %1 characters; an import's stamp needs %2, so nothing is stored")
                    .arg(width.isNull() ? QStringLiteral("no") : QString::number(width.toInt()))
                    .arg(statistics::kStampLength));
    }
    platform::Connection* connection = query.connection();
    if (!connection) throw platform::DatabaseError(QStringLiteral("The query has no connection"));
    platform::Transaction transaction(*connection);
    StoredTargets stored;
    // Read once and bound to every row: if the rows' stamps differed, latestTargetStamp() would
    // count only those with the greatest.
    query.setSql(importStampStatement(dialect));
    query.open();
    stored.stamp = query.fieldAsString(QStringLiteral("STAMP"));
    query.close();
    query.setSql(targetRowStatement(dialect));
    // These three stay bound for all rows; the loop changes only the other four.
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), QString::number(targets.year));
    query.setParameter(QStringLiteral("Stamp"), stored.stamp);
    for (const TargetRow& row : rows) {
        query.setParameter(QStringLiteral("Job"), QLatin1String(row.job->code));
        query.setParameter(QStringLiteral("Period"), row.period);
        // Bound as text, so the value never passes through a binary double on its way to the
        // statement's conversion.
        query.setParameter(QStringLiteral("Target"), QString::fromStdString(row.value.toPlainString()));
        query.setParameter(QStringLiteral("Salesperson"), row.code);
        query.execute();
        ++stored.rows;
    }
    // Reached only when every insert succeeded; an exception from one leaves the function before
    // this line.
    transaction.commit();
    return stored;
}

}  // namespace targets
