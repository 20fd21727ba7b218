/*
 * Turns the command line into one batch job and the process's exit status. A single pass parses
 * the arguments, answers help and version, refuses contradictory or out-of-range options, and only
 * then fills the option structs and calls into the batch namespace. Results and error messages
 * keep to separate streams, and a failure to write standard output is folded into the status at
 * the end. Two small helpers, usable without any application object, cover a start where no window
 * can open.
 */
#include "main/CommandLine.h"

#include "main/Batch.h"
#include "report/Trend.h"

#include <sys/stat.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <optional>

namespace commandline {
namespace {

constexpr const char* kUsage =
    "Usage: salesstats --run-all [--year Y] [--month M] [--week W] [--again]\n"
    "  or:  salesstats --summary --output FILE.xlsx|FILE.csv|- [--year Y] [--month M] [--week W]\n"
    "  or:  salesstats --trend [--measure quantity|amount|amount2] [--weeks N | --months N]\n"
    "                  [--year Y] [--month M] [--week W] --output FILE.xlsx|FILE.csv|-\n"
    "  or:  salesstats --help | --version\n"
    "  or:  salesstats\n";

// The default of 13 weeks is written out here and again in the text of --weeks, while the trend's
// own default is report::kDefaultTrendWeeks; a change of that constant needs both texts changed
// with it.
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
    "\n"
    "--trend --output FILE writes each salesperson's figures over the N weeks (13 unless given) or\n"
    "months ending with the period, counted from the orders as the jobs count them, the same period\n"
    "a year earlier and the change in per cent, with a totals row: quantity, amount (the default),\n"
    "or amount2, the amount of the second order types (2221, 222U).\n"
    "\n"
    "Exit status: 0 every job ran (or the summary or the trend was written), 1 a job, the database,\n"
    "the export or the output failed, 2 a usage or settings error (found before any database work).";

// A whole number within [low, high], or nothing.
std::optional<qint32> number(const QString& text, qint32 low, qint32 high) {
    // Both bounds are allowed: with 1 to 53, "53" gives 53, while "0", "54", "5x" and an empty
    // text give nothing. A number too large for an int fails in toInt and ends the same way.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

// The value of a long option as the system passed it, "--name value" or "--name=value"; the last
// one given, as the parser takes it.
std::optional<QByteArray> optionBytes(int argc, char** argv, const char* name) {
    // The parser hands out values already decoded to QString, and bytes that are not valid text do
    // not survive that; hence this second walk over the raw arguments.
    const QByteArray option = QByteArray("--") + name;
    std::optional<QByteArray> value;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // A bare "--" ends the options, so a later "--output" is a plain argument and not an
        // option.
        if (arg == "--") break;
        if (arg == option && i + 1 < argc) {
            // Stepping over the value keeps it from being examined as an option itself. The loop
            // does not stop at a match: "--output a.csv --output=b.csv" yields b.csv.
            value = QByteArray(argv[++i]);
        } else if (arg.startsWith(option + '=')) {
            // For "--output=b.csv" the option is 8 bytes long, so the value starts at byte 9, past
            // the equals sign.
            value = arg.mid(option.size() + 1);
        }
    }
    return value;
}

}  // namespace

bool hasDisplay() {
    // An unset variable and one set to nothing count alike. Only the presence of a value is
    // tested, not whether a display answers there.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Writes with plain stdio, so it can be called before any Qt application object exists.
int withoutDisplay() {
    std::fputs(
        "salesstats: the window needs a display, and none is set (DISPLAY, WAYLAND_DISPLAY).\n"
        "Without one, run the job list or write the summary from the command line:\n"
        "  salesstats --run-all [--year Y] [--month M] [--week W]\n"
        "  salesstats --summary --output FILE.xlsx|FILE.csv|- [--year Y] [--month M] [--week W]\n"
        "  salesstats --trend --output FILE.xlsx|FILE.csv|- [--weeks N | --months N]\n"
        "See salesstats --help.\n",
        stderr);
    return batch::kUsageOrSettings;
}

int run(int argc, char** argv) {
    // A reader that goes away (salesstats --run-all | head -1) ends the printing, never the batch.
    std::signal(SIGPIPE, SIG_IGN);
    // Must exist before the arguments and the program's folder are asked for below. It keeps
    // references to argc and argv, which therefore have to outlive it.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats"));
    // The build has to define SALESSTATS_VERSION as a string literal, because QStringLiteral is
    // applied to the macro directly.
    QCoreApplication::setApplicationVersion(QStringLiteral(SALESSTATS_VERSION));
    // Text sent here may stay in the stream's buffer until a flush; Qt::endl on either stream
    // flushes at once.
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the program's version."));
    const QCommandLineOption runAll(QStringLiteral("run-all"),
                                    QStringLiteral("Runs the job list without the window."));
    // The third argument names the value, and that is what makes the parser demand one; options
    // declared without it are plain switches.
    const QCommandLineOption year(QStringLiteral("year"),
                                  QStringLiteral("The year, 1 to 9999, in digits as it is written."),
                                  QStringLiteral("Y"));
    const QCommandLineOption month(QStringLiteral("month"), QStringLiteral("The month, 1 to 12."),
                                   QStringLiteral("M"));
    const QCommandLineOption week(QStringLiteral("week"), QStringLiteral("The week of the year, 1 to 53."),
                                  QStringLiteral("W"));
    const QCommandLineOption again(QStringLiteral("again"),
                                   QStringLiteral("Accepted for older schedules; every job runs each time."));
    const QCommandLineOption summary(QStringLiteral("summary"),
                                     QStringLiteral("Writes the sales summary to a file."));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("The summary's file: .xlsx or .csv; - for CSV on standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption trend(QStringLiteral("trend"),
                                   QStringLiteral("Writes the trend over weeks or months to a file."));
    const QCommandLineOption measure(QStringLiteral("measure"),
                                     QStringLiteral("The trend's figure: quantity, amount or amount2."),
                                     QStringLiteral("quantity|amount|amount2"));
    const QCommandLineOption weeks(
        QStringLiteral("weeks"),
        QStringLiteral("The trend's weeks, 1 to %1, ending with --week (13 by default).")
            .arg(report::kMaxTrendWeeks),
        QStringLiteral("N"));
    const QCommandLineOption months(
        QStringLiteral("months"),
        QStringLiteral("The trend's months, 1 to %1, ending with --month.").arg(report::kMaxTrendMonths),
        QStringLiteral("N"));
    parser.addOptions(
        {help, version, runAll, year, month, week, again, summary, output, trend, measure, weeks, months});

    // Every refusal goes through here, so each one gives the hint to --help and the same status,
    // and the caller can return its result directly.
    auto usage = [&](const QString& problem) {
        err << problem << Qt::endl << QStringLiteral("Try 'salesstats --help'.") << Qt::endl;
        return batch::kUsageOrSettings;
    };
    // parse() only reports a problem, whereas process() would print its own message and end the
    // process; this way the wording and the exit status stay with this function.
    if (!parser.parse(QCoreApplication::arguments())) return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().join(u' ')));
    // Help and version are answered before the combination checks, so "--help --summary" without
    // --output still shows the help. An unknown option or a stray word is refused earlier.
    if (parser.isSet(help)) {
        // The usage lines name the program as it is installed, whatever path started it; the man
        // page is made from this text, so the two cannot drift apart.
        QString text = parser.helpText();
        // Cuts the first line, the parser's own usage line, which kUsage replaces. If there were
        // no line break, indexOf would give -1 and the whole text would stay.
        text = text.mid(text.indexOf(u'\n') + 1);
        out << QString::fromUtf8(kUsage) << text;
        return batch::kAllRan;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("salesstats %1").arg(QCoreApplication::applicationVersion()) << Qt::endl;
        return batch::kAllRan;
    }
    // Counts the modes asked for: "--year 2024" alone gives 0, "--run-all --trend" gives 2, and
    // both are refused.
    const int modes = int{parser.isSet(runAll)} + int{parser.isSet(summary)} + int{parser.isSet(trend)};
    if (modes != 1)
        return usage(QStringLiteral("The options need --run-all, --summary or --trend, one of them."));
    if (parser.isSet(trend)) {
        // The trend needs its own branch, since the comparison below would refuse "--trend
        // --output x.csv" for lacking --summary. That comparison also refuses --output with
        // --run-all.
        if (!parser.isSet(output)) return usage(QStringLiteral("--trend and --output go together."));
    } else if (parser.isSet(summary) != parser.isSet(output)) {
        return usage(QStringLiteral("--summary and --output go together."));
    }
    if (!parser.isSet(runAll) && parser.isSet(again))
        return usage(QStringLiteral("--again goes with --run-all."));
    for (const QCommandLineOption* option : {&measure, &weeks, &months}) {
        if (!parser.isSet(trend) && parser.isSet(*option))
            return usage(QStringLiteral("--%1 goes with --trend.").arg(option->names().constFirst()));
    }
    if (parser.isSet(weeks) && parser.isSet(months))
        return usage(
            QStringLiteral("--weeks and --months do not go together: the trend runs over one or the other."));
    // Starts from the defaults of the struct (amount, over weeks), so the blocks below set only
    // what was given.
    batch::TrendOptions trendOptions;
    if (parser.isSet(measure)) {
        // The comparison is exact, so "Amount" is refused.
        const QString name = parser.value(measure);
        if (name == QStringLiteral("quantity")) {
            trendOptions.measure = report::TrendMeasure::Quantity;
        } else if (name == QStringLiteral("amount")) {
            trendOptions.measure = report::TrendMeasure::Amount;
        } else if (name == QStringLiteral("amount2")) {
            trendOptions.measure = report::TrendMeasure::SecondAmount;
        } else {
            return usage(
                QStringLiteral("--measure takes quantity, amount or amount2, not \"%1\".").arg(name));
        }
    }
    if (parser.isSet(weeks)) {
        const auto count = number(parser.value(weeks), 1, report::kMaxTrendWeeks);
        if (!count)
            return usage(QStringLiteral("--weeks takes a number from 1 to %1.").arg(report::kMaxTrendWeeks));
        trendOptions.count = *count;
    }
    if (parser.isSet(months)) {
        const auto count = number(parser.value(months), 1, report::kMaxTrendMonths);
        if (!count)
            return usage(
                QStringLiteral("--months takes a number from 1 to %1.").arg(report::kMaxTrendMonths));
        // The kind has to change together with the count, or "--months 12" would mean twelve
        // weeks. --weeks needs no such line, as weeks are the default.
        trendOptions.kind = calendar::PeriodKind::Month;
        trendOptions.count = *count;
    }

    batch::Options options;
    options.again = parser.isSet(again);
    if (parser.isSet(year)) {
        // Digits as a year is written: no sign, no leading zero, no blank, so that the year text
        // stored with the figures is the year itself.
        static const QRegularExpression plainYear(QStringLiteral("^[1-9][0-9]{0,3}$"));
        if (!plainYear.match(parser.value(year)).hasMatch())
            return usage(
                QStringLiteral("--year takes a year from 1 to 9999, written in digits without a sign "
                               "or leading zero, not \"%1\".")
                    .arg(parser.value(year)));
        // Kept as text, unlike month and week. An option that was not given leaves its field
        // empty, which tells the batch to choose the period itself.
        options.year = parser.value(year);
    }
    if (parser.isSet(month)) {
        options.month = number(parser.value(month), 1, 12);
        // An empty result here means a bad value, because the option is known to be set. Without
        // this return, "--month 13" would look like no month at all and run for the default one.
        if (!options.month) return usage(QStringLiteral("--month takes a month from 1 to 12."));
    }
    if (parser.isSet(week)) {
        // 53 is the limit for every year; whether the chosen year has such a week is not tested
        // here.
        options.week = number(parser.value(week), 1, 53);
        if (!options.week) return usage(QStringLiteral("--week takes a week from 1 to 53."));
    }
    int status = batch::kAllRan;
    if (parser.isSet(summary) || parser.isSet(trend)) {
        // The name as the system gave it: its bytes need not be text, and two different names
        // must never write the same file.
        const QByteArray target =
            optionBytes(argc, argv, "output").value_or(QFile::encodeName(parser.value(output)));
        // The summary is written whole into a regular file, or onto standard output; a FIFO, a
        // device or a folder in its place would be replaced or half written.
        struct stat st {};
        // A path that stat cannot find passes, since the export may create a new file. Links are
        // followed, so a link to a regular file passes and one to a folder does not.
        if (target != "-" && ::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return usage(
                QStringLiteral("--output %1 is no regular file (a folder, a FIFO or a device); name a "
                               "file, or - for standard output.")
                    .arg(QFile::decodeName(target)));
        // With "-" the CSV itself occupies standard output, so the closing message goes to
        // standard error and does not end up among the rows.
        QTextStream& report = target == "-" ? err : out;
        status = parser.isSet(trend)
                     ? batch::exportTrend(options, trendOptions, QCoreApplication::applicationDirPath(),
                                          &QDate::currentDate, target, report)
                     : batch::exportSummary(options, QCoreApplication::applicationDirPath(),
                                            &QDate::currentDate, target, report);
    } else {
        status = batch::runAll(options, QCoreApplication::applicationDirPath(), &QDate::currentDate, out);
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure too.
    out.flush();
    // The order matters: the stream's buffer has gone to stdout just above, and fflush now passes
    // it to the system, where a full disk may first show. ferror also catches a write that failed
    // earlier in the run.
    const bool written = out.status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        err << QStringLiteral("salesstats: standard output could not be written") << Qt::endl;
        // A status already set by the batch is kept, so a settings error still ends with 2; only a
        // success is turned into 1.
        if (status == batch::kAllRan) status = batch::kJobFailed;
    }
    return status;
}

}  // namespace commandline
