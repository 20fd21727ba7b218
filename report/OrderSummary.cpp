#include "report/OrderSummary.h"

#include "base/Text.h"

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

// The parameter of a figure column's period: the week or month box, or the ROC year.
QString periodParameter(const FigureColumn& column) {
    return statistics::periodParameter(*column.job);
}

// Each figure is looked up by the listed code without its leading and trailing characters of
// code 32 or below, as the code is matched everywhere in the window. The server's LTRIM and RTRIM
// remove blanks only, the characters such a code holds in practice.
//
// A job's figures come from its latest run for the period: the rows whose stamp (XX006) is the
// greatest among that job's rows for the period, so a re-run replaces the figures of the one before
// without anything being updated or deleted. Rows without a stamp (stored by earlier versions, or
// where the column cannot hold one) count as the oldest. On the embedded engine, of two runs with
// the same stamp the later stored answers; among rows without a stamp, as among the target rows,
// the first in row order (the row the index on FADMXX gives first). On SQL Server any one of them
// does.
QString buildSummaryStatement(Dialect dialect) {
    const bool tsql = dialect == Dialect::TSql;
    QString blanks;
    for (int c = 1; c <= 32; ++c) blanks += (c > 1 ? QStringLiteral(", ") : QString()) + QString::number(c);
    const QString code = tsql ? QStringLiteral("LTRIM(RTRIM(p.XX005))")
                              : QStringLiteral("trim(p.XX005, char(%1))").arg(blanks);
    QString sql = QStringLiteral("SELECT XX005, MV002");
    for (const FigureColumn& column : figureColumns()) {
        const QString period =
            QStringLiteral(
                "COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2' AND XX002 = :YearText\n"
                " AND XX003 = :%3")
                .arg(QLatin1String(column.recordKind), QLatin1String(column.job->code),
                     periodParameter(column));
        const bool figures = !isTargetColumn(column);
        const QString latestRun = figures ? QStringLiteral(
                                                "\n AND COALESCE(XX006, '') = (SELECT COALESCE(MAX(XX006), "
                                                "'') FROM FADMXX\n  WHERE %1)")
                                                .arg(period)
                                          : QString();
        const QString first =
            tsql      ? QString()
            : figures ? QStringLiteral("\n ORDER BY CASE WHEN XX006 > '' THEN -rowid ELSE rowid END LIMIT 1")
                      : QStringLiteral("\n ORDER BY rowid LIMIT 1");
        sql += QStringLiteral(",\n(SELECT %1XX004 FROM FADMXX\n WHERE %2 AND XX005 = %3%4%5) AS %6")
                   .arg(tsql ? QStringLiteral("TOP 1 ") : QString(), period, code, latestRun, first,
                        figureResultColumn(column));
    }
    return sql + QStringLiteral("\nFROM (") + salespersonListStatement() + QStringLiteral(") AS p");
}

// The ROC year of the year text; nothing when the text is not a whole number.
std::optional<qint32> rocYearOf(const calendar::PeriodBoxes& boxes) {
    if (const auto year = platform::parseInt32(calendar::yearText(boxes))) return calendar::rocYear(*year);
    return std::nullopt;
}

}  // namespace

QString summaryStatement(Dialect dialect) {
    static const QString tsql = buildSummaryStatement(Dialect::TSql);
    static const QString sqlite = buildSummaryStatement(Dialect::Sqlite);
    return dialect == Dialect::TSql ? tsql : sqlite;
}

void OrderSummary::prepareSummaryQuery(const QString& companyCode, const calendar::PeriodBoxes& boxes) {
    platform::Query& query = salespeople_;
    query.setSql(summaryStatement(query.dialect()));
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), calendar::yearText(boxes));
    query.setParameter(QStringLiteral("Week"), calendar::periodValue(PeriodKind::Week, boxes));
    query.setParameter(QStringLiteral("Month"), calendar::periodValue(PeriodKind::Month, boxes));
    // A year text that is no whole number asks for no year figure; the fill then stops where the
    // first of them would show.
    if (const auto rocYear = rocYearOf(boxes)) {
        query.setParameter(QStringLiteral("RocYear"), *rocYear);
    } else {
        query.setParameterNull(QStringLiteral("RocYear"));
    }
}

void OrderSummary::writeGridHeaders() {
    const QStringList& texts = headerTexts();
    for (int c = 0; c < texts.size(); ++c) grid_.setCell(c, 0, texts[c]);
}

FillResult OrderSummary::fill(const QString& companyCode, const calendar::PeriodBoxes& boxes) {
    grid_.clearRowsFrom(1);
    grid_.setGridRowCount(2);

    platform::Query& people = salespeople_;
    if (people.isActive()) {
        people.close();
        people.setSql(QString());
    }
    prepareSummaryQuery(companyCode, boxes);
    // Both the list and the figures come in this one run: a failing statement leaves the grid
    // as emptied above.
    people.open();
    people.first();
    if (people.recordCount() == 0) return FillResult::NoData;
    const bool yearKnown = rocYearOf(boxes).has_value();
    int row = 1;
    for (; !people.atEnd() && row <= kMaxSalespersonRows; ++row) {
        const QString code = people.fieldAsString(QStringLiteral("XX005"));
        grid_.setCell(0, row, code);
        grid_.setCell(1, row, people.fieldAsString(QStringLiteral("MV002")));
        for (const FigureColumn& column : figureColumns()) {
            // Without a year the first year figure fails with the conversion's own message, the
            // row's week and month figures shown and the row count not yet set.
            if (!yearKnown && column.job->period == PeriodKind::Year)
                static_cast<void>(calendar::periodValue(column.job->period, boxes));
            const QString text = people.fieldAsString(figureResultColumn(column));
            if (!text.isEmpty()) grid_.setCell(column.column, row, text);
        }
        people.next();
    }
    people.close();
    grid_.setGridRowCount(row);
    return FillResult::Filled;
}

}  // namespace report
