#include "Exception.h"
#include "Generator.h"
#include "Install.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

void say(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

std::optional<qint64> wholeNumber(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the embedded demo databases of salesstats."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(
        QStringLiteral("folder"),
        QStringLiteral("Where the databases go (default: demo-data beside the "
                       "program folder)."),
        QStringLiteral("DIR"));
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
    parser.addOptions({folderOption, ordersOption, peopleOption, seedOption, dateOption, installOption});
    parser.process(application);

    demo::GeneratorOptions options;
    const auto orders = wholeNumber(parser.value(ordersOption), 0, 100'000'000);
    const auto people = wholeNumber(parser.value(peopleOption), 1, 9999);
    const auto seed = wholeNumber(parser.value(seedOption), 0, 0xFFFFFFFFll);
    if (!orders || !people || !seed) {
        say(stderr,
            QStringLiteral("--orders takes 0 to 100000000, --salespeople 1 to 9999, --seed 0 to 4294967295"));
        return 2;
    }
    options.orders = static_cast<int>(*orders);
    options.salespeople = static_cast<int>(*people);
    options.seed = static_cast<quint32>(*seed);
    if (parser.isSet(dateOption)) {
        options.today = QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"));
        if (!options.today.isValid()) {
            say(stderr,
                QStringLiteral("--date takes a date yyyy-mm-dd, not \"%1\"").arg(parser.value(dateOption)));
            return 2;
        }
    }
    const bool install = parser.isSet(installOption);
    const QString programFolder =
        install ? QDir(parser.value(installOption)).absolutePath() : QCoreApplication::applicationDirPath();
    options.folder = parser.isSet(folderOption) ? QDir(parser.value(folderOption)).absolutePath()
                                                : demo::defaultDemoFolder(programFolder);
    const QString where = QDir::toNativeSeparators(options.folder);
    try {
        QElapsedTimer timer;
        timer.start();
        bool regenerated = false;
        if (install) {
            if (!QFileInfo(programFolder).isDir()) {
                say(stderr, QStringLiteral("The program folder %1 does not exist").arg(programFolder));
                return 1;
            }
            const demo::InstallResult result = demo::installDemo(programFolder, options);
            regenerated = result.regenerated;
            say(stdout, QStringLiteral("Wrote %1 and %2")
                            .arg(QDir::toNativeSeparators(result.settingsFile),
                                 QDir::toNativeSeparators(result.loginFile)));
        } else {
            const QDir folder(options.folder);
            regenerated = QFileInfo::exists(folder.filePath(options.systemCatalog + QStringLiteral(".db"))) ||
                          QFileInfo::exists(folder.filePath(options.companyCatalog + QStringLiteral(".db")));
            demo::generateDemo(options);
        }
        say(stdout, QStringLiteral("%1 the demo databases in %2 (%3 orders, %4 salespeople, %5 s)")
                        .arg(regenerated ? QStringLiteral("Regenerated") : QStringLiteral("Generated"), where)
                        .arg(options.orders)
                        .arg(options.salespeople)
                        .arg(static_cast<double>(timer.elapsed()) / 1000.0, 0, 'f', 2));
    } catch (const platform::Exception& e) {
        say(stderr, e.message());
        return 1;
    }
    return 0;
}
