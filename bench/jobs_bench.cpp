// The nine statistics jobs on the embedded engine over demo orders, against the tightest correct
// statements for the same rows run by the sqlite3 shell: each reads only its period's days through
// the order index and adds nothing else per row but the run's stamp, which both sides write. The shell has no
// exact decimal functions, so it sums in exact integers (thousandths of a quantity; cents times millionths of
// a rate for an amount, rounded half away from zero to cents); both sides store the same figures.
//
//   jobs_bench [runs] [orders ...]   default 5 runs a side, 250000 and 1000000 orders, 200 salespeople
//   jobs_bench batch FOLDER          the program's batch on FOLDER/PROGRAM.db (run as a child)
//
// Each run works on a fresh copy of the generated company database; the sides alternate, each
// starting every other round. After every run both copies' FADMXX and FADMXY rows are compared
// row by row; the program exits with 1 when they differ or a side fails.
#include "bench/BenchSupport.h"
#include "db/Database.h"
#include "db/sqlite/Sqlite.h"
#include "demo/Generator.h"
#include "erp/Weeks.h"
#include "statistics/Jobs.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The year, month and week the batch works on: the demo's orders run from 1 January 2023 to
// 31 December 2024.
const QDate kToday(2024, 12, 31);
constexpr int kYear = 2024;
constexpr int kMonth = 6;
constexpr int kWeek = 25;

int runBatch(const QString& folder) {
    platform::Connection connection;
    connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=PROGRAM;Data Source=%1").arg(folder));
    platform::Query query;
    query.setConnection(&connection);
    const statistics::JobInputs inputs{QStringLiteral("DEMO"),
                                       calendar::Period::fromBoxes(QString::number(kYear), kWeek, kMonth)};
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    statistics::JobRunner runner(query);
    for (const auto& job : statistics::jobTable()) {
        const statistics::JobOutcome outcome = runner.run(job, inputs);
        if (!outcome.stored) {
            std::fprintf(stderr, "%s failed: %s\n", job.code, qPrintable(outcome.cause));
            ++failures;
        }
    }
    std::printf("%.6f\n", bench::elapsedMs(timer));
    return failures == 0 ? 0 : 1;
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// The shell's batch: per job its run record and its figure rows, in the program's order, each
// figure statement reading the period's days only.
QString shellScript() {
    QString script = QStringLiteral(".bail on\n.timer on\n");
    for (const auto& job : statistics::jobTable()) {
        const bool weekJob = job.period == statistics::PeriodKind::Week;
        const bool monthJob = job.period == statistics::PeriodKind::Month;
        const int period = weekJob ? kWeek : monthJob ? kMonth : calendar::rocYear(kYear);
        QDate first(kYear, 1, 1), last(kYear, 12, 31);
        if (weekJob) {
            const auto days = erp::weekDaysInYear(kYear, kWeek);
            first = days->first;
            last = days->last;
        } else if (monthJob) {
            first = QDate(kYear, kMonth, 1);
            last = QDate(kYear, kMonth, erp::daysInMonth(kYear, kMonth));
        }
        const QString record = QStringLiteral(
                                   "INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003) "
                                   "VALUES ('DEMO', '1', '%1', '%2', %3);\n")
                                   .arg(QLatin1String(job.code))
                                   .arg(kYear)
                                   .arg(period);
        const bool quantity = job.measure == statistics::Measure::Quantity;
        const QString total =
            quantity
                ? QStringLiteral("SUM(CAST(round(TC031 * 1000) AS INTEGER))")
                : QStringLiteral(
                      "SUM(CAST(round((TC029 + TC030) * 100) AS INTEGER) * CAST(round(TC009 * 1000000) AS "
                      "INTEGER))");
        const QString figure = quantity ? QStringLiteral("t / 1000.0")
                                        : QStringLiteral(
                                              "(CASE WHEN t < 0 THEN -((500000 - t) / 1000000) "
                                              "ELSE (t + 500000) / 1000000 END) / 100.0");
        const QString orders = job.orders == statistics::OrderSet::First ? QStringLiteral("('3221', '5221')")
                                                                         : QStringLiteral("('2221', '222U')");
        const QString figures =
            QStringLiteral(
                "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006) "
                "SELECT 'DEMO', '1', '%1', '%2', %3, %4, TC006, %9 FROM ("
                "SELECT TC006, %5 AS t FROM COPTC "
                "WHERE TC027 = 'Y' AND TC001 IN %6 AND TC003 >= '%7' AND TC003 <= '%8' GROUP BY TC006);\n")
                .arg(QLatin1String(job.code))
                .arg(kYear)
                .arg(period)
                .arg(figure, total, orders, dateText(first), dateText(last),
                     statistics::stampExpression(platform::Dialect::Sqlite));
        script += weekJob ? record + figures : figures + record;
    }
    return script;
}

// Every stored row of a company database, each as "cell|cell|...", figures to the 15 significant
// digits that a stored decimal keeps; a run's stamp by its form, since the two sides run at other
// times.
QStringList storedRows(const QString& path) {
    platform::sqlite::Connection db(path, SQLITE_OPEN_READONLY);
    QStringList rows;
    for (const char* sql :
         {"SELECT COMPANY, XX000, XX001, XX002, XX003, typeof(XX004), printf('%!.15g', XX004), XX005, "
          "length(XX006) || ':' || (XX006 NOT GLOB '*[^0-9]*') "
          "FROM FADMXX ORDER BY rowid",
          "SELECT COMPANY, XY000, XY001, XY002, XY003 FROM FADMXY ORDER BY rowid"}) {
        platform::sqlite::Statement stmt(db.handle(), sql);
        while (stmt.step()) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt.handle()); ++c)
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt.handle(), c)));
            rows << cells.join(u'|');
        }
    }
    return rows;
}

// Runs a program to its end; false when it fails to start or ends with another status than 0.
bool runProcess(const QString& program, const QStringList& args, const QString& input, QByteArray& output) {
    QProcess process;
    if (!input.isEmpty()) process.setStandardInputFile(input);
    process.start(program, args);
    if (!process.waitForFinished(-1)) return false;
    output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty()) std::fprintf(stderr, "%s: %s", qPrintable(program), errors.constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int compare(int orders, int runs, const QString& self) {
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    demo::GeneratorOptions options;
    options.folder = dir.path();
    options.orders = orders;
    options.salespeople = 200;
    options.today = kToday;
    options.targets = false;
    QElapsedTimer timer;
    timer.start();
    demo::generateDemo(options);
    std::printf("%d orders, 200 salespeople (generated in %.1f s)\n", orders, bench::elapsedMs(timer) / 1e3);

    const QString pristine = dir.filePath(QStringLiteral("DEMO.db"));
    const QString program = dir.filePath(QStringLiteral("PROGRAM.db"));
    const QString shell = dir.filePath(QStringLiteral("SHELL.db"));
    const QString script = dir.filePath(QStringLiteral("jobs.sql"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(shellScript().toUtf8());
    file.close();

    const QRegularExpression statementTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    bench::Samples programWork, programProcess, shellWork, shellProcess;
    int differences = 0;
    bool failed = false;
    auto runProgram = [&] {
        QFile::remove(program);
        QFile::copy(pristine, program);
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        failed |= !runProcess(self, {QStringLiteral("batch"), dir.path()}, {}, out);
        programProcess.add(bench::elapsedMs(clock));
        programWork.add(out.trimmed().toDouble());
    };
    auto runShell = [&] {
        QFile::remove(shell);
        QFile::copy(pristine, shell);
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        failed |= !runProcess(QStringLiteral("sqlite3"), {shell}, script, out);
        shellProcess.add(bench::elapsedMs(clock));
        double seconds = 0;
        for (auto it = statementTime.globalMatch(QString::fromUtf8(out)); it.hasNext();)
            seconds += it.next().captured(1).toDouble();
        shellWork.add(seconds * 1e3);
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            runProgram();
            runShell();
        } else {
            runShell();
            runProgram();
        }
        const QStringList a = storedRows(program), b = storedRows(shell);
        if (a != b) {
            ++differences;
            std::printf("  run %d: the stored rows differ (program %lld, shell %lld rows)\n", i + 1,
                        static_cast<long long>(a.size()), static_cast<long long>(b.size()));
            for (qsizetype r = 0, shown = 0; r < std::max(a.size(), b.size()) && shown < 5; ++r) {
                if (a.value(r) != b.value(r)) {
                    std::printf("    row %lld: program %s\n             shell   %s\n",
                                static_cast<long long>(r + 1), qPrintable(a.value(r)),
                                qPrintable(b.value(r)));
                    ++shown;
                }
            }
        } else if (i == 0) {
            std::printf("  stored rows: %lld (FADMXX and FADMXY), compared row by row after every run\n",
                        static_cast<long long>(a.size()));
        }
    }
    bench::printSamples("program, the nine jobs (in the process)", programWork);
    bench::printSamples("sqlite3 shell, its statements (.timer)", shellWork);
    bench::printSamples("program, whole process", programProcess);
    bench::printSamples("sqlite3 shell, whole process", shellProcess);
    bench::printRatio("ratio jobs / shell statements", programWork, shellWork);
    bench::printRatio("ratio process / process", programProcess, shellProcess);
    std::printf("  rows equal in every run: %s\n", differences == 0 && !failed ? "yes" : "NO");
    return differences == 0 && !failed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QStringLiteral("batch")) return runBatch(args[2]);
        const int runs =
            args.size() > 1 ? std::max(bench::kMinimumRuns, args[1].toInt()) : bench::kMinimumRuns;
        std::vector<int> sizes;
        for (qsizetype i = 2; i < args.size(); ++i) sizes.push_back(args[i].toInt());
        if (sizes.empty()) sizes = {250000, 1000000};
        bench::printLoad("at start");
        int result = 0;
        for (int orders : sizes) result |= compare(orders, runs, QCoreApplication::applicationFilePath());
        bench::printLoad("at end");
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jobs_bench: %s\n", e.what());
        return 2;
    }
}
