#pragma once

#include "calendar/Period.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "erp/Weeks.h"

#include <QLatin1String>
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace statistics {

using calendar::PeriodKind;
enum class Measure { Quantity, Amount };
enum class OrderSet { First, Second };  // "3221"/"5221" or "2221"/"222U"

// What a row of FADMXX is (XX000): a figure a job stored, or an annual target, which the summary
// reads and nothing here writes. A run record in FADMXY carries the figures' kind (XY000).
enum class RecordKind { Figure, Target };
// The record kind as the tables hold it: "1" or "3".
QLatin1String recordKindCode(RecordKind kind);

// One statistics job: what it counts, how it stores it, and the summary column that shows it.
struct JobSpec {
    const char* code;
    PeriodKind period;
    Measure measure;
    OrderSet orders;
    const char* summaryHeader;  // the header of its summary grid column; nullptr for none
};

// The jobs in their fixed order: W101 W102 W103 M101 M102 M103 Y101 Y102 Y103.
inline constexpr JobSpec kJobTable[] = {
    {"W101", PeriodKind::Week, Measure::Quantity, OrderSet::First, "週數量"},
    {"W102", PeriodKind::Week, Measure::Amount, OrderSet::First, "週金額"},
    {"W103", PeriodKind::Week, Measure::Amount, OrderSet::Second, nullptr},
    {"M101", PeriodKind::Month, Measure::Quantity, OrderSet::First, "月數量"},
    {"M102", PeriodKind::Month, Measure::Amount, OrderSet::First, "月金額"},
    {"M103", PeriodKind::Month, Measure::Amount, OrderSet::Second, nullptr},
    {"Y101", PeriodKind::Year, Measure::Quantity, OrderSet::First, "年數量"},
    {"Y102", PeriodKind::Year, Measure::Amount, OrderSet::First, "年金額"},
    {"Y103", PeriodKind::Year, Measure::Amount, OrderSet::Second, nullptr},
};
inline std::span<const JobSpec> jobTable() {
    return kJobTable;
}

// The job whose code matches: same length, letters without regard to case, digits exact; nothing
// for a code that names no job. Nothing but the jobs is reachable here.
const JobSpec* findJob(const QString& code);
// The job of a code that is known to be one of the nine.
const JobSpec& jobByCode(const char* code);

// What the jobs count, for every reader of the same orders (the jobs, the trend, the orders behind
// a figure), so that all of them count alike.
//
// The order types of a set, as a list for IN: "('3221', '5221')".
QString orderTypeList(OrderSet orders);
// The year, month or week of an order's date (TC003) as the server numbers it: week 1 holds
// 1 January and every Sunday starts the next (DATEPART(week, ...) on the server's default first day
// of the week; erp_week on the embedded engine).
QString orderDatePart(PeriodKind part, platform::Dialect dialect);
// The orders a job counts whatever their date: confirmed (TC027 "Y") and of the set's types.
QString countedOrderCondition(OrderSet orders);
// The orders a job counts for its period, as a condition on COPTC: the counted orders whose date
// text lies in the period's days (:DateFrom to :DateTo, so that the order index reads those days
// only) and whose date is exactly of the period (:Week, :Month, or :Year for a year job).
QString countedOrdersOfPeriod(const JobSpec& job, platform::Dialect dialect);
QString periodTestParameter(const JobSpec& job);
// Binds the parameters of countedOrdersOfPeriod() for a calendar year and a period value (the
// week or month; ignored for a year job).
void bindCountedOrdersOfPeriod(platform::Query& query, const JobSpec& job, int year, qint32 period);

// The first and last day as date texts yyyymmdd; a range that holds no text for no days.
struct DateTexts {
    QString from;
    QString to;
};
DateTexts dateTexts(const std::optional<erp::DayRange>& days);

// The counted orders of either set whose date (TC003) is no date the server converts, which no
// job may leave out of its figures unseen: those of a year (their first four characters are
// :YearDigits, yearDigits()) and those whose date names no year (Null, or not four digits first),
// which could be of any. TC001, TC002 and TC003, in key order. Every job of the year whose set
// holds one fails, naming the first, and stores nothing.
QString undatedOrdersStatement(platform::Dialect dialect);
// A year as the first four characters of its date texts: 2026 gives "2026", 94 gives "0094".
QString yearDigits(int year);
// An order undatedOrdersStatement() found: its type, number and date as read.
struct UndatedOrder {
    QString type;
    QString number;
    platform::Variant date;
};
// The failure a job of `orders` fails with for the orders found: the first of its set named, and
// how many more there are; empty when none is of its set.
QString undatedOrdersProblem(const std::vector<UndatedOrder>& found, OrderSet orders);

// The amount of one order, exact: (TC029 + TC030) x TC009; Null when one of them is.
QString orderAmount(platform::Dialect dialect);
// A job's measure over groups of counted order rows: `rows` is the FROM clause (and its WHERE) of
// the rows, `keys` the columns they are grouped by. The statement selects `measure` from `source`
// and groups by the same keys. Quantity: the sum of TC031. Amount: the sum of
// (TC029 + TC030) x TC009, rounded to 2 places once, after summing, halves away from zero.
struct MeasuredRows {
    QString measure;
    QString source;
};
MeasuredRows measuredRows(Measure measure, platform::Dialect dialect, const QString& keys,
                          const QString& rows);

// The job that counts a measure of an order set over a kind of period.
const JobSpec& jobFor(PeriodKind period, Measure measure, OrderSet orders);

// The statements of a job, fixed text for each engine. Each figure row carries its run's stamp in
// XX006 (stampStatement()), the same for every row of the run; unstamped, XX006 is the empty text,
// for a table whose XX006 cannot hold a stamp.
QString figureRowStatement(const JobSpec& job, platform::Dialect dialect, bool stamped = true);
QString runRecordStatement(const JobSpec& job);
// On SQL Server a job is one request: the two statements above in the job's order, in one
// transaction that the server rolls back on any error (XACT_ABORT), the figure rows alone counted.
// With `fromYearOrders` the figure rows come from the batch's work table (yearOrdersStatements()).
QString jobBatchStatement(const JobSpec& job, bool stamped = true, bool fromYearOrders = false);
// Ends a transaction a failed job batch may have left open (an error the server does not roll
// back by itself, such as a missing table).
QString openTransactionRollbackStatement();
// The name of the period parameter: "Week", "Month" or "RocYear".
QString periodParameter(const JobSpec& job);

// What a job reads when it runs.
struct JobInputs {
    QString companyCode;
    calendar::Period period;
    // The batch the job runs in (JobBatch::sharedRead()): the jobs of one batch read a year's
    // counted orders once and each sums its period from them. 0 for a job that reads its own
    // period's orders.
    quint64 batch = 0;
};

// The year's counted orders, read once for a batch: a work table of the session (a temporary
// table) holding per salesperson, order set, week and month the exact sums of quantity and amount,
// so that each job of the batch sums its period from the work table instead of the orders. All the
// batch's jobs then see the orders as they were when the batch read them.
//
// The statements that make the work table, in their order: those without parameters run
// unprepared (Query::executeUnprepared), the last reads the orders between :DateFrom and :DateTo
// (the year's first and last day).
QStringList yearOrdersStatements(platform::Dialect dialect);
// A job's figure-row statement over the work table: the same rows figureRowStatement() stores
// for the same orders.
QString yearOrdersFigureRowStatement(const JobSpec& job, platform::Dialect dialect, bool stamped = true);

// Whether the session's login may add the rows a job adds (figure rows and run records), on SQL
// Server: one row, FIGURES and RECORDS, each 1 or 0 (HAS_PERMS_BY_NAME). The embedded engine has no
// logins: there anyone may. A face offers the jobs only to a login that may; the database still
// refuses a job to one that may not.
QString insertRightsStatement();

// How a run of a job ended.
struct JobOutcome {
    bool stored = false;    // both statements ran
    bool stopped = false;   // not stored because the user stopped it (Connection::interrupt)
    bool noAnswer = false;  // the database did not answer in time (platform::NoAnswer)
    QString cause;          // why not, in the database's or the conversion's own words
    qint64 figureRows = 0;  // the figure rows added, as the database counted them (-1 unknown)
};

// The failure box a job shows when it has not stored its rows.
inline constexpr const char* kFailureText = "資料發生錯誤,資料無法新增";
inline constexpr const char* kFailureCaption = "錯誤";

// A run's stamp: the database server's clock in UTC when the figure statement runs, as compact
// text that sorts as time does, yyyymmddhhmmssfff (milliseconds). The summary shows, of a
// period's runs of a job, the one with the greatest stamp; rows stored with the empty text (by
// earlier versions, or where the column is too narrow) count as the oldest.
inline constexpr int kStampLength = 17;
QString stampExpression(platform::Dialect dialect);
// The latest stamp a run can have had: the database server's clock in UTC, as a stamp, plus
// kStampTolerance for clocks a little apart. A row stamped later (a clock that ran ahead when it
// was stored, or a row stored by hand) never counts as a job's latest run: it would hide every
// run after it for good, since the program deletes nothing.
inline constexpr int kStampToleranceMinutes = 5;
QString stampCeilingExpression(platform::Dialect dialect);
// The statement that asks the width of FADMXX's XX006 in characters (-1 for no limit, Null for a
// column that holds no text), on SQL Server; the embedded engine's text columns hold any length.
QString stampWidthStatement();

// Runs jobs on one query's connection and remembers what it asked of that connection's FADMXX:
// whether XX006 can hold a stamp, asked before the first job, once.
class JobRunner {
  public:
    explicit JobRunner(platform::Query& query) : query_(query) {}

    // Runs one job's two statements, in the job's order, in one transaction: both are stored or
    // neither. On SQL Server the job is one request (jobBatchStatement), elsewhere a transaction on
    // the query's connection. Never fails itself: a failure ends the job, is told in the outcome and
    // written to the failure log with the job's code and period. A job stopped by an interrupt of
    // its connection rolls back the same way, and its outcome says it was stopped.
    JobOutcome run(const JobSpec& job, const JobInputs& inputs);

  private:
    bool stampFits();
    // Whether the work table holds the year's counted orders for the batch; reads them when it
    // holds another batch's or year's, or went with a session that has ended. A read that fails leaves each of the batch's jobs of that
    // year to read its own period, where the failure, if it concerns the job's orders, shows as
    // the job's own.
    bool readYearOrders(quint64 batch, int year);
    // The counted orders of the year whose date is no date (undatedOrdersStatement()), read once
    // for a batch and year, for a job alone each time.
    const std::vector<UndatedOrder>& undatedOrders(quint64 batch, int year);

    platform::Query& query_;
    std::optional<bool> stampFits_;
    struct YearOrders {
        quint64 batch;
        int year;
        quint64 session;  // Connection::sessionsOpened() when it was read
        bool read;
    };
    std::optional<YearOrders> yearOrders_;
    struct Undated {
        quint64 batch;
        int year;
        quint64 session;
        std::vector<UndatedOrder> orders;
    };
    std::optional<Undated> undated_;
};

}  // namespace statistics
