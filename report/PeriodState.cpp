/*
 * Finds out which figure columns of the summary have been computed for a company and period, when,
 * and whether rows carry a stamp later than the server's present time. The statements number their
 * result columns by figure column (RUNSn, ROWSn, STAMPn, FUTUREn), and the reading functions build
 * the same names, so both sides must change together. readPeriodState() turns the one result row
 * into a ColumnState per figure column, from which the state text and the messages on future rows
 * are made. readPeriodVersion() instead gives a short text of counts or row numbers that can be
 * compared with an earlier one. The statement texts hold no values of the period, only parameters,
 * so each is built once and kept.
 */
#include "report/PeriodState.h"

#include "base/Text.h"
#include "report/Words.h"
#include "statistics/Jobs.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace report {
namespace {

// A subquery giving one number, so it can stand in any select list. Targets have no run records,
// so they get a constant 0 and their presence rests on their rows alone.
QString runRecordCount(const FigureColumn& column) {
    if (isTargetColumn(column)) return QStringLiteral("0");
    return QStringLiteral(
               "(SELECT COUNT(*) FROM FADMXY WHERE COMPANY = :Company AND XY000 = '%1'"
               " AND XY001 = '%2' AND XY002 = :YearText AND XY003 = :%3)")
        .arg(statistics::recordKindCode(statistics::RecordKind::Figure), QLatin1String(column.job->code),
             statistics::periodParameter(*column.job));
}

// One row: for each figure column n its run records (RUNSn), and from one pass over its figure
// rows their count (ROWSn), the latest stamp that has happened (STAMPn) and the rows stamped after
// the server's present time (FUTUREn). Each pass is an aggregate without grouping, so it gives
// exactly one row, and the passes are joined side by side.
QString buildStatement(platform::Dialect dialect) {
    QStringList columns, passes;
    for (const FigureColumn& column : figureColumns()) {
        const QString n = QString::number(column.column);
        // Figure column 4, for example, gives RUNS4, ROWS4, STAMP4 and FUTURE4, the last three
        // taken from the pass named f4.
        columns << QStringLiteral("%1 AS RUNS%2, f%2.N AS ROWS%2, f%2.STAMP AS STAMP%2, f%2.FUTURE AS FUTURE%2")
                       .arg(runRecordCount(column), n);
        passes << QStringLiteral("(%1) AS f%2").arg(figureRowPass(column, dialect), n);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\n")) + QStringLiteral("\nFROM ") +
           passes.join(QStringLiteral("\nCROSS JOIN "));
}

// The run records alone, for a caller that already holds the row counts. The names RUNSn are those
// of the full statement, so readPeriodState() reads either result in the same way.
QString buildRunsStatement() {
    QStringList columns;
    for (const FigureColumn& column : figureColumns())
        columns << QStringLiteral("%1 AS RUNS%2").arg(runRecordCount(column)).arg(column.column);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\n"));
}

// On SQL Server the version consists of counts limited to the company and period: the run records
// of each job and the annual target rows. On SQLite it is the greatest rowid of each of the two
// tables, whatever the period, which the engine finds without scanning them; a row added for
// another period or company can therefore change it too.
QString buildVersionStatement(platform::Dialect dialect, PeriodSource source) {
    QStringList columns;
    const FigureColumn& target = annualTargetColumn();
    if (dialect == platform::Dialect::TSql) {
        for (const FigureColumn& column : figureColumns())
            if (!isTargetColumn(column))
                columns << QStringLiteral("%1 AS RUNS%2").arg(runRecordCount(column)).arg(column.column);
        columns << QStringLiteral(
                       "(SELECT COUNT(*) FROM FADMXX WHERE COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2'"
                       " AND XX002 = :YearText AND XX003 = :RocYear) AS TARGETS")
                       .arg(statistics::recordKindCode(target.kind), QLatin1String(target.job->code));
    } else {
        columns << QStringLiteral("(SELECT MAX(rowid) FROM FADMXY) AS RUNS")
                << QStringLiteral("(SELECT MAX(rowid) FROM FADMXX) AS TARGETS")
                // The period as asked, so that both engines bind the same parameters.
                << QStringLiteral("COALESCE(:Company, '') || '/' || COALESCE(:YearText, '') || '/' || :Week || '/' || :Month"
                                  " || '/' || COALESCE(:RocYear, '') AS PERIOD");
    }
    // Never true, so nothing is read; the rights are checked all the same.
    columns << QStringLiteral(
                   "(SELECT COUNT(*) FROM FADMXX WHERE 1 = 0 AND XX004 IS NULL AND XX005 IS NULL AND XX006 IS NULL)"
                   " AS FIGURES")
            << QStringLiteral("(SELECT COUNT(*) FROM CMSMV WHERE 1 = 0 AND MV001 IS NULL AND MV002 IS NULL) AS NAMES");
    // Only a caller that also reads orders needs the right to read COPTC, so the figures' version
    // must not name that table: a user without the right would otherwise get an error instead of a
    // version.
    if (source == PeriodSource::FiguresAndOrders)
        columns << QStringLiteral(
            "(SELECT COUNT(*) FROM COPTC WHERE 1 = 0 AND TC001 IS NULL AND TC002 IS NULL AND TC003 IS NULL"
            " AND TC006 IS NULL AND TC009 IS NULL AND TC027 IS NULL AND TC029 IS NULL AND TC030 IS NULL"
            " AND TC031 IS NULL) AS ORDERS");
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\n"));
}

// A stamp as the user reads it: local time to the second; the stamp itself when it is no time.
QString shownStamp(const QString& stamp) {
    const QDateTime time = stampTime(stamp);
    if (!time.isValid()) return stamp;
    // The stamp holds UTC: "20050331160000000" reads 2005-04-01 00:00:00 where local time is eight
    // hours ahead.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// The counts of one column's rows, always as one row. A figure row stamped after the ceiling
// counts in N and FUTURE but cannot become the STAMP; a row with a Null stamp counts in N only, as
// neither comparison holds for it. Of 10 rows with 2 in the future and 1 without a stamp, N is 10,
// FUTURE is 2 and STAMP is the greatest of the other 7.
QString figureRowPass(const FigureColumn& column, platform::Dialect dialect) {
    const QString ceiling = statistics::stampCeilingExpression(dialect);
    const bool target = isTargetColumn(column);
    // Target rows carry no runs: their stamp is read as it is.
    const QString stamp = target ? QStringLiteral("MAX(XX006)")
                                 : QStringLiteral("MAX(CASE WHEN XX006 <= %1 THEN XX006 END)").arg(ceiling);
    // SUM over no rows is Null, so COALESCE makes it 0.
    const QString future =
        target ? QStringLiteral("0")
               : QStringLiteral("COALESCE(SUM(CASE WHEN XX006 > %1 THEN 1 ELSE 0 END), 0)").arg(ceiling);
    return QStringLiteral(
               "SELECT COUNT(*) AS N, %1 AS STAMP, %2 AS FUTURE FROM FADMXX\n"
               " WHERE COMPANY = :Company AND XX000 = '%3' AND XX001 = '%4' AND XX002 = :YearText AND XX003 = :%5")
        .arg(stamp, future, statistics::recordKindCode(column.kind), QLatin1String(column.job->code),
             statistics::periodParameter(*column.job));
}

// Reads the current row of a query that is already open, and leaves closing it to the caller. The
// counts come in the order of figureColumns(), and readPeriodState() picks them by the column's
// index.
std::vector<FigureRowCounts> readFigureRowCounts(platform::Query& query) {
    std::vector<FigureRowCounts> counts;
    for (const FigureColumn& column : figureColumns()) {
        const QString n = QString::number(column.column);
        counts.push_back({query.fieldValue(QStringLiteral("ROWS") + n).toInt(),
                          query.fieldAsString(QStringLiteral("STAMP") + n),
                          query.fieldValue(QStringLiteral("FUTURE") + n).toInt()});
    }
    return counts;
}

// One present column of a week or month job is enough; targets and year jobs do not count, and an
// empty list gives false.
bool weekOrMonthJobsRan(const std::vector<ColumnState>& states) {
    return std::any_of(states.begin(), states.end(), [](const ColumnState& state) {
        const statistics::JobSpec* job = state.column->job;
        return state.present && !isTargetColumn(*state.column) && job &&
               (job->period == calendar::PeriodKind::Week || job->period == calendar::PeriodKind::Month);
    });
}

QDateTime stampTime(const QString& stamp) {
    QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmsszzz"));
    // Only labels the time read as UTC, without shifting its hours; left as local time, it would
    // be shown wrong by the zone's offset.
    if (time.isValid()) time.setTimeSpec(Qt::UTC);
    return time;
}

QString latestStamp(const std::vector<ColumnState>& states, const FigureColumn& column) {
    for (const ColumnState& state : states) {
        // Compared by address, so the column must be the very object the states point to. An empty
        // result means either that the column is not among the states or that it has no stamp.
        if (state.column == &column) return state.latestStamp;
    }
    return {};
}

QString periodStateStatement(platform::Dialect dialect) {
    static const QString tsql = buildStatement(platform::Dialect::TSql);
    static const QString sqlite = buildStatement(platform::Dialect::Sqlite);
    return dialect == platform::Dialect::TSql ? tsql : sqlite;
}

// Needs no dialect: it only counts rows by equal values, which both engines write alike.
QString periodRunsStatement() {
    static const QString text = buildRunsStatement();
    return text;
}

QString periodVersionStatement(platform::Dialect dialect, PeriodSource source) {
    static const QString statements[2][2] = {
        {buildVersionStatement(platform::Dialect::TSql, PeriodSource::Figures),
         buildVersionStatement(platform::Dialect::TSql, PeriodSource::FiguresAndOrders)},
        {buildVersionStatement(platform::Dialect::Sqlite, PeriodSource::Figures),
         buildVersionStatement(platform::Dialect::Sqlite, PeriodSource::FiguresAndOrders)}};
    // The indexes must follow the table above: SQL Server first, then SQLite, and within each the
    // figures alone before figures and orders.
    return statements[dialect == platform::Dialect::TSql ? 0 : 1][source == PeriodSource::Figures ? 0 : 1];
}

QString readPeriodVersion(platform::Query& query, PeriodSource source, const QString& companyCode,
                          const calendar::Period& period) {
    query.setSql(periodVersionStatement(query.dialect(), source));
    bindPeriodParameters(query, companyCode, period);
    query.open();
    QStringList values;
    // The same split as in buildVersionStatement(): a run count per job here, a single RUNS value
    // for SQLite.
    if (query.dialect() == platform::Dialect::TSql) {
        for (const FigureColumn& column : figureColumns())
            if (!isTargetColumn(column))
                values << query.fieldAsString(QStringLiteral("RUNS") + QString::number(column.column));
    } else {
        values << query.fieldAsString(QStringLiteral("RUNS"));
    }
    values << query.fieldAsString(QStringLiteral("TARGETS"));
    query.close();
    // The separator keeps different values apart: 1 and 12 give "1/12", 11 and 2 give "11/2",
    // where both would otherwise read "112".
    return values.join(u'/');
}

std::vector<ColumnState> readPeriodState(platform::Query& query, const QString& companyCode,
                                         const calendar::Period& period,
                                         const std::vector<FigureRowCounts>* figureRows) {
    // Row counts given by the caller save the passes over FADMXX. They must be of the same company
    // and period, as nothing here checks that, and must cover every column, since at() below
    // throws for an index beyond them.
    query.setSql(figureRows ? periodRunsStatement() : periodStateStatement(query.dialect()));
    bindPeriodParameters(query, companyCode, period);
    query.open();
    const std::vector<FigureRowCounts> counts = figureRows ? *figureRows : readFigureRowCounts(query);
    std::vector<ColumnState> states;
    for (const FigureColumn& column : figureColumns()) {
        const FigureRowCounts& count = counts.at(column.index);
        ColumnState state;
        state.column = &column;
        state.futureRows = count.future;
        // A recorded run is enough even if it stored no rows. Without one, at least one row must
        // not lie in the future: 5 rows with 5 in the future do not count as computed, 5 rows with
        // 3 in the future do.
        state.present =
            query.fieldValue(QStringLiteral("RUNS") + QString::number(column.column)).toInt() > 0 ||
            count.rows > state.futureRows;
        state.latestStamp = platform::trimControl(count.stamp);
        states.push_back(std::move(state));
    }
    query.close();
    return states;
}

QString periodStateText(const std::vector<ColumnState>& states) {
    // Columns computed at the same time are named together, in column order.
    std::vector<std::pair<QString, QStringList>> computed;  // when, headers
    QStringList missing, parts;
    QString targets;
    for (const ColumnState& state : states) {
        const QString header = QString::fromUtf8(state.column->header);
        if (isTargetColumn(*state.column)) {
            targets = (state.present ? tr("%1：有") : tr("%1：無")).arg(header);
        } else if (!state.present) {
            missing << header;
        } else {
            const QString when = state.latestStamp.isEmpty() ? QString() : shownStamp(state.latestStamp);
            // Groups by the shown text, not the stamp, so runs whose stamps differ only in
            // milliseconds fall into one group. The search in a list, rather than a sorted map,
            // keeps the groups in the order of their first column.
            auto group = std::find_if(computed.begin(), computed.end(),
                                      [&](const auto& g) { return g.first == when; });
            // The insertion may move the elements, so the iterator is taken anew from its result.
            if (group == computed.end()) group = computed.insert(computed.end(), {when, {}});
            group->second << header;
        }
    }
    // The separators are the language's too.
    const QString listed = tr("、");
    if (!computed.empty()) {
        QStringList groups;
        for (const auto& [when, headers] : computed)
            groups << (when.isEmpty() ? headers.join(listed) : tr("%1（%2）").arg(headers.join(listed), when));
        parts << tr("已計算：%1").arg(groups.join(tr("；")));
    }
    if (!missing.isEmpty()) parts << tr("尚未計算：%1").arg(missing.join(listed));
    if (!targets.isEmpty()) parts << targets;
    QStringList future;
    // A pass of its own, because a column can be computed and also hold future rows, and is then
    // named in both parts.
    for (const ColumnState& state : states) {
        if (state.futureRows > 0)
            future << tr("%1（作業 %2，%3 列）")
                          .arg(QString::fromUtf8(state.column->header), QLatin1String(state.column->job->code))
                          .arg(state.futureRows);
    }
    if (!future.isEmpty()) parts << tr("時間晚於伺服器現在而未採用：%1").arg(future.join(listed));
    return parts.join(tr("　"));
}

QStringList futureRowMessages(const std::vector<ColumnState>& states, const calendar::Period& period) {
    QStringList messages;
    for (const ColumnState& state : states) {
        if (state.futureRows == 0) continue;
        const statistics::JobSpec& job = *state.column->job;
        // The arg() calls fill the lowest numbers still open, so they must keep this order: the
        // row count, then job code and period together, then the tolerance.
        messages << QStringLiteral(
                        "FADMXX holds %1 figure rows of job %2 for %3 stamped later than the database server's "
                        "present time (with %4 minutes' tolerance); they are not shown. A clock that ran ahead "
                        "when they were stored, or rows stored by hand, put them there; a database "
                        "administrator can delete them")
                        .arg(state.futureRows)
                        .arg(QLatin1String(job.code), period.text(job.period))
                        .arg(statistics::kStampToleranceMinutes);
    }
    return messages;
}

}  // namespace report
