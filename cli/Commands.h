#pragma once

#include "cli/CommandLine.h"
#include "settings/DeploymentSettings.h"

#include <QDate>
#include <QString>
#include <QTextStream>

namespace cli {

// What a command works on: the installation's settings, read once from the usual places for the
// program (settings::readInstalledSettings()), and today's date, on which start-up runs.
struct Installation {
    settings::DeploymentSettings deployment;
    QDate today;
};

// What the command line does, each over a session of its own on a database thread of its own.
// Settings faults are found before any database work (status kUsageOrSettings); every failure,
// with the database's message, goes to the failure log, which writes it to standard error too.
// Each returns the exit status.

// The jobs of the job list in list order, as the run-all button runs them, for the period asked
// or the window's default one. Writes one line per job that stored its figures to `out` (job
// code, period, rows added). Then, as the request asks, mails the summary over the same session
// (see mailSummary()); a failed job's status comes before the mail's.
int runAll(const RunAllRequest& request, const Installation& installation, QTextStream& out);

// The summary as the report button fills it, written to the request's output as Excel (.xlsx) or
// CSV (.csv), as the window's export writes it, or as CSV to standard output for "-", under exactly
// the name's bytes. Writes one line to `out` when done; a period without figures writes no file.
int exportSummary(const SummaryRequest& request, const Installation& installation, QTextStream& out);

// The trend: the weeks or months of the request ending with its period's week or month, written
// as the summary is (the header row, a row per salesperson, the totals row). A range without any
// counted order writes no file.
int exportTrend(const TrendRequest& request, const Installation& installation, QTextStream& out);

// The summary of the request's period mailed as section [Mail] of the settings says (see
// report/SummaryMail.h): nothing to do for MailWhen::IfSet without [Mail], a settings error for
// Always. A period without figures sends nothing and says so (kJobFailed). The mail's failures
// give their own statuses (kMailUnreachable ...); the password is never written anywhere.
int mailSummary(const MailRequest& request, const Installation& installation, QTextStream& out);

// The template of the request's year's sales targets (report/TargetsTemplate.h), written as the
// summary's files are; one line to `out` when done.
int writeTargetsTemplate(const TargetsTemplateRequest& request, const Installation& installation, QTextStream& out);

// The targets of a filled template added to FADMXX (session::Session::importTargets()). A file that
// cannot be read, or any fault in its cells, is written to the failure log, one line per fault (the
// first 20 of them), stores nothing and gives kUsageOrSettings; a database failure kJobFailed. A dry
// run lists the rows it would add on `out`, one per line; an import says how many it added.
int importTargets(const ImportTargetsRequest& request, const Installation& installation, QTextStream& out);

}  // namespace cli
