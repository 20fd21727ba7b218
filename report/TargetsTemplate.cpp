/*
 * Builds the table a manager fills with yearly targets, in two steps: the listed salespeople are
 * read from the database and reduced to one entry per code, then each is joined by that code with
 * the targets of the year. Someone without targets still gets a full row, with blank target cells.
 */
#include "report/TargetsTemplate.h"

#include "base/Text.h"
#include "report/SummaryRead.h"
#include "targets/TargetSheet.h"

#include <algorithm>
#include <map>

namespace report {

std::vector<ListedSalesperson> readListedSalespeople(platform::Query& query) {
    query.setSql(salespersonListStatement());
    query.open();
    // The map merges rows whose codes are equal once trimmed and yields them in code order.
    std::map<QString, QStringList> names;
    for (query.first(); !query.atEnd(); query.next()) {
        const QString code = platform::trimControl(query.fieldAsString(QStringLiteral("XX005")));
        if (code.isEmpty()) continue;
        // Creates the entry even when the name is empty, so a nameless code is listed too;
        // value(0) below then gives an empty name.
        QStringList& of = names[code];
        const QString name = query.fieldAsString(QStringLiteral("MV002"));
        if (!name.isEmpty()) of << name;
    }
    query.close();
    std::vector<ListedSalesperson> listed;
    for (auto& [code, of] : names) {
        of.sort();
        listed.push_back({code, of.value(0)});
    }
    return listed;
}

ExportTable targetsTemplate(const std::vector<ListedSalesperson>& salespeople, const targets::YearTargets& current) {
    using targets::TargetMeasure;
    ExportTable table;
    table.sheetName = QString::fromUtf8(targets::kSheetName);
    table.headers = targets::templateHeaders();
    table.csvStartsWithHeaders = true;
    // One entry per column: year, code and name, then 13 per measure (months and annual), 3 + 13 +
    // 13 = 29. The measures must come in the same order as in the row loop below.
    table.decimals = {-1, -1, -1};
    for (const TargetMeasure measure : {TargetMeasure::Quantity, TargetMeasure::Amount})
        table.decimals.insert(table.decimals.end(), 13, targets::measurePlaces(measure));
    const auto text = [](const std::optional<platform::Decimal>& value) {
        return value ? QString::fromStdString(value->toPlainString()) : QString();
    };
    for (const ListedSalesperson& salesperson : salespeople) {
        QStringList cells{QString::number(current.year), salesperson.code, salesperson.name};
        const auto found = current.salespeople.find(salesperson.code);
        for (const TargetMeasure measure : {TargetMeasure::Quantity, TargetMeasure::Amount}) {
            const targets::MeasureTargets none;
            const targets::MeasureTargets& m = found != current.salespeople.end() ? found->second.of(measure) : none;
            for (const auto& month : m.months) cells << text(month);
            cells << text(m.annual);
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace report
