/*
 * Runs the demo generator from the command line and reports the outcome. parseCommandLine turns
 * the arguments into a Request, and generate passes it to installDemo when settings are wanted or
 * to prepareDemo otherwise, then describes what was kept or written. Results go to stdout and
 * errors to stderr. The exit code is 0 for success, 1 for a failed run and 2 for option values
 * that parseCommandLine rejects.
 */
#include "base/Exception.h"
#include "demo/Generator.h"
#include "demo/Install.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

void say(FILE* stream, const QString& text) {
    // The "%s" format keeps percent signs in paths and messages from being read as conversions.
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

std::optional<qint64> wholeNumber(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Both bounds are inclusive. Empty text, "12x" and numbers beyond 64 bits clear ok, so they
    // are rejected like values out of range.
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

// The command line: the generator's options, whether to install the settings too, and the program
// folder they are for. Nothing when the line is wrong; the reason has been printed.
struct Request {
    demo::GeneratorOptions options;
    demo::Renewal renewal = demo::Renewal::WhenStale;
    bool install = false;
    // The --install folder, or the running program's own folder without that option. The default
    // demo folder is derived from it.
    QString programFolder;
};

std::optional<Request> parseCommandLine(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the embedded demo databases of salesstats."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(
        QStringLiteral("folder"),
        QStringLiteral("Where the databases go (default: demo-data beside the program folder)."),
        QStringLiteral("DIR"));
    // The defaults given here and in the next two options replace those of GeneratorOptions,
    // because the parsed values are assigned unconditionally. Changing a default in the struct
    // alone has no effect on this program.
    const QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Number of orders."),
                                          QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption peopleOption(QStringLiteral("salespeople"),
                                          QStringLiteral("Number of salespeople."), QStringLiteral("N"),
                                          QStringLiteral("20"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the generated data."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dateOption(QStringLiteral("date"),
                                        QStringLiteral("Today's date (default: today)."),
                                        QStringLiteral("yyyy-mm-dd"));
    const QCommandLineOption installOption(
        QStringLiteral("install"),
        QStringLiteral("Also write BINDIR/salesstats.ini and the login file for the demo."),
        QStringLiteral("BINDIR"));
    const QCommandLineOption freshOption(
        QStringLiteral("fresh"),
        QStringLiteral("Regenerate the databases even when those in the folder still serve today."));
    parser.addOptions(
        {folderOption, ordersOption, peopleOption, seedOption, dateOption, installOption, freshOption});
    // process() ends the program itself for --help and for unknown options, so neither returns to
    // this function.
    parser.process(application);

    Request request;
    demo::GeneratorOptions& options = request.options;
    const auto orders = wholeNumber(parser.value(ordersOption), 0, 100'000'000);
    const auto people = wholeNumber(parser.value(peopleOption), 1, 9999);
    const auto seed = wholeNumber(parser.value(seedOption), 0, 0xFFFFFFFFll);
    if (!orders || !people || !seed) {
        say(stderr,
            QStringLiteral("--orders takes 0 to 100000000, --salespeople 1 to 9999, --seed 0 to 4294967295"));
        return std::nullopt;
    }
    // The ranges checked above make these casts exact: 100000000 fits an int and 4294967295 is the
    // largest quint32.
    options.orders = static_cast<int>(*orders);
    options.salespeople = static_cast<int>(*people);
    options.seed = static_cast<quint32>(*seed);
    // Without --date the current date set by GeneratorOptions stays. A day that does not exist,
    // such as 2023-02-30, gives an invalid QDate and is refused.
    if (parser.isSet(dateOption)) {
        options.today = QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"));
        if (!options.today.isValid()) {
            say(stderr,
                QStringLiteral("--date takes a date yyyy-mm-dd, not \"%1\"").arg(parser.value(dateOption)));
            return std::nullopt;
        }
    }
    request.renewal = parser.isSet(freshOption) ? demo::Renewal::Always : demo::Renewal::WhenStale;
    request.install = parser.isSet(installOption);
    request.programFolder = request.install ? QDir(parser.value(installOption)).absolutePath()
                                            : QCoreApplication::applicationDirPath();
    // programFolder must be set by now: with --install /opt/app/bin and no --folder, the databases
    // go to /opt/app/demo-data.
    options.folder = parser.isSet(folderOption) ? QDir(parser.value(folderOption)).absolutePath()
                                                : demo::defaultDemoFolder(request.programFolder);
    return request;
}

// Writes the databases, and the settings when asked; fails with platform::Exception.
int generate(const Request& request) {
    const demo::GeneratorOptions& options = request.options;
    QElapsedTimer timer;
    // The reported seconds cover the inspection of existing databases and the writing of settings
    // too.
    timer.start();
    demo::DemoOutcome outcome;
    if (request.install) {
        // Checked before installDemo, which writes its settings last and would otherwise generate
        // all the databases before failing on the missing folder.
        if (!QFileInfo(request.programFolder).isDir()) {
            say(stderr, QStringLiteral("The program folder %1 does not exist").arg(request.programFolder));
            return 1;
        }
        const demo::InstallResult result = demo::installDemo(request.programFolder, options, request.renewal);
        // Copies just the DemoOutcome part, so both branches share the reporting below.
        outcome = result;
        const QString settingsMessage = result.settingsWritten
                                            ? QStringLiteral("Wrote %1 and %2")
                                            : QStringLiteral("%1 and %2 already point at the demo");
        say(stdout, settingsMessage.arg(QDir::toNativeSeparators(result.settingsFile),
                                        QDir::toNativeSeparators(result.loginFile)));
    } else {
        outcome = demo::prepareDemo(options, request.renewal);
    }
    const QString folder = QDir::toNativeSeparators(options.folder);
    if (outcome.kept) {
        say(stdout, QStringLiteral("Kept the demo databases in %1: %2. --fresh regenerates them.")
                        .arg(folder, outcome.reason));
        return 0;
    }
    // Two decimals are shown: 1534 ms appears as 1.53.
    const QString counts = QStringLiteral("%1 orders, %2 salespeople, %3 s")
                               .arg(options.orders)
                               .arg(options.salespeople)
                               .arg(static_cast<double>(timer.elapsed()) / 1000.0, 0, 'f', 2);
    // All four texts are substituted in one pass, so a percent sequence in the folder name stays
    // as it is.
    say(stdout, QStringLiteral("%1 the demo databases in %2 (%3): %4")
                    .arg(outcome.regenerated ? QStringLiteral("Regenerated") : QStringLiteral("Generated"),
                         folder, counts, outcome.reason));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before parsing, which takes the arguments and the
    // program's folder from it.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats-demo"));
    const std::optional<Request> request = parseCommandLine(application);
    if (!request) return 2;
    try {
        return generate(*request);
    } catch (const platform::Exception& e) {
        say(stderr, e.message());
        return 1;
    }
}
