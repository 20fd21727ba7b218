#pragma once

// The template a manager fills with a year's sales targets (salesstats --targets-template): the
// salespeople the summary lists, each with their targets as they count now, in the target file's
// layout (targets/TargetSheet.h), written by the table writer as XLSX or CSV.

#include "db/Database.h"
#include "report/SummaryExport.h"
#include "targets/YearTargets.h"

#include <QString>
#include <vector>

namespace report {

// A salesperson as the template lists one: the code trimmed of characters of code 32 or below,
// and a name from CMSMV (empty without one).
struct ListedSalesperson {
    QString code;
    QString name;
};
// The salespeople the summary lists (salespersonListStatement()), once per code, in code order; of
// several staff names the first in order.
std::vector<ListedSalesperson> readListedSalespeople(platform::Query& query);

// The template as a table: one row per salesperson, the year on every row, each target that counts
// now in its month's or the annual column (quantities with up to 3 places shown, amounts 2).
ExportTable targetsTemplate(const std::vector<ListedSalesperson>& salespeople, const targets::YearTargets& current);

}  // namespace report
