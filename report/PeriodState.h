#pragma once

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/SummaryColumns.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace report {

// What the database holds for one figure column of the chosen period.
struct ColumnState {
    const FigureColumn* column = nullptr;
    // A job's column: the job has run for the period (a run record, or figure rows). The target
    // column: target rows exist for the year.
    bool present = false;
    QString latestStamp;  // the greatest run stamp of the figure rows; empty where none has one
    // Figure rows stamped after the database server's present time (statistics::stampCeiling-
    // Expression): counted here, never shown.
    int futureRows = 0;
};

// The statement that reads the state of every figure column for a company and a period:
// one row with RUNSn, ROWSn, STAMPn and FUTUREn for each figure column n, fixed text for each
// engine. Parameters as the summary's.
QString periodStateStatement(platform::Dialect dialect);

// One pass over the rows of a figure column for the period, giving one row: their count (N), the
// latest stamp that has happened (STAMP) and the rows stamped after the server's present time
// (FUTURE). Parameters as the summary's.
QString figureRowPass(const FigureColumn& column, platform::Dialect dialect);

// What the passes over the columns' figure rows found, in column order, when a statement has
// read them as ROWSn, STAMPn and FUTUREn: taken from the query's current row.
struct FigureRowCounts {
    int rows = 0;
    QString stamp;
    int future = 0;
};
std::vector<FigureRowCounts> readFigureRowCounts(platform::Query& query);

// The statement that counts the run records of every figure column alone (RUNSn).
QString periodRunsStatement();

// What a page of the period reads: the figure rows (the summary, attainment), or the orders too
// (the trend).
enum class PeriodSource { Figures, FiguresAndOrders };
// A cheap read that tells whether the period's figures may have changed since they were read, in one
// row. On SQL Server: the run records of every job column (a job that stores figures adds one) and
// the target rows of the year, each counted through the index. On the embedded engine, whose
// tables only ever grow: the last row of the figure and the run tables (any row added anywhere
// changes it), each one step of an index. Either names every table and column the page reads,
// without reading a row of them, so that the database refuses it to a login that may not read the
// page: a page kept from another user's read is never shown to one who could not read it.
// Parameters as the summary's.
QString periodVersionStatement(platform::Dialect dialect, PeriodSource source);
// Runs it: the version as text, equal for equal states. Fails with the database's message.
QString readPeriodVersion(platform::Query& query, PeriodSource source, const QString& companyCode,
                          const calendar::Period& period);

// The state of every figure column, in column order. Fails with the database's message. With
// `figureRows`, read by another statement already (the summary's, on the embedded engine), only
// the run records are counted.
std::vector<ColumnState> readPeriodState(platform::Query& query, const QString& companyCode,
                                         const calendar::Period& period,
                                         const std::vector<FigureRowCounts>* figureRows = nullptr);

// Whether a job of the chosen week or month has run for the period (a run record or figure rows
// in one of their columns): the year's figures and the targets alone are no summary of a week.
bool weekOrMonthJobsRan(const std::vector<ColumnState>& states);

// The moment a run stamp stands for, in UTC; invalid when the text is no stamp.
QDateTime stampTime(const QString& stamp);
// The latest stamp of the figures of `column`; empty when none is known.
QString latestStamp(const std::vector<ColumnState>& states, const FigureColumn& column);

// The status line under the summary: the columns whose figures are there, with when they were
// computed (the latest stamp, in local time), the columns whose job has not run for the period
// ("尚未計算", not yet computed), and whether targets exist; and the columns that have rows stamped
// after the server's present time, which are not used.
QString periodStateText(const std::vector<ColumnState>& states);

// For the failure log, one message for each figure column with rows stamped after the server's
// present time, naming the job and the period.
QStringList futureRowMessages(const std::vector<ColumnState>& states, const calendar::Period& period);

}  // namespace report
