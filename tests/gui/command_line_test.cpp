// The weekly batch from the command line, run as the real program in a process of its own, with no
// display, on embedded demo databases; and the same batch through the window, to compare.
#include "base/Decimal.h"
#include "calendar/Period.h"
#include "demo/Install.h"
#include "erp/Weeks.h"
#include "gui/SummaryActions.h"
#include "report/Trend.h"
#include "settings/DeploymentSettings.h"
#include "support/ExportedSummary.h"
#include "support/SmtpTestServer.h"
#include "support/TdsServer.h"
#include "support/TestCertificates.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    int status = -1;
    QStringList out;  // lines
    QString err;
};

// A program folder holding a copy of the program and the demo databases' settings, in a home of
// its own.
class Installation {
  public:
    explicit Installation(const QDate& today = QDate::currentDate()) {
        if (!root.isValid() || !QDir().mkpath(bin()) ||
            !QFile::copy(QStringLiteral(SALESSTATS_PROGRAM), program()))
            throw std::runtime_error("cannot copy the program");
        options.folder = QDir(root.path()).filePath(QStringLiteral("demo-data"));
        options.orders = 3000;
        options.salespeople = 8;
        options.today = today;
        demo::installDemo(bin(), options);
    }

    QString bin() const { return QDir(root.path()).filePath(QStringLiteral("bin")); }
    QString program() const { return QDir(bin()).filePath(QStringLiteral("salesstats")); }
    QString company() const { return QDir(options.folder).filePath(QStringLiteral("DEMO.db")); }

    // No display, the user's home and configuration being this folder's.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), root.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), QDir(root.path()).filePath(QStringLiteral("state")));
        return env;
    }

    // Starts the program in that environment.
    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.start(program(), arguments);
    }

    Result run(const QStringList& arguments) const {
        QProcess process;
        start(process, arguments);
        return finish(process);
    }

    static Result finish(QProcess& process) {
        Result r;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            r.err = QStringLiteral("<no end in time>");
            return r;
        }
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    std::vector<QString> rows(const char* sql) const {
        return TestDatabases::rows(company(), QString::fromUtf8(sql));
    }
    void sql(const char* statement) const { TestDatabases::exec(company(), QString::fromUtf8(statement)); }

    QTemporaryDir root;
    demo::GeneratorOptions options;
};

const QStringList kJobs{"W101", "W102", "W103", "M101", "M102", "M103", "Y101", "Y102", "Y103"};
const QStringList kPeriod{"--run-all", "--year", "2026", "--month", "3", "--week", "10"};

// The job code, the period and the number of rows of each printed line.
QStringList lineHeads(const QStringList& lines) {
    QStringList heads;
    static const QRegularExpression rows(QStringLiteral(": \\d+ rows added$"));
    for (QString line : lines) heads << line.replace(rows, QStringLiteral(": N rows added"));
    return heads;
}

// The batch from the command line stores what the run-all button stores: the same figure rows
// and run records, and each line gives the rows its job added.
TEST(CommandLine, RunAllStoresWhatTheWindowsBatchStores) {
    const QDate today(2026, 3, 18);
    Installation cli(today), window(today);

    const Result r = cli.run(kPeriod);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList expected;
    for (const QString& code : kJobs) {
        const QString period = code.startsWith(u'W')   ? QStringLiteral("2026 week 10")
                               : code.startsWith(u'M') ? QStringLiteral("2026 month 3")
                                                       : QStringLiteral("2026 (ROC year 115)");
        expected << code + u' ' + period + QStringLiteral(": N rows added");
    }
    EXPECT_EQ(lineHeads(r.out), expected);
    for (const QString& line : r.out) {
        const QString code = line.left(4);
        const QString count = line.section(QStringLiteral(": "), 1).section(u' ', 0, 0);
        EXPECT_EQ(cli.rows(QStringLiteral("SELECT COUNT(*) FROM FADMXX WHERE XX000 = '1' AND XX001 = '%1'")
                               .arg(code)
                               .toUtf8()
                               .constData()),
                  std::vector<QString>{count})
            << line.toStdString();
    }

    WindowOnDatabases w;
    w.start(today,
            settings::readDeploymentSettings(QDir(window.bin()).filePath(QStringLiteral("salesstats.ini"))));
    ASSERT_EQ(w.dialogs.shown, QStringList());
    w.controls->yearBox->setText(QStringLiteral("2026"));
    w.controls->monthBox->setText(QStringLiteral("3"));
    w.controls->weekBox->setText(QStringLiteral("10"));
    press(w.controls->runAllButton);
    // The same rows but for their runs' stamps, which tell the two runs apart.
    const char* figures =
        "SELECT COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, length(XX006) FROM FADMXX "
        "ORDER BY 1, 2, 3, 4, 5, 7, 6";
    const char* records = "SELECT COMPANY, XY000, XY001, XY002, XY003 FROM FADMXY ORDER BY 1, 2, 3, 4, 5";
    EXPECT_EQ(cli.rows(figures), window.rows(figures));
    EXPECT_EQ(cli.rows(records), window.rows(records));
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("9")});
}

// The job list as every face runs it: in list order, a code that names no job skipped, a refused
// job counted (exit status 1) and the next one run, each line naming a job that stored.
TEST(CommandLine, RunAllRunsTheJobListAsEveryFaceDoes) {
    const struct {
        const char* name;
        QStringList codes;
        const char* refused;
        int status;
        QStringList lines;
        std::vector<QString> records;
    } cases[] = {
        {"codes that name no job", {"W101", "X999", "m101", ""}, nullptr, 0,
         {"W101 2026 week 10: N rows added", "M101 2026 month 3: N rows added"}, {"W101", "M101"}},
        {"a refused job", {"W101", "M101", "Y101"}, "M101", 1,
         {"W101 2026 week 10: N rows added", "Y101 2026 (ROC year 115): N rows added"}, {"W101", "Y101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation cli(QDate(2026, 3, 18));
        const QString system = QDir(cli.options.folder).filePath(QStringLiteral("ERPSYS.db"));
        TestDatabases::exec(system, QStringLiteral("DELETE FROM FCMSFL"));
        for (const QString& code : c.codes)
            TestDatabases::exec(system, QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', ?, 'x')"),
                                {code});
        if (c.refused)
            TestDatabases::exec(cli.company(),
                                QStringLiteral("CREATE TRIGGER REFUSE BEFORE INSERT ON FADMXY WHEN NEW.XY001 = '%1' "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .arg(QLatin1String(c.refused)));
        const Result r = cli.run(kPeriod);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(lineHeads(r.out), c.lines);
        EXPECT_EQ(cli.rows("SELECT XY001 FROM FADMXY ORDER BY rowid"), c.records);
    }
}

// Without period options the batch takes the window's default period: this year and month, and
// the week before this week in the company calendar.
TEST(CommandLine, WithoutPeriodOptionsItTakesTheWindowsDefaultPeriod) {
    const QDate today = QDate::currentDate();
    Installation cli(today);
    const Result r = cli.run({QStringLiteral("--run-all")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const int week = std::clamp(erp::weekOfYear(today.year(), today.month(), today.day()) - 1, 1, 53);
    ASSERT_EQ(r.out.size(), 9);
    EXPECT_TRUE(r.out[0].startsWith(QStringLiteral("W101 %1 week %2: ").arg(today.year()).arg(week)))
        << r.out[0].toStdString();
    EXPECT_TRUE(
        r.out[3].startsWith(QStringLiteral("M101 %1 month %2: ").arg(today.year()).arg(today.month())))
        << r.out[3].toStdString();
}

// Every run stores every job: running a period again, with or without the old --again, refreshes
// it, and the summary shows the latest run, a late order included.
TEST(CommandLine, ARunAgainRefreshesThePeriodAndTheSummaryShowsIt) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    const QString csv = QDir(cli.root.path()).filePath(QStringLiteral("summary.csv"));
    const QStringList summary =
        QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), csv} + kPeriod.mid(1);
    // S001's week quantity (column 2) in the CSV the summary writes.
    const auto weekQuantity = [&] {
        const Result r = cli.run(summary);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile file(csv);
        if (!file.open(QIODevice::ReadOnly)) return QString();
        QStringList faults;
        for (const QStringList& row : parseCsv(QString::fromUtf8(file.readAll()), &faults)) {
            if (row.value(0) == QStringLiteral("S001")) return row.value(2);
        }
        return QString();
    };

    ASSERT_EQ(cli.run(kPeriod).status, 0);
    const QString first = weekQuantity();
    ASSERT_FALSE(first.isEmpty());

    // A late order of 1000 in week 10 (1 to 7 March 2026).
    cli.sql(
        "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
        "VALUES ('3221', 'LATE', '20260304', 'S001', 1, 'Y', 0, 0, 1000)");
    for (const QStringList& arguments : {kPeriod, kPeriod + QStringList{QStringLiteral("--again")}}) {
        const Result r = cli.run(arguments);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.filter(QStringLiteral("rows added")).size(), 9) << r.out.join(u'\n').toStdString();
    }
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("27")});
    const auto expected =
        platform::Decimal::parse(first.toStdString())->add(*platform::Decimal::parse("1000"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(weekQuantity(), QString::fromStdString(expected->toString()));
}

// A batch run while the clock stood a year ahead (libfaketime moves the clock of the program and
// of the embedded engine in it) hides no later run: after a late order and a run with the right
// clock the summary shows the new figure, and says on standard error and in the failure log that
// rows stamped later than the present are not used, naming the jobs.
TEST(CommandLine, ARunWithTheClockAheadHidesNoLaterRun) {
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    ASSERT_FALSE(faketime.isEmpty()) << "scripts/install-deps installs faketime";
    const QDate today(2026, 3, 18);
    Installation cli(today);
    QProcess ahead;
    QProcessEnvironment env = cli.environment();
    // Under AddressSanitizer its runtime is no longer the first library loaded.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    ahead.setProcessEnvironment(env);
    // The multi-threaded library, the clock a year on, the monotonic clock (timers) as it is.
    ahead.start(faketime, QStringList{QStringLiteral("-m"), QStringLiteral("--exclude-monotonic"),
                                      QStringLiteral("-f"), QStringLiteral("+365d"), cli.program()} +
                              kPeriod);
    const Result first = Installation::finish(ahead);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const std::vector<QString> stamps = cli.rows("SELECT MIN(XX006) FROM FADMXX WHERE XX000 = '1'");
    ASSERT_EQ(stamps.size(), 1u);
    ASSERT_GT(stamps[0], QDateTime::currentDateTimeUtc().addDays(300).toString(QStringLiteral("yyyyMMdd")))
        << "the clock was not moved";

    const QString csv = QDir(cli.root.path()).filePath(QStringLiteral("summary.csv"));
    const QStringList summary =
        QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), csv} + kPeriod.mid(1);
    const auto s001 = [&](Result* r) {
        *r = cli.run(summary);
        QFile file(csv);
        if (r->status != 0 || !file.open(QIODevice::ReadOnly)) return QStringList();
        QStringList faults;
        for (const QStringList& row : parseCsv(QString::fromUtf8(file.readAll()), &faults)) {
            if (row.value(0) == QStringLiteral("S001")) return row;
        }
        return QStringList();
    };
    // Every figure of that batch is stamped in the future: none shows.
    Result r;
    const QStringList before = s001(&r);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("of job W101 for 2026 week 10 stamped later"))) << r.err.toStdString();

    cli.sql(
        "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
        "VALUES ('3221', 'LATE', '20260304', 'S001', 1, 'Y', 0, 0, 1000)");
    const Result again = cli.run(kPeriod);
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    const QStringList after = s001(&r);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_GE(after.size(), 3);
    // The right clock's run counts; the first batch's figures are still told apart.
    const std::vector<QString> week = cli.rows(
        "SELECT XX004 FROM FADMXX WHERE XX001 = 'W101' AND XX005 = 'S001' ORDER BY XX006");
    ASSERT_EQ(week.size(), 2u);
    EXPECT_EQ(after[2], week[0]) << "the week quantity of the run with the right clock";
    EXPECT_NE(week[0], week[1]);
    EXPECT_TRUE(r.err.contains(QStringLiteral("of job W101 for 2026 week 10 stamped later"))) << r.err.toStdString();
    QFile log(QDir(cli.root.path()).filePath(QStringLiteral("state/salesstats/salesstats.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("of job Y101 for 2026 (ROC year 115)")));
    EXPECT_NE(before, after);
}

// The installation's settings name the test server through FreeTDS, with `extra` keys; its login
// is "sales" with the password kSqlPassword.
const QString kSqlPassword = QStringLiteral("Pw-for-the-protocol-log-17");
bool useSqlServer(const Installation& cli, TdsServer& server, const QString& extra = QString()) {
    server.setLogin(QStringLiteral("sales"), kSqlPassword, {});
    const QString path = QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini"));
    QFile::remove(path);
    QFile settings(path);
    if (!settings.open(QIODevice::WriteOnly)) return false;
    settings.write(QStringLiteral("[Deployment]\nEngine=SqlServer\nServerAddress=127.0.0.1,%1\n"
                                  "SystemCatalog=ERPSYS\nSqlUser=sales\nSqlPassword=%2\nOdbcDriver=FreeTDS\n"
                                  "Encrypt=no\nWindowsDirectory=%3\n%4")
                       .arg(server.port())
                       .arg(kSqlPassword, QDir(cli.options.folder).filePath(QStringLiteral("windows")), extra)
                       .toUtf8());
    return settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// FreeTDS's protocol log holds the password: with TDSDUMP set the program warns and FreeTDS writes
// nothing; with ProtocolLog in the settings the log is written there, readable by its owner only.
TEST(CommandLine, TheProtocolLogIsWrittenOnlyWhereTheSettingsSay) {
    Installation cli;
    TdsServer server;  // no reply: start-up fails after the login, the program ends
    const QString dump = QDir(cli.root.path()).filePath(QStringLiteral("tds.dump"));
    const QString named = QDir(cli.root.path()).filePath(QStringLiteral("protocol.log"));
    struct Case {
        const char* what;
        QString settings;
        const char* warning;
        QString logFile;  // where a log is written, or empty
    } cases[] = {
        {"TDSDUMP alone", QString(), "TDSDUMP is set", QString()},
        {"ProtocolLog", QStringLiteral("ProtocolLog=%1\n").arg(named), "writes its protocol log", named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dump);
        QFile::remove(named);
        ASSERT_TRUE(useSqlServer(cli, server, c.settings));
        QProcess batch;
        QProcessEnvironment env = cli.environment();
        env.insert(QStringLiteral("TDSDUMP"), dump);
        batch.setProcessEnvironment(env);
        batch.start(cli.program(), {QStringLiteral("--run-all")});
        const Result r = Installation::finish(batch);
        EXPECT_NE(r.status, 0);
        ASSERT_FALSE(server.requests(QStringLiteral("login")).empty()) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.warning))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(dump));
        if (c.logFile.isEmpty()) continue;
        QFile log(c.logFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_GT(log.size(), 0);
        EXPECT_EQ(log.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
    }
}

// Another user who may write the log's folder waits for the program to make its log and puts a
// link to a file of theirs in its place (the file itself moved aside): FreeTDS still writes into
// the file the program made and checked, never through the link.
TEST(CommandLine, TheProtocolLogCannotBeSwappedForALink) {
    Installation cli;
    TdsServer server;
    const QString folder = QDir(cli.root.path()).filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray named = QFile::encodeName(QDir(folder).filePath(QStringLiteral("protocol.log")));
    const QByteArray movedAside = QFile::encodeName(QDir(folder).filePath(QStringLiteral("moved.log")));
    const QByteArray theirs = QFile::encodeName(QDir(folder).filePath(QStringLiteral("theirs.log")));
    const QByteArray link = QFile::encodeName(QDir(folder).filePath(QStringLiteral("link")));
    ASSERT_TRUE(useSqlServer(cli, server, QStringLiteral("ProtocolLog=%1\n").arg(QFile::decodeName(named))));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const QByteArray& file : {named, movedAside, theirs, link}) ::unlink(file.constData());
        QFile target(QFile::decodeName(theirs));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.close();
        ASSERT_EQ(::symlink(theirs.constData(), link.constData()), 0);

        std::atomic<bool> stop{false};
        std::atomic<bool> swapped{false};
        std::thread other([&] {
            struct stat st {};
            while (!stop) {
                if (::lstat(named.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                    swapped = ::rename(named.constData(), movedAside.constData()) == 0 &&
                              ::rename(link.constData(), named.constData()) == 0;
                    return;
                }
            }
        });
        QProcess batch;
        batch.setProcessEnvironment(cli.environment());
        batch.start(cli.program(), {QStringLiteral("--run-all")});
        const Result r = Installation::finish(batch);
        stop = true;
        other.join();
        EXPECT_NE(r.status, 0);
        ASSERT_FALSE(server.requests(QStringLiteral("login")).empty()) << r.err.toStdString();
        ASSERT_TRUE(swapped);
        QFile log(QFile::decodeName(movedAside));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_GT(log.size(), 0) << "the log went elsewhere";
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.size(), 0) << "FreeTDS followed the link";
        EXPECT_FALSE(target.readAll().contains(kSqlPassword.toUtf8()));
        target.close();
    }
}

// FreeTDS's settings for the session never lie on disk: with SQL Server through FreeTDS the
// program names an anonymous file in memory, removes the folders earlier versions left in the
// temporary and runtime folders, and leaves nothing there whichever signal ends it mid-session.
// Meanwhile no core file can carry its password away.
TEST(CommandLine, NoFreeTdsSettingsLieOnDiskHoweverTheProgramEnds) {
    Installation cli;
    TdsServer server;
    // The statement as the driver gets it, "?" for its parameter.
    const QString currentWeek = QString::fromStdString(platform::parseParameters(calendar::currentWeekStatement()).text);
    server.setReply(currentWeek, TdsServer::Reply::silent());
    ASSERT_TRUE(useSqlServer(cli, server));
    const QString temporary = QDir(cli.root.path()).filePath(QStringLiteral("tmp"));
    const QString runtime = QDir(cli.root.path()).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(temporary) && QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const auto leftOvers = [&] {
        QStringList found;
        for (const QString& folder : {temporary, runtime}) {
            for (const QString& name : QDir(folder).entryList({QStringLiteral("salesstats-*")},
                                                            QDir::AllEntries | QDir::Hidden | QDir::System))
                found << QDir(folder).filePath(name);
        }
        return found;
    };
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // What an earlier version left after a kill.
        const QString earlier = QDir(temporary).filePath(QStringLiteral("salesstats-Ab12Cd"));
        ASSERT_TRUE(QDir().mkpath(earlier));
        QFile old(QDir(earlier).filePath(QStringLiteral("freetds.conf")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();

        server.clearRequests();
        QProcess batch;
        QProcessEnvironment env = cli.environment();
        env.insert(QStringLiteral("TMPDIR"), temporary);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        batch.setProcessEnvironment(env);
        batch.start(cli.program(), {QStringLiteral("--run-all")});
        ASSERT_TRUE(batch.waitForStarted());
        // Logged in and waiting for the calendar's answer: the section named Servername= was found,
        // so the settings are in use.
        QElapsedTimer waited;
        waited.start();
        while (server.requestsFor(currentWeek).empty() && waited.elapsed() < 30000)
            QThread::msleep(20);
        ASSERT_FALSE(server.requestsFor(currentWeek).empty())
            << batch.readAllStandardError().toStdString();
        EXPECT_EQ(leftOvers(), QStringList());
        // The password it holds can leave in no core file.
        QFile limits(QStringLiteral("/proc/%1/limits").arg(batch.processId()));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromLatin1(limits.readAll())
                        .contains(QRegularExpression(QStringLiteral("Max core file size +0 +0 "))));
        ::kill(static_cast<pid_t>(batch.processId()), signal);
        EXPECT_TRUE(batch.waitForFinished(30000));
        EXPECT_EQ(leftOvers(), QStringList());
    }
}

// Exit statuses: 1 when a job fails (the others still run, and the database's message goes to
// standard error), 2 for usage and settings errors.
TEST(CommandLine, ExitStatusesTellWhatWentWrong) {
    Installation cli;
    cli.sql(
        "CREATE TRIGGER REFUSE_M102 BEFORE INSERT ON FADMXY WHEN NEW.XY001 = 'M102' "
        "BEGIN SELECT RAISE(ABORT, 'run records of M102 are refused'); END");
    Result r = cli.run(kPeriod);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.size(), 8);
    EXPECT_TRUE(r.err.contains(QStringLiteral("run records of M102 are refused"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("M102"))) << r.err.toStdString();
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("8")});

    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case usage[] = {
        {{QStringLiteral("--run-all"), QStringLiteral("--bogus")}, "Unknown option 'bogus'"},
        {{QStringLiteral("--year"), QStringLiteral("2026")}, "need --run-all"},
        {{QStringLiteral("--run-all"), QStringLiteral("--week"), QStringLiteral("54")}, "--week takes"},
        {{QStringLiteral("--run-all"), QStringLiteral("--month"), QStringLiteral("three")}, "--month takes"},
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral("20O6")}, "--year takes"},
        {{QStringLiteral("--run-all"), QStringLiteral("extra")}, "Unexpected argument"},
        // A year as it is written, nothing else: the figures are filed under the text given.
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral("02026")}, "not \"02026\""},
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral("+2026")}, "not \"+2026\""},
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral("0")}, "not \"0\""},
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral("10000")}, "not \"10000\""},
        {{QStringLiteral("--run-all"), QStringLiteral("--year"), QStringLiteral(" 2026")}, "not \" 2026\""},
        {{QStringLiteral("--summary"), QStringLiteral("--output"), QStringLiteral("/tmp")},
         "no regular file"},
        {{QStringLiteral("--summary"), QStringLiteral("--output"), QStringLiteral("/dev/null")},
         "no regular file"},
    };
    for (const Case& c : usage) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        r = cli.run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }

    // A settings fault is a settings error before any database work, whatever the period options:
    // the example settings of the package, without a password.
    QFile::remove(QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini")));
    QFile settingsFile(QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini")));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write("[Deployment]\nEngine=SqlServer\nServerAddress=127.0.0.1,1\nSystemCatalog=ERPSYS\n");
    settingsFile.close();
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--run-all")},
          QStringList{QStringLiteral("--run-all"), QStringLiteral("--week"), QStringLiteral("3")},
          QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), QStringLiteral("x.csv")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        r = cli.run(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("SqlPassword"))) << r.err.toStdString();
    }

    // Settings: none anywhere.
    QFile::remove(QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini")));
    r = cli.run({QStringLiteral("--run-all")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No settings file was found"))) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QDir(cli.root.path()).filePath(QStringLiteral(".config/salesstats/salesstats.ini"))))
        << r.err.toStdString();
}

// Where the output goes: a FIFO is refused rather than replaced, "-" is CSV on standard output,
// output that cannot be written is a failure, and a reader that goes away ends only the printing.
TEST(CommandLine, OutputGoesWhereItCanBeWrittenWhole) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    ASSERT_EQ(cli.run(kPeriod).status, 0);
    const QStringList period = kPeriod.mid(1);

    const QString fifo = QDir(cli.root.path()).filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Result r = cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), fifo} + period);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no regular file"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    // "-": the CSV the file would hold, on standard output.
    const QString csv = QDir(cli.root.path()).filePath(QStringLiteral("summary.csv"));
    ASSERT_EQ(
        cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), csv} + period).status,
        0);
    QProcess toPipe;
    cli.start(
        toPipe,
        QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), QStringLiteral("-")} + period);
    ASSERT_TRUE(toPipe.waitForFinished(120000));
    EXPECT_EQ(toPipe.exitCode(), 0) << toPipe.readAllStandardError().toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(toPipe.readAllStandardOutput(), file.readAll());

    // A name that is no UTF-8 is written under its very bytes, not under a name of replacement
    // characters that another name could share.
    QProcess latin1;
    latin1.setProcessEnvironment(cli.environment());
    latin1.setWorkingDirectory(cli.root.path());
    latin1.start(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("\"$0\" --summary --output \"$(printf '\\351t\\351.csv')\" \"$@\""),
                    cli.program()} +
            period);
    ASSERT_TRUE(latin1.waitForFinished(120000));
    EXPECT_EQ(latin1.exitCode(), 0) << latin1.readAllStandardError().toStdString();
    const QByteArray folder = QFile::encodeName(cli.root.path());
    struct stat st {};
    EXPECT_EQ(::stat((folder + "/\xe9t\xe9.csv").constData(), &st), 0);
    EXPECT_NE(::stat((folder + "/\xef\xbf\xbdt\xef\xbf\xbd.csv").constData(), &st), 0);

    // A full disk behind standard output: the batch runs, and says it could not print.
    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    cli.start(full, kPeriod);
    ASSERT_TRUE(full.waitForFinished(120000));
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(full.readAllStandardError().contains("standard output could not be written"));
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("18")});

    // A reader that reads one line and goes: every job still runs.
    QProcess pipeline;
    pipeline.setProcessEnvironment(cli.environment());
    pipeline.start(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" | head -1"), cli.program()} +
            kPeriod);
    ASSERT_TRUE(pipeline.waitForFinished(120000));
    EXPECT_EQ(pipeline.readAllStandardOutput().count('\n'), 1);
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("27")});
}

// Without a display and without options the program says how to work without one.
// Names as the ERP may hold them, with characters that act rather than show: what the command line
// prints of them on standard output, the summary's and the trend's CSV, shows each as its mark;
// none reaches the terminal. An ordinary name prints as it is.
TEST(CommandLine, StandardOutputShowsHiddenCharactersInNamesAsMarks) {
    Installation cli(QDate(2026, 3, 18));
    ASSERT_EQ(cli.run(kPeriod).status, 0);
    const struct {
        const char* code;
        QString name;
        QByteArray hidden;  // the character's bytes, which must not come out
        QString shown;
    } cases[] = {
        {"S001", QStringLiteral("\x1b]0;pwned\x07\x1b[2J王"), QByteArray("\x1b"), QStringLiteral("\\u{001B}]0;pwned\\u{0007}\\u{001B}[2J王")},
        {"S002", QStringView(u"A\0BC", 4).toString(), QByteArray(1, '\0'), QStringLiteral("A\\u{0000}BC")},
        {"S003", QStringLiteral("王\r明"), QByteArray("\r明"), QStringLiteral("王\\u{000D}明")},
        {"S004", QStringLiteral("王\a明"), QByteArray("\a"), QStringLiteral("王\\u{0007}明")},
        {"S005", QStringView(u"admin\u202Egnp.exe").toString(), QByteArray("\xE2\x80\xAE"), QStringLiteral("admin\\u{202E}gnp.exe")},
        {"S006", QStringView(u"王\u200B明").toString(), QByteArray("\xE2\x80\x8B"), QStringLiteral("王\\u{200B}明")},
        {"S007", QStringView(u"歐陽 明　Zoë").toString(), QByteArray(), QStringView(u"歐陽 明　Zoë").toString()},
    };
    for (const auto& c : cases)
        TestDatabases::exec(cli.company(), QStringLiteral("UPDATE CMSMV SET MV002 = ? WHERE MV001 = ?"),
                            {c.name, QString::fromLatin1(c.code)});
    const QStringList period = kPeriod.mid(1);
    for (const char* mode : {"--summary", "--trend"}) {
        SCOPED_TRACE(mode);
        QProcess process;
        cli.start(process, QStringList{QString::fromLatin1(mode), QStringLiteral("--output"), QStringLiteral("-")} + period);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QByteArray out = process.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.code);
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.code) + u',' + c.shown + u',')) << out.toStdString();
            if (!c.hidden.isEmpty()) {
                EXPECT_FALSE(out.contains(c.hidden));
            }
        }
    }
}

TEST(CommandLine, WithoutADisplayItSaysHowToRunTheBatch) {
    Installation cli;
    const Result r = cli.run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("needs a display"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("salesstats --run-all"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("salesstats --summary"))) << r.err.toStdString();
}

TEST(CommandLine, HelpAndVersionAsAUnixToolGivesThem) {
    Installation cli;
    Result r = cli.run({QStringLiteral("--version")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("salesstats %1").arg(QStringLiteral(SALESSTATS_VERSION))});
    r = cli.run({QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    const QString help = r.out.join(u'\n');
    for (const char* option :
         {"--run-all", "--year", "--month", "--week", "--again", "--version", "Exit status"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

// The targets from the command line: the template read back by a dry run lists exactly the
// targets that count and stores nothing; a faulty cell is named and stores nothing (status 2); an
// import that the database refuses half-way stores nothing either (status 1); an import stores its
// rows and the summary's annual target shows them.
TEST(CommandLine, TargetsTemplateAndImport) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    const auto path = [&](const char* name) { return QDir(cli.root.path()).filePath(QString::fromUtf8(name)); };
    const auto targetRows = [&] { return cli.rows("SELECT COUNT(*) FROM FADMXX WHERE XX000 = '3'"); };
    const std::vector<QString> before = targetRows();

    Result r = cli.run({QStringLiteral("--targets-template"), QStringLiteral("--year"), QStringLiteral("2026"),
                        QStringLiteral("--output"), path("template.xlsx")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli.run({QStringLiteral("--import-targets"), path("template.xlsx"), QStringLiteral("--dry-run")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList expected;
    for (const QString& row : cli.rows("SELECT XX005, XX004 FROM FADMXX WHERE XX000 = '3' AND XX001 = 'Y101' "
                                       "AND XX002 = '2026' ORDER BY XX005"))
        expected << QStringLiteral("%1 Y101 2026 (ROC year 115): %2").arg(row.section(u'|', 0, 0), row.section(u'|', 1));
    const qsizetype salespeople = expected.size();
    ASSERT_GT(salespeople, 0);
    expected << QStringLiteral("Dry run: %1 target rows of 2026 would be stored; nothing is stored").arg(salespeople);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(targetRows(), before);

    r = cli.run({QStringLiteral("--targets-template"), QStringLiteral("--year"), QStringLiteral("2026"),
                 QStringLiteral("--output"), path("template.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile templateFile(path("template.csv"));
    ASSERT_TRUE(templateFile.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = templateFile.readAll().split('\n');
    const auto writeLines = [&](const char* name, const QList<QByteArray>& content) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.join('\n'));
    };
    // Row 2's salesperson: 數量一月 (column D), 數量年目標 (P) and 金額年目標 (the last).
    QList<QByteArray> cells = lines[1].split(',');
    const QString code = QString::fromUtf8(cells[1]);
    cells[3] = "-1";
    lines[1] = cells.join(',');
    writeLines("bad.csv", lines);
    r = cli.run({QStringLiteral("--import-targets"), path("bad.csv")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("File bad.csv, row 2, column 數量一月: -1 is negative"))) << r.err.toStdString();
    EXPECT_EQ(targetRows(), before);

    cells[3] = "120.5";
    cells[15] = "";  // the annual quantity: the months' sum
    cells[28] = "3000.25\r";
    lines[1] = cells.join(',');
    writeLines("good.csv", lines);
    cli.sql("CREATE TRIGGER REFUSE_Y102 BEFORE INSERT ON FADMXX WHEN NEW.XX001 = 'Y102' "
            "BEGIN SELECT RAISE(ABORT, 'annual amounts are refused'); END");
    r = cli.run({QStringLiteral("--import-targets"), path("good.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("annual amounts are refused"))) << r.err.toStdString();
    EXPECT_EQ(targetRows(), before);
    cli.sql("DROP TRIGGER REFUSE_Y102");

    r = cli.run({QStringLiteral("--import-targets"), path("good.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 1);
    EXPECT_TRUE(r.out[0].startsWith(QStringLiteral("%1 target rows of 2026 stored, stamp ").arg(salespeople + 2)))
        << r.out[0].toStdString();
    // The salesperson's quantity: January 120.5 and, given by a month, the annual 120.5.
    r = cli.run({QStringLiteral("--summary"), QStringLiteral("--plain-csv"), QStringLiteral("--output"), QStringLiteral("-"),
                 QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("3"),
                 QStringLiteral("--week"), QStringLiteral("10")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList summary = r.out.filter(QRegularExpression(QStringLiteral("^%1,").arg(QRegularExpression::escape(code))));
    ASSERT_EQ(summary.size(), 1);
    EXPECT_TRUE(summary[0].trimmed().endsWith(QStringLiteral(",120.5"))) << summary[0].toStdString();
}

// Two batches at once on one embedded database both add their rows: the second waits for the
// first's transaction instead of failing, and neither loses any.
TEST(CommandLine, TwoBatchesAtOnceBothStoreEverything) {
    Installation cli;
    // Each job's run record takes a while, so that the second batch starts while the first runs.
    cli.sql("CREATE TABLE SLOW (N INTEGER)");
    cli.sql("CREATE TRIGGER SLOW_RUN AFTER INSERT ON FADMXY BEGIN INSERT INTO SLOW WITH RECURSIVE C(I) AS "
            "(SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < 3000000) SELECT COUNT(*) FROM C; END");
    const QStringList arguments = kPeriod + QStringList{QStringLiteral("--again")};
    QProcess first, second;
    cli.start(first, arguments);
    // The first batch has stored its first job, and has eight to go.
    QElapsedTimer waiting;
    waiting.start();
    const auto storedOne = [&] {
        try {
            return cli.rows("SELECT COUNT(*) FROM FADMXY") != std::vector<QString>{QStringLiteral("0")};
        } catch (const std::exception&) {
            return false;  // the file locked for a moment by the batch's commit
        }
    };
    while (!storedOne()) {
        ASSERT_LT(waiting.elapsed(), 60000) << "the first batch stored nothing";
        ASSERT_NE(first.state(), QProcess::NotRunning) << "the first batch ended storing nothing";
        QThread::msleep(10);
    }
    cli.start(second, arguments);
    const Result a = Installation::finish(first);
    const Result b = Installation::finish(second);
    EXPECT_EQ(a.status, 0) << a.err.toStdString();
    EXPECT_EQ(b.status, 0) << b.err.toStdString();
    // One waited for the other, saying whose batch it waited for; their jobs never interleave.
    const QString waited = a.err + b.err;
    EXPECT_TRUE(waited.contains(QStringLiteral("命令列"))) << waited.toStdString();
    EXPECT_EQ(cli.rows("SELECT group_concat(XY001, ' ') FROM (SELECT XY001 FROM FADMXY ORDER BY rowid)"),
              std::vector<QString>{(kJobs + kJobs).join(u' ')});
    EXPECT_EQ(cli.rows("SELECT XY001, COUNT(*) FROM FADMXY GROUP BY XY001 HAVING COUNT(*) <> 2"),
              std::vector<QString>{});
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("18")});
    // Every figure row twice, once from each run.
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM (SELECT XX001, XX005 FROM FADMXX WHERE XX000 = '1' "
                       "GROUP BY XX001, XX005 HAVING COUNT(*) <> 2)"),
              std::vector<QString>{QStringLiteral("0")});
    // Each job's latest run, the one the summary shows, is one whole run: one row per salesperson.
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXX f WHERE XX000 = '1' AND XX006 = "
                       "(SELECT MAX(XX006) FROM FADMXX g WHERE g.XX000 = '1' AND g.XX001 = f.XX001)"),
              cli.rows("SELECT COUNT(*) / 2 FROM FADMXX WHERE XX000 = '1'"));
}

// A batch killed in the middle of a job leaves nothing of that job: here the week job has stored
// its run record and is busy with its figure rows (a trigger makes them slow) when it is killed.
TEST(CommandLine, AKilledBatchLeavesNoHalfJob) {
    Installation cli;
    cli.sql("CREATE TABLE SLOW (N INTEGER)");
    cli.sql(
        "CREATE TRIGGER SLOW_FIGURES AFTER INSERT ON FADMXX BEGIN "
        "INSERT INTO SLOW WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < "
        "200000000) "
        "SELECT COUNT(*) FROM C; END");
    QProcess batch;
    cli.start(batch, kPeriod);
    ASSERT_TRUE(batch.waitForStarted());
    // The run record is written once the job's transaction holds the database: its journal appears.
    const QString journal = cli.company() + QStringLiteral("-journal");
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(journal) && waited.elapsed() < 20000) QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(journal)) << "the batch never began its first job";
    QThread::msleep(500);  // well into the slow figure rows
    ASSERT_EQ(batch.state(), QProcess::Running);
    batch.kill();
    batch.waitForFinished();

    // Opening the database again rolls back what the killed transaction had written.
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXY"), std::vector<QString>{QStringLiteral("0")});
    EXPECT_EQ(cli.rows("SELECT COUNT(*) FROM FADMXX WHERE XX000 = '1'"),
              std::vector<QString>{QStringLiteral("0")});
}

// The summary from the command line is the file the window's export writes after a fill of the
// same period; a period without figures writes nothing.
TEST(CommandLine, SummaryWritesWhatTheWindowsExportWrites) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    ASSERT_EQ(cli.run(kPeriod).status, 0);
    const QString csv = QDir(cli.root.path()).filePath(QStringLiteral("summary.csv"));
    const QString xlsx = QDir(cli.root.path()).filePath(QStringLiteral("summary.xlsx"));
    QStringList period = kPeriod.mid(1);  // without --run-all
    Result r = cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), csv} + period);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), xlsx} + period);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_GT(QFileInfo(xlsx).size(), 0);

    WindowOnDatabases w;
    gui::MainWindow& form = w.start(
        today, settings::readDeploymentSettings(QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini"))));
    w.controls->yearBox->setText(QStringLiteral("2026"));
    w.controls->monthBox->setText(QStringLiteral("3"));
    w.controls->weekBox->setText(QStringLiteral("10"));
    press(w.controls->reportButton);
    ASSERT_TRUE(form.summaryModel().summary().has_value());
    w.dialogs.savePath = QDir(cli.root.path()).filePath(QStringLiteral("window.csv"));
    form.summaryActions().exportCsvAction()->trigger();
    QFile fromCommandLine(csv), fromWindow(w.dialogs.savePath);
    ASSERT_TRUE(fromCommandLine.open(QIODevice::ReadOnly) && fromWindow.open(QIODevice::ReadOnly));
    const QByteArray written = fromCommandLine.readAll();
    EXPECT_EQ(written, fromWindow.readAll());
    // The title line, the headers, the eight salespeople, the totals.
    EXPECT_EQ(written.count("\r\n"), 1 + 1 + 8 + 1);
    // For scripts, the plain table: the same from the header row on.
    const QString plain = QDir(cli.root.path()).filePath(QStringLiteral("plain.csv"));
    r = cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), plain,
                            QStringLiteral("--plain-csv")} + period);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray table = plainFile.readAll();
    EXPECT_TRUE(table.startsWith("\xEF\xBB\xBF" + QStringLiteral("業務代號,").toUtf8())) << table.left(40).toStdString();
    EXPECT_EQ(written.mid(written.indexOf("\r\n") + 2), table.mid(3));

    // Figures, but none for the period asked (no job has run for 2024, no target): nothing written.
    const QString empty = QDir(cli.root.path()).filePath(QStringLiteral("2024.xlsx"));
    r = cli.run({QStringLiteral("--summary"), QStringLiteral("--output"), empty, QStringLiteral("--year"),
                 QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("3"),
                 QStringLiteral("--week"), QStringLiteral("10")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("查無此資料"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(empty));

    // No figures in the company: the no-data text, and no file.
    cli.sql("DELETE FROM FADMXX");
    const QString none = QDir(cli.root.path()).filePath(QStringLiteral("none.csv"));
    r = cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), none} + period);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("查無此資料"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(none));
    r = cli.run({QStringLiteral("--summary"), QStringLiteral("--output"), QStringLiteral("summary.pdf")});
    EXPECT_EQ(r.status, 2);
    r = cli.run({QStringLiteral("--summary")});
    EXPECT_EQ(r.status, 2);
}

}  // namespace

namespace {

// The trend of the program's company database as the view computes it, as the files' rows.
report::ExportTable trendOf(const Installation& cli, const report::TrendRequest& request) {
    platform::Connection connection;
    connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=DEMO;Data Source=%1").arg(cli.options.folder));
    platform::Query query;
    query.setConnection(&connection);
    // The program's figures are as of its own today.
    report::TrendRequest asOfToday = request;
    asOfToday.asOf = QDate::currentDate();
    report::TrendTable table = report::computeTrend(query, asOfToday);
    table.companyCode = QStringLiteral("DEMO");
    return report::trendExport(table);
}

}  // namespace

// --trend writes the table the trend view shows, read back from CSV and XLSX: the header row
// first, the rows, the totals row last, figures as numbers with "." whatever the locale.
TEST(CommandLine, TrendWritesTheViewsTableAsCsvAndExcel) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    const QString csvPath = QDir(cli.root.path()).filePath(QStringLiteral("trend.csv"));
    const QString xlsxPath = QDir(cli.root.path()).filePath(QStringLiteral("trend.xlsx"));
    struct Case {
        QStringList arguments;
        report::TrendRequest request;
    } const cases[] = {
        {{"--year", "2026", "--week", "2", "--output", csvPath},
         {report::TrendMeasure::Amount, calendar::PeriodKind::Week, 13, 2026, 2}},
        {{"--measure", "quantity", "--months", "12", "--year", "2026", "--month", "2", "--output", xlsxPath},
         {report::TrendMeasure::Quantity, calendar::PeriodKind::Month, 12, 2026, 2}},
        {{"--measure", "amount2", "--weeks", "5", "--year", "2026", "--week", "10", "--output", xlsxPath},
         {report::TrendMeasure::SecondAmount, calendar::PeriodKind::Week, 5, 2026, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcessEnvironment env = cli.environment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(cli.program(), QStringList{QStringLiteral("--trend")} + c.arguments);
        const Result r = Installation::finish(process);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const report::ExportTable expected = trendOf(cli, c.request);
        ASSERT_FALSE(expected.rows.empty());
        std::vector<QStringList> rows{expected.headers};
        rows.insert(rows.end(), expected.rows.begin(), expected.rows.end());
        rows.push_back(expected.totals);
        // Above the header: company, measure and range, the date of the figures, the rows shown.
        const int titles = static_cast<int>(expected.titleLines.size());
        ASSERT_EQ(titles, 3);
        EXPECT_TRUE(expected.titleLines[0].startsWith(QStringLiteral("公司 DEMO　"))) << expected.titleLines[0].toStdString();
        EXPECT_EQ(expected.titleLines[1],
                  QStringLiteral("資料日期 ") + QDate::currentDate().toString(Qt::ISODate));
        EXPECT_EQ(expected.titleLines[2], QStringLiteral("全部 8 位，依業務代號排序"));
        QStringList faults;
        std::vector<QStringList> read, readTitles;
        if (c.arguments.last().endsWith(QStringLiteral(".csv"))) {
            QFile file(c.arguments.last());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            read = parseCsv(QString::fromUtf8(file.readAll().mid(3)), &faults);
            readTitles.assign(read.begin(), read.begin() + std::min<qsizetype>(titles, read.size()));
            read.erase(read.begin(), read.begin() + std::min<qsizetype>(titles, read.size()));
        } else {
            const Xlsx x = readXlsx(c.arguments.last(), &faults);
            for (int row = 0; row < titles; ++row) readTitles.push_back({x.text(row, 0).value_or(QString())});
            for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
                QStringList cells;
                for (int column = 0; column < expected.headers.size(); ++column) {
                    const bool figure = column >= 2 && row > 0;
                    const std::optional<QString> value =
                        figure ? x.number(titles + row, column) : x.text(titles + row, column);
                    QString cell = value.value_or(QString());
                    // A number cell holds Excel's double; compare it as the decimal it reads as.
                    if (figure && value) {
                        const auto d =
                            platform::Decimal::parse(QString::number(cell.toDouble(), 'g', 15).toStdString());
                        cell = QString::fromStdString(d->toPlainString());
                    }
                    cells << cell;
                }
                read.push_back(cells);
            }
            // A change is written with its one place.
            for (size_t row = 1; row < rows.size(); ++row) {
                QString& change = rows[row].last();
                if (!change.isEmpty())
                    change = QString::fromStdString(
                        platform::Decimal::parse(change.toStdString())->toPlainString());
            }
        }
        EXPECT_EQ(faults, QStringList());
        std::vector<QStringList> titleRows;
        for (const QString& line : expected.titleLines) titleRows.push_back({line});
        EXPECT_EQ(readTitles, titleRows);
        EXPECT_EQ(read, rows);
        EXPECT_EQ(read.back().value(0), QStringLiteral("合計"));
    }

    // On standard output, for a pipe's reader: plain UTF-8 without a byte-order mark; each figure
    // column's header names the measure.
    QProcess piped;
    cli.start(piped, {QStringLiteral("--trend"), QStringLiteral("--measure"), QStringLiteral("quantity"),
                      QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--week"),
                      QStringLiteral("2"), QStringLiteral("--weeks"), QStringLiteral("2"), QStringLiteral("--output"),
                      QStringLiteral("-")});
    ASSERT_TRUE(piped.waitForFinished(120000));
    const QByteArray bytes = piped.readAllStandardOutput();
    EXPECT_EQ(piped.exitCode(), 0) << piped.readAllStandardError().toStdString();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.startsWith(QStringLiteral("公司 DEMO　").toUtf8())) << bytes.left(200).toStdString();
    EXPECT_TRUE(bytes.contains(
        QStringLiteral("\r\n業務代號,業務名稱,2026年第1週 數量,2026年第2週 數量,去年同期 2025年第2週 數量,").toUtf8()))
        << bytes.left(400).toStdString();
}

// Bad options say what is wrong, exit with 2 and write nothing.
TEST(CommandLine, TrendOptionsThatMakeNoSenseAreRefused) {
    Installation cli;
    const QString path = QDir(cli.root.path()).filePath(QStringLiteral("trend.csv"));
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"--trend", "--weeks", "x", "--output", path}, "--weeks takes a number from 1 to 106"},
        {{"--trend", "--weeks", "0", "--output", path}, "--weeks takes a number from 1 to 106"},
        {{"--trend", "--months", "25", "--output", path}, "--months takes a number from 1 to 24"},
        {{"--trend", "--weeks", "5", "--months", "3", "--output", path},
         "--weeks and --months do not go together"},
        {{"--trend", "--measure", "price", "--output", path}, "--measure takes quantity, amount or amount2"},
        {{"--trend"}, "--trend and --output go together"},
        {{"--summary", "--measure", "amount", "--output", path}, "--measure goes with --trend"},
        {{"--trend", "--summary", "--output", path}, "--run-all, --summary, --trend, --mail, --role-script, --targets-template or --import-targets, one of them"},
        {{"--trend", "--output", QDir(cli.root.path()).filePath(QStringLiteral("trend.txt"))},
         "names a .xlsx or a .csv file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Result r = cli.run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// ---------------------------------------------------------------------------------------------
// --mail against a mail server of the tests' own on loopback (tests/support/smtp_server.py, with
// Debian's python3-aiosmtpd), STARTTLS with certificates from the tests' own authority.

namespace {

using SmtpServer = SmtpTestServer;

// Every cell of a workbook's sheet as its text, by reference ("B3").
QMap<QString, QString> cellTexts(const Xlsx& x) {
    QMap<QString, QString> texts;
    for (auto it = x.cells.cbegin(); it != x.cells.cend(); ++it)
        texts[it.key()] = it->type == u"s" ? x.sharedStrings.value(it->value.toInt()) : it->value;
    return texts;
}

}  // namespace

// One message to two recipients with the summary's workbook attached, the same cells --summary
// writes; each refusal ends with its message and its exit status, and the password is never in
// the failure log, the output or the message.
TEST(CommandLine, MailSendsTheSummaryOverAVerifiedConnectionOrSaysWhyNot) {
    const QDate today(2026, 3, 18);
    Installation cli(today);
    const TestCertificates& certificates = TestCertificates::get();
    const QString password = QStringLiteral("s3cret-mail-pw");
    const QString passwordFile = QDir(cli.bin()).filePath(QStringLiteral("mail.password"));
    {
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + '\n');
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString settingsPath = QDir(cli.bin()).filePath(QStringLiteral("salesstats.ini"));
    QFile settingsFile(settingsPath);
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray deployment = settingsFile.readAll();
    settingsFile.close();
    // The settings file: the demo's [Deployment], then `mail`.
    const auto writeSettings = [&](const QByteArray& mail) {
        QFile file(settingsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        return file.write(deployment + mail) == deployment.size() + mail.size();
    };
    // A [Mail] section for the server on `port`, trusting the tests' authority.
    const auto mailSection = [&](int port, const QString& to, const QString& extra) {
        return QStringLiteral("\n[Mail]\nServer=localhost:%1\nFrom=salesstats@example.com\nTo=%2\n"
                              "CertificateAuthority=%3\n%4")
            .arg(port)
            .arg(to, certificates.authority(), extra)
            .toUtf8();
    };
    const QStringList period{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                             QStringLiteral("3"), QStringLiteral("--week"), QStringLiteral("10")};
    ASSERT_EQ(cli.run(QStringList{QStringLiteral("--run-all")} + period).status, 0);
    const QString summaryPath = QDir(cli.root.path()).filePath(QStringLiteral("summary.xlsx"));
    ASSERT_EQ(cli.run(QStringList{QStringLiteral("--summary"), QStringLiteral("--output"), summaryPath} + period).status,
              0);

    struct Case {
        const char* label;
        SmtpServer::Options server;
        QString mailSettings;  // beside Server, From and To
        int status;
        const char* told;    // in the failure log
        const char* untold;  // not in it; "" for nothing
    } const cases[] = {
        {"delivered", {&certificates.localhost(), "robot", password, {}}, "User=robot\nPasswordFile=mail.password\n", 0, "",
         ""},
        {"no STARTTLS offered", {nullptr, {}, {}, {}}, "", 4, "STARTTLS", ""},
        {"an untrusted certificate", {&certificates.selfSigned(), {}, {}, {}}, "", 4, "certificate", ""},
        {"a certificate for another name", {&certificates.otherName(), {}, {}, {}}, "", 4, "certificate", ""},
        {"the wrong password", {&certificates.localhost(), "robot", "another", {}},
         "User=robot\nPasswordFile=mail.password\n", 5, "Login denied", ""},
        {"a recipient refused", {&certificates.localhost(), {}, {}, "sales@example.com"}, "", 7,
         "refused the recipient sales@example.com: 550 5.1.1", ""},
        // StartTls=no: a server that requires it is named as one; the warning speaks of a password
        // only where there is a login.
        {"STARTTLS required but turned off", {&certificates.localhost(), {}, {}, {}}, "StartTls=no\n", 4,
         "requires STARTTLS", "password"},
        {"in clear with a login", {nullptr, "robot", password, {}},
         "StartTls=no\nUser=robot\nPasswordFile=mail.password\n", 0, "the password of robot", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpServer server(c.server);
        ASSERT_TRUE(writeSettings(
            mailSection(server.port(), QStringLiteral("boss@example.com, sales@example.com"), c.mailSettings)));
        const QString log = QDir(cli.root.path()).filePath(QStringLiteral("state/salesstats/salesstats.log"));
        QFile::remove(log);
        const Result r = cli.run(QStringList{QStringLiteral("--mail")} + period);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        QFile logFile(log);
        const QString logged = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
        EXPECT_TRUE(logged.contains(QLatin1String(c.told), Qt::CaseInsensitive)) << logged.toStdString();
        if (*c.untold) {
            EXPECT_FALSE(logged.contains(QLatin1String(c.untold), Qt::CaseInsensitive)) << logged.toStdString();
        }
        for (const QString& where : {logged, r.err, r.out.join(u'\n')})
            EXPECT_FALSE(where.contains(password));
        const std::vector<QJsonObject> messages = server.messages();
        if (c.status != 0) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        const QJsonObject& m = messages[0];
        EXPECT_EQ(m[QStringLiteral("tls")].toBool(), !c.mailSettings.contains(QStringLiteral("StartTls=no")));
        EXPECT_EQ(m[QStringLiteral("to")].toArray().size(), 2);
        // As Python's strict parser reads it: the attachment's name decoded, every header line
        // within 76 characters.
        EXPECT_TRUE(m[QStringLiteral("strict")].isNull()) << m[QStringLiteral("strict")].toString().toStdString();
        EXPECT_EQ(m[QStringLiteral("filenames")].toArray(), QJsonArray{QStringLiteral("業務銷售統計_2026年3月第10週.xlsx")});
        EXPECT_LE(m[QStringLiteral("longest_header_line")].toString().size(), 76);
        EXPECT_TRUE(m[QStringLiteral("subject")].toString().contains(QStringLiteral("公司 DEMO")));
        const QJsonObject texts = m[QStringLiteral("texts")].toObject();
        EXPECT_TRUE(texts[QStringLiteral("text/plain")].toString().contains(QStringLiteral("團隊合計")));
        EXPECT_TRUE(texts[QStringLiteral("text/html")].toString().contains(QStringLiteral("<table")));
        QFile eml(server.file(QStringLiteral("1.eml")));
        ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
        EXPECT_FALSE(eml.readAll().contains(password.toUtf8()));
        // The attachment holds the cells --summary writes.
        const QStringList attached =
            QDir(server.file(QString())).entryList({QStringLiteral("1-*.xlsx")}, QDir::Files);
        ASSERT_EQ(attached.size(), 1);
        QStringList faults;
        EXPECT_EQ(cellTexts(readXlsx(server.file(attached[0]), &faults)), cellTexts(readXlsx(summaryPath, &faults)));
        EXPECT_EQ(faults, QStringList());
    }

    // The batch service's way: the jobs, then the mail when [Mail] is set; nothing to mail without it.
    {
        SmtpServer server({&certificates.localhost(), {}, {}, {}});
        ASSERT_TRUE(writeSettings(mailSection(server.port(), QStringLiteral("b@example.com"), {})));
        const Result batch = cli.run(QStringList{QStringLiteral("--run-all"), QStringLiteral("--mail-if-set")} + period);
        EXPECT_EQ(batch.status, 0) << batch.err.toStdString();
        EXPECT_EQ(batch.out.size(), kJobs.size() + 1);
        EXPECT_EQ(server.messages().size(), 1u);
    }
    ASSERT_TRUE(writeSettings({}));
    EXPECT_EQ(cli.run(QStringList{QStringLiteral("--run-all"), QStringLiteral("--mail-if-set")} + period).status, 0);
    Result r = cli.run(QStringList{QStringLiteral("--mail")} + period);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("[Mail]"))) << r.err.toStdString();

    // A bad key is a settings error that names it, before any database work; a period without
    // figures sends nothing and says so, and so does a week whose jobs have not run while the
    // year's have (week 14: its totals would be empty beside the year's figures).
    ASSERT_TRUE(writeSettings("\n[Mail]\nServer=localhost:99999\nFrom=a@example.com\nTo=b@example.com\n"));
    r = cli.run(QStringList{QStringLiteral("--mail")} + period);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Server"))) << r.err.toStdString();
    // So is a seasonal profile that does not add up; one that does names its pace in the mail.
    {
        SmtpServer server({&certificates.localhost(), {}, {}, {}});
        const QByteArray mail = mailSection(server.port(), QStringLiteral("b@example.com"), {});
        ASSERT_TRUE(writeSettings(mail + "\n[Targets]\nMonthlyShares=6,6,8,8,9,9,9,9,9,9,9,7.5\n"));
        r = cli.run(QStringList{QStringLiteral("--mail")} + period);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("MonthlyShares adds up to 98.5, not 100"))) << r.err.toStdString();
        EXPECT_TRUE(server.messages().empty());
        ASSERT_TRUE(writeSettings(mail + "\n[Targets]\nMonthlyShares=6,6,8,8,9,9,9,9,9,9,9,9\n"));
        r = cli.run(QStringList{QStringLiteral("--mail")} + period);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const std::vector<QJsonObject> messages = server.messages();
        ASSERT_EQ(messages.size(), 1u);
        const QString text = messages[0][QStringLiteral("texts")].toObject()[QStringLiteral("text/plain")].toString();
        EXPECT_TRUE(text.contains(QStringLiteral("進度依季節比例"))) << text.toStdString();
    }
    SmtpServer quiet({&certificates.localhost(), {}, {}, {}});
    ASSERT_TRUE(writeSettings(mailSection(quiet.port(), QStringLiteral("b@example.com"), {})));
    const struct {
        QStringList period;
        const char* told;
    } unmailed[] = {
        {{QStringLiteral("--year"), QStringLiteral("1999")}, "(no figure for"},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("4"),
          QStringLiteral("--week"), QStringLiteral("14")},
         "week and month jobs have not run"},
    };
    for (const auto& c : unmailed) {
        SCOPED_TRACE(c.period.join(u' ').toStdString());
        r = cli.run(QStringList{QStringLiteral("--mail")} + c.period);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("查無此資料"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.told))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("no mail is sent"))) << r.err.toStdString();
    }
    EXPECT_TRUE(quiet.messages().empty());
}
