#pragma once

// The program's command line, for the weekly batch: started without arguments the program opens
// its window; with any argument it runs here, as a core application that never touches a display,
// and returns the process's exit status.

#include "calendar/Period.h"
#include "report/Trend.h"
#include "session/RoleScript.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace cli {

// Exit statuses.
inline constexpr int kAllRan = 0;
inline constexpr int kJobFailed = 1;  // a job, the database, the export or the output failed
// A usage or settings error, or a target file that cannot be imported (a fault in a cell, an
// unknown salesperson): the user's input is at fault, and nothing was stored.
inline constexpr int kUsageOrSettings = 2;
// The summary's mail was not sent (the figures stay stored): the server could not be reached or
// broke off, refused STARTTLS or its certificate was refused, refused the login, the sender, or a
// recipient.
inline constexpr int kMailUnreachable = 3;
inline constexpr int kMailInsecure = 4;
inline constexpr int kMailLoginRefused = 5;
inline constexpr int kMailSenderRefused = 6;
inline constexpr int kMailRecipientRefused = 7;
// Another batch of the company was still running after --run-all had waited for it; no job ran.
inline constexpr int kOtherBatchRunning = 8;

// Whether the summary of the period is mailed, as section [Mail] of the settings says: always
// (--mail: without [Mail] a settings error), or only when [Mail] is set (--mail-if-set, for the
// batch service).
enum class MailWhen { Never, Always, IfSet };

// The period asked for; what is not given follows the window's start-up rules.
struct PeriodOptions {
    std::optional<QString> year;  // the year text
    std::optional<qint32> month;
    std::optional<qint32> week;
};

// --run-all: the job list's jobs in list order. --again is taken from older schedules and
// changes nothing.
struct RunAllRequest {
    PeriodOptions period;
    MailWhen mail = MailWhen::Never;  // after the jobs, whatever they did
};
// --mail or --mail-if-set alone: the summary of the period, mailed.
struct MailRequest {
    PeriodOptions period;
    MailWhen mail = MailWhen::Always;
};
// --summary --output FILE.
struct SummaryRequest {
    PeriodOptions period;
    QByteArray output;  // the name as the system passed it, or "-" for standard output
    bool plainCsv = false;  // the CSV from its header row on, without the title line
};
// --trend --output FILE.
struct TrendRequest {
    PeriodOptions period;
    report::TrendMeasure measure = report::TrendMeasure::Amount;
    calendar::PeriodKind kind = calendar::PeriodKind::Week;
    int count = report::kDefaultTrendWeeks;
    QByteArray output;
};
// --role-script: the script that grants a login what the program uses.
struct RoleScriptRequest {
    session::RoleScriptNames names;
};
// --targets-template --year Y --output FILE: the template of a year's sales targets.
struct TargetsTemplateRequest {
    QString year;       // the year text, as --year takes it
    QByteArray output;  // the name as the system passed it, or "-" for CSV on standard output
};
// --import-targets FILE [--dry-run]: a year's sales targets from a filled template.
struct ImportTargetsRequest {
    QByteArray file;  // the name as the system passed it
    bool dryRun = false;
};
// --serve: the browser face, with the settings of section [Web]; carried out by its own program.
struct ServeRequest {};
struct HelpRequest {};
struct VersionRequest {};
// The arguments ask for nothing the program does: why.
struct UsageError {
    QString problem;
};
using Request = std::variant<RunAllRequest, SummaryRequest, TrendRequest, MailRequest, RoleScriptRequest,
                             TargetsTemplateRequest, ImportTargetsRequest, ServeRequest, HelpRequest, VersionRequest,
                             UsageError>;

// What the arguments ask for (the program's name first, as main() gets them); a pure function of
// them.
Request parseArguments(const std::vector<QByteArray>& arguments);

// The usage lines, the first of --help and of every usage error's hint.
QString usageText();
// --help: the usage lines, the description, the options.
QString helpText();

// Runs the arguments: the request parsed, then carried out over a session of the installation's
// settings, beside the program in `programFolder` or in the usual places. Writes what it did to
// standard output and every failure to the failure log (and so to standard error). The exit status.
int run(int argc, char** argv);

// Whether a window can open: a display is named, or Qt is told which platform to use.
bool hasDisplay();
// Says that the window needs a display and how to work without one; the exit status.
int withoutDisplay();

}  // namespace cli
