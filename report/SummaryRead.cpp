#include "report/SummaryRead.h"

#include "targets/TargetStore.h"

#include <optional>

namespace report {

using calendar::PeriodKind;
using platform::Dialect;

QString salespersonListStatement() {
    return QStringLiteral(
        "SELECT XX005, MV002 FROM FADMXX LEFT JOIN CMSMV ON XX005 = MV001\n"
        "GROUP BY XX005, MV002");
}

QString figureResultColumn(const FigureColumn& column) {
    return QStringLiteral("FIGURE%1").arg(column.column);
}

namespace {

// The measure of a target column's rows.
targets::TargetMeasure targetMeasure(const FigureColumn& column) {
    return column.job->measure == statistics::Measure::Quantity ? targets::TargetMeasure::Quantity
                                                                : targets::TargetMeasure::Amount;
}

// The parameter of a figure column's period: the week, the month, or the ROC year.
QString periodParameter(const FigureColumn& column) {
    return statistics::periodParameter(*column.job);
}

// Each figure is looked up by the listed code without its leading and trailing characters of
// code 32 or below, as the code is matched everywhere in the window. The server's LTRIM and RTRIM
// remove blanks only, the characters such a code holds in practice.
//
// A job's figures come from its latest run for the period: the rows whose stamp (XX006) is the
// greatest among that job's rows for the period, so a re-run replaces the figures of the one before
// without anything being updated or deleted; rows stamped after the server's present time never
// count (statistics::stampCeilingExpression). Rows without a stamp (stored by earlier versions, or
// where the column cannot hold one) count as the oldest. The annual target comes from the target
// rows of the salesperson's latest import for the year (targets::latestTargetStamp(): rows the ERP
// made, unstamped, only where no import exists). Of several rows that qualify, SQL Server gives any
// one; the embedded engine's statement below says which.
QString buildServerSummaryStatement() {
    QString sql = QStringLiteral("SELECT XX005, MV002");
    for (const FigureColumn& column : figureColumns()) {
        const QString period =
            QStringLiteral(
                "COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2' AND XX002 = :YearText\n"
                " AND XX003 = :%3")
                .arg(statistics::recordKindCode(column.kind), QLatin1String(column.job->code),
                     periodParameter(column));
        const QString latestRun =
            isTargetColumn(column)
                ? QStringLiteral("\n AND COALESCE(XX006, '') = ") +
                      targets::latestTargetStamp(targetMeasure(column), Dialect::TSql,
                                                 QStringLiteral("LTRIM(RTRIM(p.XX005))"))
                : QStringLiteral(
                      "\n AND COALESCE(XX006, '') = (SELECT COALESCE(MAX(XX006), "
                      "'') FROM FADMXX\n  WHERE %1 AND COALESCE(XX006, '') <= %2)")
                      .arg(period, statistics::stampCeilingExpression(Dialect::TSql));
        sql += QStringLiteral(",\n(SELECT TOP 1 XX004 FROM FADMXX\n WHERE %1 AND XX005 = LTRIM(RTRIM(p.XX005))%2) AS %3")
                   .arg(period, latestRun, figureResultColumn(column));
    }
    return sql + QStringLiteral("\nFROM (") + salespersonListStatement() + QStringLiteral(") AS p");
}

// The same rows on the embedded engine, as sets rather than a lookup per salesperson and column:
// one pass over each figure column's rows of the period (figureRowPass, which the period's state
// reads too, so that it is read once here and handed on) finds the column's latest run, and a
// target row counts when it is of its salesperson's latest import (targets::latestTargetStamp());
// the rows each column shows are picked in one grouped pass over the same rows (of a salesperson's
// rows with the latest stamp the last stored, of rows without a stamp the first);
// the salesperson list groups FADMXX's codes before it joins their names; and the picked rows are
// joined to it once, by the trimmed code, and spread over the columns. The materialized steps are
// computed once and give the joins an index of their own.
QString buildSetSummaryStatement() {
    QString blanks;
    for (int c = 1; c <= 32; ++c) blanks += (c > 1 ? QStringLiteral(", ") : QString()) + QString::number(c);
    QStringList passes, spread, counts;
    for (const FigureColumn& column : figureColumns()) {
        const QString n = QString::number(column.column);
        passes << QStringLiteral("SELECT %1 AS COL, '%2' AS KIND, '%3' AS JOB, :%4 AS PERIOD, N, STAMP, FUTURE FROM (%5)")
                      .arg(n, statistics::recordKindCode(column.kind), QLatin1String(column.job->code),
                           periodParameter(column), figureRowPass(column, Dialect::Sqlite));
        spread << QStringLiteral("MAX(CASE WHEN k.COL = %1 THEN k.XX004 END) AS %2").arg(n, figureResultColumn(column));
        counts << QStringLiteral("(SELECT N FROM latest WHERE COL = %1) AS ROWS%1").arg(n)
               << QStringLiteral("(SELECT STAMP FROM latest WHERE COL = %1) AS STAMP%1").arg(n)
               << QStringLiteral("(SELECT FUTURE FROM latest WHERE COL = %1) AS FUTURE%1").arg(n);
    }
    const QString figure = statistics::recordKindCode(statistics::RecordKind::Figure);
    return QStringLiteral(
               "WITH latest AS MATERIALIZED (\n%1),\n"
               "picked AS (\n"
               " SELECT COL, XX005, XX004,\n"
               "  MAX(CASE WHEN XX006 > '' THEN FADMXX.rowid ELSE -FADMXX.rowid END)\n"
               " FROM latest CROSS JOIN FADMXX\n"
               " WHERE COMPANY = :Company AND XX000 = KIND AND XX001 = JOB AND XX002 = :YearText\n"
               "  AND XX003 = PERIOD AND (KIND <> '%2' OR COALESCE(XX006, '') = COALESCE(STAMP, ''))\n"
               "  AND (KIND = '%2' OR COALESCE(XX006, '') = %6)\n"
               " GROUP BY COL, XX005),\n"
               "names AS MATERIALIZED (SELECT MV001, MV002 FROM CMSMV),\n"
               "codes AS MATERIALIZED (SELECT XX005 FROM FADMXX GROUP BY XX005),\n"
               "people AS (SELECT XX005, MV002 FROM codes LEFT JOIN names ON XX005 = MV001 GROUP BY XX005, MV002)\n"
               "SELECT p.XX005, p.MV002,\n%3,\n%4\n"
               "FROM people AS p LEFT JOIN picked AS k ON k.XX005 = trim(p.XX005, char(%5))\n"
               "GROUP BY p.XX005, p.MV002\n"
               "ORDER BY p.XX005, p.MV002")
        .arg(passes.join(QStringLiteral("\nUNION ALL\n")), figure, spread.join(QStringLiteral(",\n")),
             counts.join(QStringLiteral(",\n")), blanks,
             targets::latestTargetStamp(targetMeasure(annualTargetColumn()), Dialect::Sqlite,
                                        QStringLiteral("FADMXX.XX005")));
}

}  // namespace

QString summaryStatement(Dialect dialect) {
    static const QString tsql = buildServerSummaryStatement();
    static const QString sqlite = buildSetSummaryStatement();
    return dialect == Dialect::TSql ? tsql : sqlite;
}

SummaryReading readSummary(platform::Query& query, const QString& companyCode,
                           const calendar::Period& period) {
    query.setSql(summaryStatement(query.dialect()));
    // A year text that is no whole number asks for no year figure; the reading then stops where
    // the first of them would show.
    bindPeriodParameters(query, companyCode, period);
    query.open();
    SummaryReading reading;
    reading.summary.title = {companyCode, period};
    std::vector<SummaryRow>& rows = reading.summary.rows;
    query.first();
    if (query.dialect() == Dialect::Sqlite && !query.atEnd()) reading.figureRowCounts = readFigureRowCounts(query);
    for (; !query.atEnd() && rows.size() < kMaxSalespersonRows; query.next()) {
        SummaryRow row;
        row.code = query.fieldAsString(QStringLiteral("XX005"));
        row.name = query.fieldAsString(QStringLiteral("MV002"));
        row.figures.resize(kFigureColumns);
        for (const FigureColumn& column : figureColumns()) {
            if (!period.year() && column.job->period == PeriodKind::Year) {
                reading.stoppedBy = period.yearProblem();
                rows.push_back(std::move(row));
                query.close();
                return reading;
            }
            row.figures[column.index] = StoredFigure::of(query.fieldValue(figureResultColumn(column)));
        }
        rows.push_back(std::move(row));
    }
    query.close();
    return reading;
}

}  // namespace report
