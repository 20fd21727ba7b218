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
int dayOfYear(const ErpDate& date);
// 1 = Sunday ... 7 = Saturday
int dayOfWeek(int year, int month, int day);
// The server's week number with weeks beginning on Sunday: week 1 holds 1 January.
int serverWeek(const ErpDate& date);

// Registers on an embedded database the functions that its statements use in place of the
// server's: erp_year, erp_month, erp_week (of a date text yyyymmdd; like the server's datetime they
// refuse a text that is no date or a year before 1753), and the exact decimal
// arithmetic dec_add, dec_mul, dec_round and the aggregate dec_sum.
void registerErpFunctions(sqlite3* db);

}  // namespace platform
