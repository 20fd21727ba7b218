#include "OrderSummary.h"

#include "Text.h"

QString CurSalesCode;

namespace report {

const std::vector<FigureColumn>& figureColumns() {
    static const std::vector<FigureColumn> columns = [] {
        std::vector<FigureColumn> list;
        int column = 2;
        for (const statistics::JobSpec& job : statistics::jobTable()) {
            if (job.summaryHeader) list.push_back({column++, "1", &job, job.summaryHeader});
        }
        list.push_back({column, "3", &statistics::jobByCode("Y101"), "年目標值"});
        return list;
    }();
    return columns;
}

const QStringList& headerTexts() {
    static const QStringList texts = [] {
        QStringList list{QStringLiteral("業務代號"), QStringLiteral("業務名稱")};
        for (const FigureColumn& column : figureColumns()) list << QString::fromUtf8(column.header);
        return list;
    }();
    return texts;
}

QString salespersonListStatement() {
    return QStringLiteral(
        "SELECT XX005, MV002 FROM FADMXX LEFT JOIN CMSMV ON XX005 = MV001\n"
        "GROUP BY XX005, MV002");
}

QString figureLookupStatement(const FigureColumn& column) {
    return QStringLiteral(
               "SELECT XX004 FROM FADMXX\n"
               "WHERE COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2' AND XX002 = :YearText\n"
               "AND XX003 = :XX003 AND XX005 = :SalesCode")
        .arg(QLatin1String(column.recordKind), QLatin1String(column.job->code));
}

void OrderSummary::prepareSalespersonQuery() {
    queries_.salespeople.setSQL(salespersonListStatement());
}

void OrderSummary::openColumnLookup(size_t figure, const QString& companyCode,
                                    const calendar::PeriodBoxes& boxes, const QString& salesCode) {
    const FigureColumn& column = figureColumns()[figure];
    platform::TADOQuery& query = *queries_.lookups[figure];
    query.setSQL(figureLookupStatement(column));
    query.setPrepared(true);
    const qint32 period = calendar::periodValue(column.job->period, boxes);
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), calendar::yearText(boxes));
    query.setParameter(QStringLiteral("XX003"), period);
    query.setParameter(QStringLiteral("SalesCode"), salesCode);
    query.Open();
}

void OrderSummary::writeGridHeaders() {
    const QStringList& texts = headerTexts();
    for (int c = 0; c < texts.size(); ++c) grid_.setCell(c, 0, texts[c]);
}

FillResult OrderSummary::fill(const QString& companyCode, const calendar::PeriodBoxes& boxes) {
    grid_.clearRowsFrom(1);
    grid_.setGridRowCount(2);

    platform::TADOQuery& people = queries_.salespeople;
    if (people.Active()) {
        people.Close();
        people.setSQL(QString());
    }
    prepareSalespersonQuery();
    people.setPrepared(true);
    people.Open();
    people.First();
    if (people.RecordCount() == 0) return FillResult::NoData;
    int row = 1;
    for (; !people.Eof() && row <= kMaxSalespersonRows; ++row) {
        const QString code = people.fieldAsString(QStringLiteral("XX005"));
        grid_.setCell(0, row, code);
        grid_.setCell(1, row, people.fieldAsString(QStringLiteral("MV002")));
        CurSalesCode = platform::trimControl(code);
        for (size_t f = 0; f < figureColumns().size(); ++f) {
            openColumnLookup(f, companyCode, boxes, CurSalesCode);
            platform::TADOQuery& lookup = *queries_.lookups[f];
            if (lookup.RecordCount() > 0) {
                lookup.First();
                grid_.setCell(figureColumns()[f].column, row, lookup.fieldAsString(QStringLiteral("XX004")));
            }
            lookup.Close();
        }
        people.Next();
    }
    people.Close();
    grid_.setGridRowCount(row);
    return FillResult::Filled;
}

}  // namespace report
