#include "report/PeriodState.h"

#include "base/Text.h"
#include "statistics/Jobs.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace report {
namespace {

QString buildStatement(platform::Dialect dialect) {
    QStringList parts;
    for (const FigureColumn& column : figureColumns()) {
        const QString period = QStringLiteral(":") + statistics::periodParameter(*column.job);
        const QString figures =
            QStringLiteral(
                "FROM FADMXX WHERE COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2'"
                " AND XX002 = :YearText AND XX003 = %3")
                .arg(statistics::recordKindCode(column.kind), QLatin1String(column.job->code), period);
        const QString runs =
            isTargetColumn(column)
                ? QStringLiteral("0")
                : QStringLiteral(
                      "(SELECT COUNT(*) FROM FADMXY WHERE COMPANY = :Company AND XY000 = '%1'"
                      " AND XY001 = '%2' AND XY002 = :YearText AND XY003 = %3)")
                      .arg(statistics::recordKindCode(statistics::RecordKind::Figure),
                           QLatin1String(column.job->code), period);
        // Rows stamped after the server's present time are no run that has happened: they are
        // counted apart and give no stamp.
        const QString ceiling = statistics::stampCeilingExpression(dialect);
        const QString happened =
            isTargetColumn(column) ? QString() : QStringLiteral(" AND COALESCE(XX006, '') <= %1").arg(ceiling);
        const QString future = isTargetColumn(column)
                                   ? QStringLiteral("0")
                                   : QStringLiteral("(SELECT COUNT(*) %1 AND XX006 > %2)").arg(figures, ceiling);
        parts << QStringLiteral(
                     "%1 AS RUNS%2,\n(SELECT COUNT(*) %3) AS ROWS%2,\n"
                     "(SELECT MAX(XX006) %3%4) AS STAMP%2,\n%5 AS FUTURE%2")
                     .arg(runs)
                     .arg(column.column)
                     .arg(figures, happened, future);
    }
    return QStringLiteral("SELECT ") + parts.join(QStringLiteral(",\n"));
}

// A stamp as the user reads it: local time to the second; the stamp itself when it is no time.
QString shownStamp(const QString& stamp) {
    const QDateTime time = stampTime(stamp);
    if (!time.isValid()) return stamp;
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

QDateTime stampTime(const QString& stamp) {
    QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmsszzz"));
    if (time.isValid()) time.setTimeSpec(Qt::UTC);
    return time;
}

QString latestStamp(const std::vector<ColumnState>& states, const FigureColumn& column) {
    for (const ColumnState& state : states) {
        if (state.column == &column) return state.latestStamp;
    }
    return {};
}

QString periodStateStatement(platform::Dialect dialect) {
    static const QString tsql = buildStatement(platform::Dialect::TSql);
    static const QString sqlite = buildStatement(platform::Dialect::Sqlite);
    return dialect == platform::Dialect::TSql ? tsql : sqlite;
}

std::vector<ColumnState> readPeriodState(platform::Query& query, const QString& companyCode,
                                         const calendar::Period& period) {
    query.setSql(periodStateStatement(query.dialect()));
    bindPeriodParameters(query, companyCode, period);
    query.open();
    std::vector<ColumnState> states;
    for (const FigureColumn& column : figureColumns()) {
        ColumnState state;
        state.column = &column;
        const auto count = [&](const char* name) {
            return query.fieldValue(QLatin1String(name) + QString::number(column.column)).toInt();
        };
        state.futureRows = count("FUTURE");
        state.present = count("RUNS") > 0 || count("ROWS") > state.futureRows;
        state.latestStamp = platform::trimControl(
            query.fieldAsString(QStringLiteral("STAMP") + QString::number(column.column)));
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
            targets = header + (state.present ? QStringLiteral("：有") : QStringLiteral("：無"));
        } else if (!state.present) {
            missing << header;
        } else {
            const QString when = state.latestStamp.isEmpty() ? QString() : shownStamp(state.latestStamp);
            auto group = std::find_if(computed.begin(), computed.end(),
                                      [&](const auto& g) { return g.first == when; });
            if (group == computed.end()) group = computed.insert(computed.end(), {when, {}});
            group->second << header;
        }
    }
    if (!computed.empty()) {
        QStringList groups;
        for (const auto& [when, headers] : computed)
            groups << headers.join(u'、') + (when.isEmpty() ? QString() : QStringLiteral("（%1）").arg(when));
        parts << QStringLiteral("已計算：") + groups.join(u'；');
    }
    if (!missing.isEmpty()) parts << QStringLiteral("尚未計算 (not yet computed)：") + missing.join(u'、');
    if (!targets.isEmpty()) parts << targets;
    QStringList future;
    for (const ColumnState& state : states) {
        if (state.futureRows > 0)
            future << QStringLiteral("%1（作業 %2，%3 列）")
                          .arg(QString::fromUtf8(state.column->header), QLatin1String(state.column->job->code))
                          .arg(state.futureRows);
    }
    if (!future.isEmpty()) parts << QStringLiteral("時間晚於伺服器現在而未採用：") + future.join(u'、');
    return parts.join(QStringLiteral("　"));
}

QStringList futureRowMessages(const std::vector<ColumnState>& states, const calendar::Period& period) {
    QStringList messages;
    for (const ColumnState& state : states) {
        if (state.futureRows == 0) continue;
        const statistics::JobSpec& job = *state.column->job;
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
