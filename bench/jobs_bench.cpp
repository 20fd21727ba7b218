// The nine statistics jobs on the embedded engine over demo orders, against the same work written
// with SQLite's built-in functions (floating point, for timing alone) run by the sqlite3 shell on
// a copy of the same file.
//
//   jobs_bench [orders ...]        generates, runs both sides, prints time and peak memory
//   jobs_bench batch FOLDER        the program's batch alone (run as a child for its memory)
//
// The default sizes are 250000 and 1000000 orders, 200 salespeople.
#include "Database.h"
#include "Dialogs.h"
#include "Generator.h"
#include "Jobs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

extern char** environ;

namespace {

// The year, month and week the batch works on: the demo's orders run from 1 January 2023 to
// 31 December 2024.
const QDate kToday(2024, 12, 31);
constexpr const char* kYear = "2024";
constexpr int kMonth = 6;
constexpr int kWeek = 25;

// Prints this process's peak resident memory ("VmHWM: ... kB"). Read from /proc rather than taken
// from the exit status: a child's ru_maxrss also counts its parent's memory from before the exec.
void peakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) std::printf("%s\n", line.simplified().constData());
    }
}

int runBatch(const QString& folder) {
    platform::TADOConnection connection;
    connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=DEMO;Data Source=%1").arg(folder));
    platform::TADOQuery query;
    query.setConnection(&connection);
    const statistics::JobInputs inputs{QStringLiteral("DEMO"), {QString::fromLatin1(kYear), kWeek, kMonth}};
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (const auto& job : statistics::jobTable())
        failures += statistics::runJob(job, inputs, query).stored ? 0 : 1;
    std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    peakMemory();
    return failures == 0 ? 0 : 1;
}

// The shell's batch: the same two statements per job, in the same order, with built-in functions.
QString shellScript() {
    const QString date =
        QStringLiteral("(substr(TC003, 1, 4) || '-' || substr(TC003, 5, 2) || '-' || substr(TC003, 7, 2))");
    const QString year = QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(date);
    const QString month = QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(date);
    const QString week =
        QStringLiteral(
            "((CAST(strftime('%j', %1) AS INTEGER) + CAST(strftime('%w', substr(TC003, 1, 4) "
            "|| '-01-01') AS INTEGER) - 1) / 7 + 1)")
            .arg(date);
    QString script;
    for (const auto& job : statistics::jobTable()) {
        const bool weekJob = job.period == statistics::PeriodKind::Week;
        const bool monthJob = job.period == statistics::PeriodKind::Month;
        const int period = weekJob ? kWeek : monthJob ? kMonth : QString::fromLatin1(kYear).toInt() - 1911;
        const QString from =
            monthJob ? QStringLiteral("%1%2").arg(QLatin1String(kYear)).arg(kMonth, 2, 10, QLatin1Char('0'))
                     : QString::fromLatin1(kYear);
        const QString to = monthJob ? from + QStringLiteral("99") : from + QStringLiteral("9999");
        const QString record = QStringLiteral(
                                   "INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003) "
                                   "VALUES ('DEMO', '1', '%1', '%2', %3);\n")
                                   .arg(QLatin1String(job.code), QLatin1String(kYear))
                                   .arg(period);
        const QString measure = job.measure == statistics::Measure::Quantity
                                    ? QStringLiteral("SUM(TC031)")
                                    : QStringLiteral("ROUND(SUM((TC029 + TC030) * TC009), 2)");
        const QString orders = job.orders == statistics::OrderSet::First ? QStringLiteral("('3221', '5221')")
                                                                         : QStringLiteral("('2221', '222U')");
        QString periodTest;
        if (weekJob) periodTest = QStringLiteral(" AND %1 = %2").arg(week).arg(kWeek);
        if (monthJob) periodTest = QStringLiteral(" AND %1 = %2").arg(month).arg(kMonth);
        const QString figures =
            QStringLiteral(
                "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006) "
                "SELECT 'DEMO', '1', '%1', '%2', %3, %4, TC006, '' FROM COPTC "
                "WHERE TC027 = 'Y' AND TC001 IN %5 AND TC003 >= '%6' AND TC003 <= '%7' AND %8 = %2%9 "
                "GROUP BY TC006;\n")
                .arg(QLatin1String(job.code), QLatin1String(kYear))
                .arg(period)
                .arg(measure, orders, from, to, year, periodTest);
        script += weekJob ? record + figures : figures + record;
    }
    // The shell's own peak memory, read by a command it starts.
    return script + QStringLiteral(".shell grep VmHWM /proc/$PPID/status\n");
}

struct ChildRun {
    int status = -1;
    double seconds = 0;
    QByteArray output;

    // The figure after "VmHWM:", in KiB.
    long peakKiB() const {
        const qsizetype at = output.indexOf("VmHWM:");
        return at < 0 ? -1 : output.mid(at + 6).simplified().split(' ').value(0).toLong();
    }
};

// Runs a program with its standard input from a file (or none) and its output to a file; reports
// its wall time and its output.
ChildRun runChild(const QStringList& args, const QString& input, const QString& output) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray in = (input.isEmpty() ? QStringLiteral("/dev/null") : input).toLocal8Bit();
    const QByteArray out = output.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    QFile file(output);
    if (file.open(QIODevice::ReadOnly)) run.output = file.readAll().trimmed();
    return run;
}

// The figure rows of one side, as text, for a check that both sides did the same work.
QByteArray figureSummary(const QString& database, const QString& folder) {
    const QString out = QDir(folder).filePath(QStringLiteral("summary.txt"));
    const ChildRun run =
        runChild({QStringLiteral("sqlite3"), database,
                  QStringLiteral("SELECT XX001, COUNT(*), printf('%.2f', SUM(XX004)) FROM FADMXX "
                                 "WHERE XX000 = '1' GROUP BY XX001 ORDER BY XX001;")},
                 {}, out);
    return run.output;
}

int compare(int orders, const QString& self) {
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
    const double generated = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const QString program = QDir(dir.path()).filePath(QStringLiteral("DEMO.db"));
    const QString shellCopy = QDir(dir.path()).filePath(QStringLiteral("SHELL.db"));
    QFile::copy(program, shellCopy);
    const QString script = QDir(dir.path()).filePath(QStringLiteral("jobs.sql"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(shellScript().toUtf8());
    file.close();

    const QString log = QDir(dir.path()).filePath(QStringLiteral("out.txt"));
    const ChildRun ours = runChild({self, QStringLiteral("batch"), dir.path()}, {}, log);
    const ChildRun shell = runChild({QStringLiteral("sqlite3"), shellCopy}, script, log);
    const double batch = ours.output.split('\n').value(0).toDouble();
    std::printf("%8d orders (generated in %.1f s)\n", orders, generated);
    std::printf("  program batch  %7.3f s (process %7.3f s)  peak RSS %7ld KiB  %s\n", batch, ours.seconds,
                ours.peakKiB(), ours.status == 0 ? "ok" : "FAILED");
    std::printf("  sqlite3 shell  %7.3f s                      peak RSS %7ld KiB  %s\n", shell.seconds,
                shell.peakKiB(), shell.status == 0 ? "ok" : "FAILED");
    std::printf("  time ratio     %7.2f (batch / shell), %.2f (process / shell)\n", batch / shell.seconds,
                ours.seconds / shell.seconds);
    const QByteArray a = figureSummary(program, dir.path());
    const QByteArray b = figureSummary(shellCopy, dir.path());
    std::printf("  figure rows per job (count, amount total):\n%s\n  %s\n", a.constData(),
                a == b ? "the shell's rows agree" : "the shell's rows differ:");
    if (a != b) std::printf("%s\n", b.constData());
    return ours.status == 0 && shell.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QStringLiteral("batch")) return runBatch(args[2]);
        std::vector<int> sizes;
        for (qsizetype i = 1; i < args.size(); ++i) sizes.push_back(args[i].toInt());
        if (sizes.empty()) sizes = {250000, 1000000};
        int result = 0;
        for (int orders : sizes) result |= compare(orders, QCoreApplication::applicationFilePath());
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jobs_bench: %s\n", e.what());
        return 2;
    }
}
