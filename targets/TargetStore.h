#pragma once

// Target rows in FADMXX (see YearTargets.h for what they hold): reading a year's targets as they
// count, and adding an import's rows. Statements are fixed text for each engine, every value a
// bound parameter; rows are only ever added.

#include "base/Decimal.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "statistics/Jobs.h"
#include "targets/YearTargets.h"

#include <QString>
#include <set>
#include <vector>

namespace targets {

// The jobs whose codes a measure's target rows carry: M101 and Y101 for quantities, M102 and Y102
// for amounts.
const statistics::JobSpec& monthJob(TargetMeasure measure);
const statistics::JobSpec& annualJob(TargetMeasure measure);

// The stamp that counts of a salesperson's targets of a measure for a year, as an expression: the
// greatest of the stamps (XX006, Null read as the empty text) of their target rows, the month rows
// (period 1 to 12) and the annual row (period :RocYear) alike, leaving out stamps after the
// database server's present time (statistics::stampCeilingExpression). The empty text when only
// rows the ERP made exist: those count only where no import has stamped any. `code` is the
// salesperson's code as an expression of the outer statement; parameters :Company, :YearText and
// :RocYear. The one home of the rule: the summary's annual target and readYearTargets() both use
// it.
QString latestTargetStamp(TargetMeasure measure, platform::Dialect dialect, const QString& code);

// The target rows that count for a company and year (:Company, :YearText, :RocYear): XX001, XX003,
// XX004, XX005 and STAMP (XX006, Null as the empty text), by code, job and period; of several rows
// for the same period and stamp, on the embedded engine the last stored of a stamped import first,
// the first stored of the ERP's rows first, as the summary picks them.
QString yearTargetsStatement(platform::Dialect dialect);
// Reads them: of several rows for the same salesperson, job and period, the first the statement
// gives. A row whose XX004 is no number is passed over. Fails with the database's message.
YearTargets readYearTargets(platform::Query& query, const QString& companyCode, int year);

// Every salesperson code the program knows, of CMSMV and of FADMXX: CODE.
QString knownSalespeopleStatement();
// Those codes, trimmed of characters of code 32 or below.
std::set<QString> readKnownSalespeople(platform::Query& query);

// The import's stamp: the database server's clock as the jobs stamp their runs (STAMP).
QString importStampStatement(platform::Dialect dialect);
// One target row: :Company, :Job, :YearText, :Period, :Target (a plain decimal text), :Salesperson
// and :Stamp. On the embedded engine a target its number column would keep rounded is refused.
QString targetRowStatement(platform::Dialect dialect);

// A row an import adds.
struct TargetRow {
    QString code;
    const statistics::JobSpec* job;
    qint32 period;  // the month, or the ROC year
    platform::Decimal value;
};
// The rows that store `targets`: per salesperson and measure, a row for every month given and
// one for the annual target, in code order, quantities first; none for a measure without any.
std::vector<TargetRow> targetRows(const YearTargets& targets);
// A row as the command line lists it: "S01 M101 2026 month 3: 120", "S01 Y101 2026 (ROC year 115): 1440".
QString targetRowText(const TargetRow& row, int year);

// What an import stored.
struct StoredTargets {
    QString stamp;
    qint64 rows = 0;
};
// Adds the rows of `targets` (targetRows()) in one transaction, all stamped with one stamp read
// from the server's clock first: all are stored or none. Fails with the database's message; on SQL
// Server, before anything is stored, when FADMXX's XX006 cannot hold a stamp (an unstamped import
// would count as the ERP's own rows).
StoredTargets storeYearTargets(platform::Query& query, const QString& companyCode, const YearTargets& targets);

}  // namespace targets
