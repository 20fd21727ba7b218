#include "cli/CommandLine.h"

#include "base/Text.h"

#include "cli/Commands.h"
#include "session/RoleScript.h"

#include <sys/stat.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace cli {
namespace {

constexpr const char* kUsageLines =
    "Usage: salesstats --run-all [--mail | --mail-if-set] [--year Y] [--month M] [--week W] [--again]\n"
    "  or:  salesstats --mail [--year Y] [--month M] [--week W]\n"
    "  or:  salesstats --summary --output FILE.xlsx|FILE.csv|- [--plain-csv] [--year Y] [--month M] [--week W]\n"
    "  or:  salesstats --trend [--measure quantity|amount|amount2] [--weeks N | --months N]\n"
    "                  [--year Y] [--month M] [--week W] --output FILE.xlsx|FILE.csv|-\n"
    "  or:  salesstats --role-script --system-catalog NAME --company-catalog NAME --login NAME\n"
    "  or:  salesstats --targets-template --year Y --output FILE.xlsx|FILE.csv|-\n"
    "  or:  salesstats --import-targets FILE.xlsx|FILE.csv [--dry-run]\n"
    "  or:  salesstats --serve\n"
    "  or:  salesstats --help | --version\n"
    "  or:  salesstats\n";

constexpr const char* kDescription =
    "Sales statistics on the ERP's SQL Server. Without arguments the window opens.\n"
    "\n"
    "--run-all runs the statistics jobs of the job list, in list order, for the period given, or\n"
    "for the window's default one: this year and month and the week before this week in the\n"
    "company calendar. Every listed job runs each time: a run again refreshes the period's figures,\n"
    "and the summary shows the latest run (--again is still taken and changes nothing). One line\n"
    "per job goes to standard output; failures, with the database's message, to standard error\n"
    "and the failure log ($XDG_STATE_HOME/salesstats/salesstats.log).\n"
    "\n"
    "\n"
    "--summary --output FILE writes the sales summary of the period, as the window's report button\n"
    "fills it, to FILE: Excel for a name ending in .xlsx, CSV for .csv, CSV on standard output for -.\n"
    "Both begin with a title line naming the company and the period; --plain-csv leaves it out of a\n"
    "CSV, which then starts with the header row, a plain table for scripts.\n"
    "\n"
    "--trend --output FILE writes each salesperson's figures over the N weeks (13 unless given) or\n"
    "months ending with the period, counted from the orders as the jobs count them, the same period\n"
    "a year earlier and the change in per cent, with a totals row: quantity, amount (the default),\n"
    "or amount2, the amount of the second order types (2221, 222U).\n"
    "\n"
    "--mail sends the summary of the period as section [Mail] of the settings file says: a message\n"
    "with the team's totals, attainment to date and the pace, the largest changes against a year\n"
    "earlier and the ten furthest behind the pace with their shortfall, with the summary's Excel\n"
    "file attached (as --summary writes it), over SMTP with STARTTLS and a verified certificate.\n"
    "After --run-all it mails what the jobs stored; --mail-if-set mails only when [Mail] is set\n"
    "(the batch service uses it). A period without figures, or whose week and month jobs have not\n"
    "run, sends nothing and says so.\n"
    "\n"
    "--role-script writes to standard output the T-SQL script a database administrator runs once\n"
    "per login and company (sqlcmd -i FILE): it makes the role salesstats_user with the rights the\n"
    "program uses (SELECT on the columns it reads, INSERT on the figure and run tables) and makes\n"
    "the login a member. Every name is quoted as T-SQL quotes it.\n"
    "\n"
    "--targets-template writes the template of the year's sales targets: one row per salesperson the\n"
    "summary lists, with the year, the code and the name, then the twelve months and the annual\n"
    "target of the quantity (數量一月 ... 數量十二月, 數量年目標) and of the amount (金額一月 ...\n"
    "金額年目標), each filled with the target that counts now. Excel for .xlsx (one sheet, 銷售目標),\n"
    "the same table as CSV for .csv or - (UTF-8).\n"
    "\n"
    "--import-targets reads a filled template, Excel or CSV (UTF-8, with or without a byte-order\n"
    "mark), and adds its targets to FADMXX, all in one transaction under one stamp: the rows of the\n"
    "latest import count, earlier ones stay stored. Every cell is checked first (one year per file,\n"
    "a salesperson of CMSMV or FADMXX, numbers not negative with at most 3 places for a quantity and\n"
    "2 for an amount, months 1 to 12); a fault names its sheet, row and column, and nothing is stored.\n"
    "A measure given by months alone gets their sum as its annual target. --dry-run lists the rows\n"
    "the import would add and stores nothing.\n"
    "\n"
    "--serve serves the summary, the trend and attainment to browsers, each user signed in with their\n"
    "own SQL Server login, and runs the jobs for a user whose login may add their rows, as section\n"
    "[Web] of the settings says (Listen, Certificate, PrivateKey, SessionIdleMinutes, MaxSessions,\n"
    "MaxConnectionsPerAddress, MaxReadsWaiting), until it is stopped (SIGTERM, SIGINT). It prints the\n"
    "address it listens on; on the embedded engine (the demo) it listens on loopback and prints a\n"
    "one-time sign-in link instead.\n"
    "\n"
    "Exit status: 0 every job ran (or the summary or the trend was written, or the mail sent), 1 a job,\n"
    "the database, the export or the output failed, 2 a usage or settings error (found before any\n"
    "database work) or a target file that cannot be imported. The mail not sent: 3 the server could\n"
    "not be reached, 4 it refused STARTTLS or its certificate was refused, or it requires STARTTLS and\n"
    "StartTls=no turns it off, 5 it refused the login, 6 the sender, 7 a recipient. A failed job\n"
    "comes first: its status is given even when the mail failed too. 8: another batch of the company\n"
    "(from a window, a browser or another schedule) was still running after --run-all had waited\n"
    "half an hour for it; no job ran.";

// The options, their texts for --help, and the parser that knows them.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the program's version.")};
    QCommandLineOption runAll{QStringLiteral("run-all"),
                              QStringLiteral("Runs the job list without the window.")};
    QCommandLineOption year{QStringLiteral("year"),
                            QStringLiteral("The year, 1 to 9999, in digits as it is written."),
                            QStringLiteral("Y")};
    QCommandLineOption month{QStringLiteral("month"), QStringLiteral("The month, 1 to 12."),
                             QStringLiteral("M")};
    QCommandLineOption week{QStringLiteral("week"), QStringLiteral("The week of the year, 1 to 53."),
                            QStringLiteral("W")};
    QCommandLineOption again{QStringLiteral("again"),
                             QStringLiteral("Accepted for older schedules; every job runs each time.")};
    QCommandLineOption summary{QStringLiteral("summary"),
                               QStringLiteral("Writes the sales summary to a file.")};
    QCommandLineOption output{
        QStringLiteral("output"),
        QStringLiteral("The summary's file: .xlsx or .csv; - for CSV on standard output."),
        QStringLiteral("FILE")};
    QCommandLineOption plainCsv{QStringLiteral("plain-csv"),
                                QStringLiteral("The summary's CSV without its title line, from the header row on.")};
    QCommandLineOption trend{QStringLiteral("trend"),
                             QStringLiteral("Writes the trend over weeks or months to a file.")};
    QCommandLineOption measure{QStringLiteral("measure"),
                               QStringLiteral("The trend's figure: quantity, amount or amount2."),
                               QStringLiteral("quantity|amount|amount2")};
    QCommandLineOption weeks{QStringLiteral("weeks"),
                             QStringLiteral("The trend's weeks, 1 to %1, ending with --week (13 by default).")
                                 .arg(report::kMaxTrendWeeks),
                             QStringLiteral("N")};
    QCommandLineOption months{
        QStringLiteral("months"),
        QStringLiteral("The trend's months, 1 to %1, ending with --month.").arg(report::kMaxTrendMonths),
        QStringLiteral("N")};
    QCommandLineOption mail{QStringLiteral("mail"),
                            QStringLiteral("Mails the summary as section [Mail] of the settings says.")};
    QCommandLineOption mailIfSet{QStringLiteral("mail-if-set"),
                                 QStringLiteral("Mails the summary when the settings set [Mail].")};
    QCommandLineOption roleScript{QStringLiteral("role-script"),
                                  QStringLiteral("Writes the role script for a login to standard output.")};
    QCommandLineOption systemCatalog{QStringLiteral("system-catalog"),
                                     QStringLiteral("The role script's system database (SystemCatalog)."),
                                     QStringLiteral("NAME")};
    QCommandLineOption companyCatalog{QStringLiteral("company-catalog"),
                                      QStringLiteral("The role script's company database."), QStringLiteral("NAME")};
    QCommandLineOption serve{QStringLiteral("serve"),
                             QStringLiteral("Serves the figures to browsers as section [Web] of the settings says.")};
    QCommandLineOption targetsTemplate{QStringLiteral("targets-template"),
                                       QStringLiteral("Writes the template of a year's sales targets to a file.")};
    QCommandLineOption importTargets{QStringLiteral("import-targets"),
                                     QStringLiteral("Adds the sales targets of a filled template (.xlsx or .csv)."),
                                     QStringLiteral("FILE")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("With --import-targets: lists what would be stored, stores nothing.")};
    QCommandLineOption login{QStringLiteral("login"),
                             QStringLiteral("The role script's login: SqlUser, or a Windows login (ERP\\alice)."),
                             QStringLiteral("NAME")};
    QCommandLineParser parser;

    Options() {
        parser.setApplicationDescription(QString::fromUtf8(kDescription));
        parser.addOptions({help, version, runAll, year, month, week, again, summary, output, plainCsv, trend, measure,
                           weeks, months, mail, mailIfSet, roleScript, systemCatalog, companyCatalog, login,
                           targetsTemplate, importTargets, dryRun, serve});
    }
};

// A whole number in digits within [low, high], or nothing.
std::optional<qint32> number(const QString& text, qint32 low, qint32 high) {
    const std::optional<qint64> value = platform::parseDigits(text, low, high);
    if (!value) return std::nullopt;
    return static_cast<qint32>(*value);
}

// The value of a long option as the system passed it, "--name value" or "--name=value"; the last
// one given, as the parser takes it.
std::optional<QByteArray> optionBytes(const std::vector<QByteArray>& arguments, const char* name) {
    const QByteArray option = QByteArray("--") + name;
    std::optional<QByteArray> value;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const QByteArray& arg = arguments[i];
        if (arg == "--") break;
        if (arg == option && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (arg.startsWith(option + '=')) {
            value = arg.mid(option.size() + 1);
        }
    }
    return value;
}

// The period options, or why they cannot be taken.
std::variant<PeriodOptions, UsageError> periodOptions(const Options& o) {
    PeriodOptions period;
    const QCommandLineParser& parser = o.parser;
    if (parser.isSet(o.year)) {
        // Digits as a year is written: no sign, no leading zero, no blank, so that the year text
        // stored with the figures is the year itself.
        static const QRegularExpression plainYear(QStringLiteral("^[1-9][0-9]{0,3}$"));
        if (!plainYear.match(parser.value(o.year)).hasMatch())
            return UsageError{
                QStringLiteral("--year takes a year from 1 to 9999, written in digits without a sign "
                               "or leading zero, not \"%1\".")
                    .arg(parser.value(o.year))};
        period.year = parser.value(o.year);
    }
    if (parser.isSet(o.month)) {
        period.month = number(parser.value(o.month), 1, 12);
        if (!period.month) return UsageError{QStringLiteral("--month takes a month from 1 to 12.")};
    }
    if (parser.isSet(o.week)) {
        period.week = number(parser.value(o.week), 1, calendar::kLastWeek);
        if (!period.week)
            return UsageError{QStringLiteral("--week takes a week from 1 to %1.").arg(calendar::kLastWeek)};
    }
    return period;
}

// The trend's measure and range, into `trend`; a usage error, or nothing.
std::optional<UsageError> trendOptions(const Options& o, TrendRequest& trend) {
    const QCommandLineParser& parser = o.parser;
    if (parser.isSet(o.weeks) && parser.isSet(o.months))
        return UsageError{
            QStringLiteral("--weeks and --months do not go together: the trend runs over one or the other.")};
    if (parser.isSet(o.measure)) {
        const QString name = parser.value(o.measure);
        if (name == QStringLiteral("quantity")) {
            trend.measure = report::TrendMeasure::Quantity;
        } else if (name == QStringLiteral("amount")) {
            trend.measure = report::TrendMeasure::Amount;
        } else if (name == QStringLiteral("amount2")) {
            trend.measure = report::TrendMeasure::SecondAmount;
        } else {
            return UsageError{
                QStringLiteral("--measure takes quantity, amount or amount2, not \"%1\".").arg(name)};
        }
    }
    if (parser.isSet(o.weeks)) {
        const auto count = number(parser.value(o.weeks), 1, report::kMaxTrendWeeks);
        if (!count)
            return UsageError{
                QStringLiteral("--weeks takes a number from 1 to %1.").arg(report::kMaxTrendWeeks)};
        trend.count = *count;
    }
    if (parser.isSet(o.months)) {
        const auto count = number(parser.value(o.months), 1, report::kMaxTrendMonths);
        if (!count)
            return UsageError{
                QStringLiteral("--months takes a number from 1 to %1.").arg(report::kMaxTrendMonths)};
        trend.kind = calendar::PeriodKind::Month;
        trend.count = *count;
    }
    return std::nullopt;
}

}  // namespace

Request parseArguments(const std::vector<QByteArray>& arguments) {
    Options o;
    QStringList texts;
    // Each argument as it was given: QString::fromLocal8Bit() would drop a byte-order mark at its
    // start, and "--login <BOM>sa" would then name the login sa.
    for (const QByteArray& argument : arguments) {
        QStringDecoder decoder(QStringDecoder::System,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        texts << QString(decoder.decode(argument));
    }
    QCommandLineParser& parser = o.parser;
    if (!parser.parse(texts)) return UsageError{parser.errorText()};
    if (!parser.positionalArguments().isEmpty())
        return UsageError{
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().join(u' '))};
    if (parser.isSet(o.help)) return HelpRequest{};
    if (parser.isSet(o.version)) return VersionRequest{};

    if (parser.isSet(o.mail) && parser.isSet(o.mailIfSet))
        return UsageError{QStringLiteral("--mail and --mail-if-set do not go together.")};
    if (parser.isSet(o.serve)) {
        if (parser.optionNames().size() > 1 || !parser.positionalArguments().isEmpty())
            return UsageError{QStringLiteral("--serve goes alone: the site's settings are in section [Web] of the settings file.")};
        return ServeRequest{};
    }
    const MailWhen mail = parser.isSet(o.mail) ? MailWhen::Always
                          : parser.isSet(o.mailIfSet) ? MailWhen::IfSet
                                                      : MailWhen::Never;
    // --mail is a mode of its own, or goes with --run-all.
    const bool mailAlone = mail != MailWhen::Never && !parser.isSet(o.runAll);
    const int modes = int{parser.isSet(o.runAll)} + int{parser.isSet(o.summary)} + int{parser.isSet(o.trend)} +
                      int{parser.isSet(o.roleScript)} + int{mailAlone} + int{parser.isSet(o.targetsTemplate)} +
                      int{parser.isSet(o.importTargets)};
    if (modes != 1)
        return UsageError{QStringLiteral(
            "The options need --run-all, --summary, --trend, --mail, --role-script, --targets-template or "
            "--import-targets, one of them (--mail may follow --run-all).")};
    if (!parser.isSet(o.importTargets) && parser.isSet(o.dryRun))
        return UsageError{QStringLiteral("--dry-run goes with --import-targets.")};
    // The targets' modes take their own options and no other.
    for (const auto& [mode, allowed] :
         {std::pair{&o.importTargets, std::vector<const QCommandLineOption*>{&o.dryRun}},
          std::pair{&o.targetsTemplate, std::vector<const QCommandLineOption*>{&o.year, &o.output}}}) {
        if (!parser.isSet(*mode)) continue;
        const QString name = mode->names().constFirst();
        for (const QString& given : parser.optionNames()) {
            const bool fits = given == name || std::any_of(allowed.begin(), allowed.end(), [&](const QCommandLineOption* a) {
                                  return a->names().contains(given);
                              });
            if (!fits) return UsageError{QStringLiteral("--%1 does not go with --%2.").arg(given, name)};
        }
    }
    if (parser.isSet(o.importTargets)) {
        const QByteArray file =
            optionBytes(arguments, "import-targets").value_or(QFile::encodeName(parser.value(o.importTargets)));
        const QByteArray lower = file.toLower();
        if (!lower.endsWith(".xlsx") && !lower.endsWith(".csv"))
            return UsageError{QStringLiteral("--import-targets reads a .xlsx or a .csv file, not %1").arg(QFile::decodeName(file))};
        return ImportTargetsRequest{file, parser.isSet(o.dryRun)};
    }
    if (parser.isSet(o.targetsTemplate)) {
        if (!parser.isSet(o.year) || !parser.isSet(o.output))
            return UsageError{QStringLiteral("--targets-template needs --year and --output.")};
        auto period = periodOptions(o);
        if (auto* problem = std::get_if<UsageError>(&period)) return *problem;
        return TargetsTemplateRequest{*std::get<PeriodOptions>(period).year,
                                      optionBytes(arguments, "output").value_or(QFile::encodeName(parser.value(o.output)))};
    }
    const QCommandLineOption* roleOptions[] = {&o.systemCatalog, &o.companyCatalog, &o.login};
    if (parser.isSet(o.roleScript)) {
        for (const QCommandLineOption* option : {&o.year, &o.month, &o.week, &o.output, &o.again})
            if (parser.isSet(*option))
                return UsageError{QStringLiteral("--%1 does not go with --role-script.").arg(option->names().constLast())};
        RoleScriptRequest role;
        QString* names[] = {&role.names.systemCatalog, &role.names.companyCatalog, &role.names.loginName};
        for (size_t i = 0; i < std::size(roleOptions); ++i) {
            const QString option = QStringLiteral("--") + roleOptions[i]->names().constFirst();
            if (!parser.isSet(*roleOptions[i])) return UsageError{QStringLiteral("--role-script needs %1.").arg(option)};
            *names[i] = parser.value(*roleOptions[i]);
            if (const QString problem = session::roleNameProblem(*names[i], option); !problem.isEmpty())
                return UsageError{problem};
        }
        return role;
    }
    for (const QCommandLineOption* option : roleOptions) {
        if (parser.isSet(*option))
            return UsageError{QStringLiteral("--%1 goes with --role-script.").arg(option->names().constFirst())};
    }
    if (parser.isSet(o.trend)) {
        if (!parser.isSet(o.output)) return UsageError{QStringLiteral("--trend and --output go together.")};
    } else if (parser.isSet(o.summary) != parser.isSet(o.output)) {
        return UsageError{QStringLiteral("--summary and --output go together.")};
    }
    if (!parser.isSet(o.summary) && parser.isSet(o.plainCsv))
        return UsageError{QStringLiteral("--plain-csv goes with --summary.")};
    if (!parser.isSet(o.runAll) && parser.isSet(o.again))
        return UsageError{QStringLiteral("--again goes with --run-all.")};
    for (const QCommandLineOption* option : {&o.measure, &o.weeks, &o.months}) {
        if (!parser.isSet(o.trend) && parser.isSet(*option))
            return UsageError{QStringLiteral("--%1 goes with --trend.").arg(option->names().constFirst())};
    }
    TrendRequest trend;
    if (parser.isSet(o.trend)) {
        if (auto problem = trendOptions(o, trend)) return *problem;
    }
    auto period = periodOptions(o);
    if (auto* problem = std::get_if<UsageError>(&period)) return *problem;
    const PeriodOptions& chosen = std::get<PeriodOptions>(period);

    if (parser.isSet(o.runAll)) return RunAllRequest{chosen, mail};
    if (mailAlone) return MailRequest{chosen, mail};
    // The name as the system gave it: its bytes need not be text, and two different names must
    // never write the same file.
    const QByteArray output =
        optionBytes(arguments, "output").value_or(QFile::encodeName(parser.value(o.output)));
    if (parser.isSet(o.summary)) return SummaryRequest{chosen, output, parser.isSet(o.plainCsv)};
    trend.period = chosen;
    trend.output = output;
    return trend;
}

QString usageText() {
    return QString::fromUtf8(kUsageLines);
}

QString helpText() {
    Options o;
    // The usage lines name the program as it is installed, whatever path started it; the man page
    // is made from this text, so the two cannot drift apart.
    QString text = o.parser.helpText();
    return usageText() + text.mid(text.indexOf(u'\n') + 1);
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int withoutDisplay() {
    const QString text =
        QStringLiteral(
            "salesstats: the window needs a display, and none is set (DISPLAY, WAYLAND_DISPLAY).\n"
            "Without one, run the job list or write the summary or the trend from the command line:\n") +
        usageText() + QStringLiteral("See salesstats --help.\n");
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return kUsageOrSettings;
}

namespace {

// A file, or "-", that the output may go to: a FIFO, a device or a folder in its place would be
// replaced or half written. Why not, or nothing.
std::optional<QString> outputProblem(const QByteArray& output) {
    struct stat st {};
    if (output != "-" && ::stat(output.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral(
                   "--output %1 is no regular file (a folder, a FIFO or a device); name a file, or - for "
                   "standard output.")
            .arg(QFile::decodeName(output));
    return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
    // A reader that goes away (salesstats --run-all | head -1) ends the printing, never the batch.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SALESSTATS_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    std::vector<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    const Request request = parseArguments(arguments);
    const auto usage = [&](const QString& problem) {
        err << problem << Qt::endl << QStringLiteral("Try 'salesstats --help'.") << Qt::endl;
        return kUsageOrSettings;
    };
    // The settings, read once for the command that needs them.
    const auto installation = [] {
        return Installation{settings::readInstalledSettings(QCoreApplication::applicationDirPath()),
                            QDate::currentDate()};
    };
    int status = kAllRan;
    if (const auto* problem = std::get_if<UsageError>(&request)) return usage(problem->problem);
    if (std::holds_alternative<HelpRequest>(request)) {
        out << helpText();
        return kAllRan;
    }
    if (std::holds_alternative<VersionRequest>(request)) {
        out << QStringLiteral("salesstats %1").arg(QCoreApplication::applicationVersion()) << Qt::endl;
        return kAllRan;
    }
    if (const auto* runAll = std::get_if<RunAllRequest>(&request)) {
        status = cli::runAll(*runAll, installation(), out);
    } else if (const auto* mailOnly = std::get_if<MailRequest>(&request)) {
        status = mailSummary(*mailOnly, installation(), out);
    } else if (const auto* summary = std::get_if<SummaryRequest>(&request)) {
        if (auto problem = outputProblem(summary->output)) return usage(*problem);
        status = exportSummary(*summary, installation(), summary->output == "-" ? err : out);
    } else if (const auto* trend = std::get_if<TrendRequest>(&request)) {
        if (auto problem = outputProblem(trend->output)) return usage(*problem);
        status = exportTrend(*trend, installation(), trend->output == "-" ? err : out);
    } else if (const auto* targetsTemplate = std::get_if<TargetsTemplateRequest>(&request)) {
        if (auto problem = outputProblem(targetsTemplate->output)) return usage(*problem);
        status = writeTargetsTemplate(*targetsTemplate, installation(), targetsTemplate->output == "-" ? err : out);
    } else if (const auto* import = std::get_if<ImportTargetsRequest>(&request)) {
        status = cli::importTargets(*import, installation(), out);
    } else if (const auto* role = std::get_if<RoleScriptRequest>(&request)) {
        out << session::roleScript(role->names);
    } else if (std::holds_alternative<ServeRequest>(request)) {
        // main() hands --serve to the site's own program before this.
        return usage(QStringLiteral("--serve is served by the program salesstats-web, which is not installed here."));
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure too.
    out.flush();
    const bool written = out.status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        err << QStringLiteral("salesstats: standard output could not be written") << Qt::endl;
        if (status == kAllRan) status = kJobFailed;
    }
    return status;
}

}  // namespace cli
