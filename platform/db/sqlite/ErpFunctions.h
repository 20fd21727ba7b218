#pragma once

#include <optional>
#include <string_view>

struct sqlite3;

namespace platform {

// The calendar rules of the ERP server for a date text yyyymmdd.
struct ErpDate {
    int year;
    int month;
    int day;
};
std::optional<ErpDate> parseErpDate(std::string_view text);

// Registers on an embedded database the functions that its statements use in place of the
// server's: erp_year, erp_month, erp_week (of a date text yyyymmdd; like the server's datetime they
// refuse a text that is no date or a year before 1753), erp_is_date (1 for a text they take, 0
// for any other and Null), and the exact decimal
// arithmetic dec_add, dec_mul, dec_round and the aggregates dec_sum and dec_sums_by (exact sums per
// group of keys, without sorting the rows). Fails with the engine's message when a function cannot
// be registered.
void registerErpFunctions(sqlite3* db);

}  // namespace platform
