#pragma once

#include "calendar/Period.h"
#include "report/Trend.h"

#include <QDate>
#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

namespace batch {

// The period and options of a run from the command line; what is not given follows the window's
// start-up rules.
struct Options {
    std::optional<QString> year;  // the year text
    std::optional<qint32> month;
    std::optional<qint32> week;
    bool again = false;  // accepted from older schedules; every job runs each time
};

// Exit statuses.
inline constexpr int kAllRan = 0;
inline constexpr int kJobFailed = 1;  // a job, the database, or the export failed
inline constexpr int kUsageOrSettings = 2;

// The weekly batch without the window: runs the jobs of the job list in list order, as the
// run-all button does, for the period of `options`, reading the installation's settings from the
// usual places for the program in `programFolder`. Writes one line per job that stored its figures
// to `out` (job code, period, rows added); every failure, with the database's message, goes to the
// failure log, which writes it to standard error too. Returns the exit status.
int runAll(const Options& options, const QString& programFolder, const std::function<QDate()>& today,
           QTextStream& out);

// The summary grid's fill without the window, for the period of `options`, written to
// `outputPath` as Excel (.xlsx) or CSV (.csv), as the window's export writes it, or as CSV to
// standard output for "-". The path is the system's bytes, written under exactly those. Writes one line
// to `out` when done; failures, and a period without figures, go to the failure log. Returns the
// exit status.
int exportSummary(const Options& options, const QString& programFolder, const std::function<QDate()>& today,
                  const QByteArray& outputPath, QTextStream& out);

// What the trend counts and over how many weeks or months.
struct TrendOptions {
    report::TrendMeasure measure = report::TrendMeasure::Amount;
    calendar::PeriodKind kind = calendar::PeriodKind::Week;
    int count = report::kDefaultTrendWeeks;
};

// The trend without the window: the `trend.count` weeks or months ending with the period of
// `options` (its week, or its month), written as the summary is (Excel, CSV, or CSV on standard
// output for "-"): the header row, a row per salesperson, the totals row. A range without any
// counted order writes no file. Returns the exit status.
int exportTrend(const Options& options, const TrendOptions& trend, const QString& programFolder,
                const std::function<QDate()>& today, const QByteArray& outputPath, QTextStream& out);

}  // namespace batch
