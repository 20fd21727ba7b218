#include "OrderSummary.h"

#include "Period.h"
#include "Text.h"

QString CurSalesCode;

namespace report {

const std::array<FigureColumn, 7>& figureColumns() {
    using P = FigureColumn::Period;
    static const std::array<FigureColumn, 7> columns{{
        {2, "1", "W101", P::Week},
        {3, "1", "W102", P::Week},
        {4, "1", "M101", P::Month},
        {5, "1", "M102", P::Month},
        {6, "1", "Y101", P::RocYear},
        {7, "1", "Y102", P::RocYear},
        {8, "3", "Y101", P::RocYear},
    }};
    return columns;
}

const std::array<const char*, 9>& headerTexts() {
    static const std::array<const char*, 9> texts{"業務代號", "業務名稱", "週數量", "週金額",  "月數量",
                                                  "月金額",   "年數量",   "年金額", "年目標值"};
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
        .arg(QLatin1String(column.recordKind), QLatin1String(column.jobCode));
}

void OrderSummary::prepareSalespersonQuery() {
    queries_.salespeople.setSQL(salespersonListStatement());
}

void OrderSummary::openColumnLookup(size_t figure, const QString& companyCode) {
    const FigureColumn& column = figureColumns()[figure];
    platform::TADOQuery& query = *queries_.lookups[figure];
    query.setSQL(figureLookupStatement(column));
    query.setPrepared(true);
    const QString yearText = platform::trimControl(view_.yearBoxText());
    qint32 period = 0;
    switch (column.period) {
        case FigureColumn::Period::Week:
            period = view_.weekValue();
            break;
        case FigureColumn::Period::Month:
            period = view_.monthValue();
            break;
        case FigureColumn::Period::RocYear:
            period = calendar::rocYear(platform::strToInt(yearText));
            break;
    }
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), yearText);
    query.setParameter(QStringLiteral("XX003"), period);
    query.setParameter(QStringLiteral("SalesCode"), CurSalesCode);
    query.Open();
}

void OrderSummary::writeGridHeaders() {
    if (!view_.firstPageActive()) return;
    const auto& texts = headerTexts();
    for (int c = 0; c < static_cast<int>(texts.size()); ++c)
        view_.grid.setCell(c, 0, QString::fromUtf8(texts[c]));
}

void OrderSummary::fill(const QString& companyCode) {
    platform::GridModel& grid = view_.grid;
    grid.clearRowsFrom(1);
    grid.setGridRowCount(2);

    platform::TADOQuery& people = queries_.salespeople;
    if (people.Active()) {
        people.Close();
        people.setSQL(QString());
    }
    prepareSalespersonQuery();
    people.setPrepared(true);
    people.Open();
    people.First();
    if (people.RecordCount() == 0) {
        dialogs_.warningIgnore(QString::fromUtf8(kNoDataText));
        return;
    }
    int row = 1;
    for (; !people.Eof() && row <= kMaxSalespersonRows; ++row) {
        const QString code = people.fieldAsString(QStringLiteral("XX005"));
        grid.setCell(0, row, code);
        grid.setCell(1, row, people.fieldAsString(QStringLiteral("MV002")));
        CurSalesCode = platform::trimControl(code);
        for (size_t f = 0; f < figureColumns().size(); ++f) {
            openColumnLookup(f, companyCode);
            platform::TADOQuery& lookup = *queries_.lookups[f];
            if (lookup.RecordCount() > 0) {
                lookup.First();
                grid.setCell(figureColumns()[f].column, row, lookup.fieldAsString(QStringLiteral("XX004")));
            }
            lookup.Close();
        }
        people.Next();
    }
    people.Close();
    grid.setGridRowCount(row);
    view_.maximize();
    writeGridHeaders();
}

}  // namespace report
