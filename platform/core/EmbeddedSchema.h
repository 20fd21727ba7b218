#pragma once

namespace platform::embedded {

// The ERP tables as the embedded engine holds them: the demo writes them, the tests and benchmarks
// build their databases from them. Text columns compare with trailing blanks
// ignored (collation RTRIM), as the ERP server compares its padded text columns; number columns
// are exact decimals.
inline constexpr const char* kSystemSchema = R"sql(
CREATE TABLE IF NOT EXISTS FCMSDT (
  DT001 TEXT COLLATE RTRIM,
  DT002 INTEGER,
  DT003 TEXT COLLATE RTRIM,
  DT004 TEXT COLLATE RTRIM);
CREATE TABLE IF NOT EXISTS FCMSFL (
  FL000 TEXT COLLATE RTRIM,
  FL001 TEXT COLLATE RTRIM,
  FL002 TEXT COLLATE RTRIM,
  FL003 TEXT COLLATE RTRIM);
)sql";

inline constexpr const char* kCompanySchema = R"sql(
CREATE TABLE IF NOT EXISTS CMSMV (
  MV001 TEXT COLLATE RTRIM,
  MV002 TEXT COLLATE RTRIM);
CREATE TABLE IF NOT EXISTS COPTC (
  TC001 TEXT COLLATE RTRIM,
  TC002 TEXT COLLATE RTRIM,
  TC003 TEXT COLLATE RTRIM,
  TC006 TEXT COLLATE RTRIM,
  TC009 DECIMAL(12, 6),
  TC027 TEXT COLLATE RTRIM,
  TC029 DECIMAL(18, 2),
  TC030 DECIMAL(18, 2),
  TC031 DECIMAL(18, 3));
CREATE TABLE IF NOT EXISTS FADMXX (
  COMPANY TEXT COLLATE RTRIM,
  XX000 TEXT COLLATE RTRIM,
  XX001 TEXT COLLATE RTRIM,
  XX002 TEXT COLLATE RTRIM,
  XX003 INTEGER,
  XX004 DECIMAL(20, 6),
  XX005 TEXT COLLATE RTRIM,
  XX006 TEXT COLLATE RTRIM);
CREATE TABLE IF NOT EXISTS FADMXY (
  COMPANY TEXT COLLATE RTRIM,
  XY000 TEXT COLLATE RTRIM,
  XY001 TEXT COLLATE RTRIM,
  XY002 TEXT COLLATE RTRIM,
  XY003 INTEGER);
)sql";

// The indexes that make the report's lookups and the jobs' order scans fast.
inline constexpr const char* kCompanyIndexes = R"sql(
CREATE INDEX IF NOT EXISTS FADMXX_FIGURE ON FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX005);
CREATE INDEX IF NOT EXISTS COPTC_TYPE_DATE ON COPTC (TC001, TC003);
)sql";

}  // namespace platform::embedded
