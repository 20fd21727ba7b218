#include "main/CommandLine.h"

#include "main/Batch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>
#include <cstdio>

namespace commandline {
namespace {

constexpr const char* kDescription =
    "Sales statistics on the ERP's SQL Server. Without arguments the window opens.\n"
    "\n"
    "--run-all runs the statistics jobs of the job list, in list order, for the period given, or\n"
    "for the window's default one: this year and month and the week before this week in the\n"
    "company calendar. Every listed job runs each time: a run again refreshes the period's figures,\n"
    "and the summary shows the latest run (--again is still taken and changes nothing). One line\n"
    "per job goes to standard output; failures, with the\n"
    "database's message, to standard error and the failure log\n"
    "($XDG_STATE_HOME/salesstats/salesstats.log).\n"
    "\n"
    "\n"
    "--summary --output FILE writes the sales summary of the period, as the window's report button\n"
    "fills it, to FILE: Excel for a name ending in .xlsx, CSV for .csv.\n"
    "\n"
    "Exit status: 0 every job ran (or the summary was written), 1 a job, the database or the export\n"
    "failed, 2 a usage or settings error.";

// A whole number within [low, high], or nothing.
std::optional<qint32> number(const QString& text, qint32 low, qint32 high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

int run(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SALESSTATS_VERSION));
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
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("The year, 1 to 9999."),
                                  QStringLiteral("Y"));
    const QCommandLineOption month(QStringLiteral("month"), QStringLiteral("The month, 1 to 12."),
                                   QStringLiteral("M"));
    const QCommandLineOption week(QStringLiteral("week"), QStringLiteral("The week of the year, 1 to 53."),
                                  QStringLiteral("W"));
    const QCommandLineOption again(QStringLiteral("again"),
                                   QStringLiteral("Accepted for older schedules; every job runs each time."));
    const QCommandLineOption summary(QStringLiteral("summary"),
                                     QStringLiteral("Writes the sales summary to a file."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The summary's file: .xlsx or .csv."),
                                    QStringLiteral("FILE"));
    parser.addOptions({help, version, runAll, year, month, week, again, summary, output});

    auto usage = [&](const QString& problem) {
        err << problem << Qt::endl << QStringLiteral("Try 'salesstats --help'.") << Qt::endl;
        return batch::kUsageOrSettings;
    };
    if (!parser.parse(QCoreApplication::arguments())) return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().join(u' ')));
    if (parser.isSet(help)) {
        out << parser.helpText();
        return batch::kAllRan;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("salesstats %1").arg(QCoreApplication::applicationVersion()) << Qt::endl;
        return batch::kAllRan;
    }
    if (parser.isSet(runAll) == parser.isSet(summary))
        return usage(QStringLiteral("The options need --run-all or --summary, one of them."));
    if (parser.isSet(summary) != parser.isSet(output))
        return usage(QStringLiteral("--summary and --output go together."));
    if (parser.isSet(summary) && parser.isSet(again))
        return usage(QStringLiteral("--again goes with --run-all."));

    batch::Options options;
    options.again = parser.isSet(again);
    if (parser.isSet(year)) {
        if (!number(parser.value(year), 1, 9999))
            return usage(QStringLiteral("--year takes a year from 1 to 9999."));
        options.year = parser.value(year);
    }
    if (parser.isSet(month)) {
        options.month = number(parser.value(month), 1, 12);
        if (!options.month) return usage(QStringLiteral("--month takes a month from 1 to 12."));
    }
    if (parser.isSet(week)) {
        options.week = number(parser.value(week), 1, 53);
        if (!options.week) return usage(QStringLiteral("--week takes a week from 1 to 53."));
    }
    if (parser.isSet(summary))
        return batch::exportSummary(options, QCoreApplication::applicationDirPath(), &QDate::currentDate,
                                    parser.value(output), out);
    return batch::runAll(options, QCoreApplication::applicationDirPath(), &QDate::currentDate, out);
}

}  // namespace commandline
