// Start-up to the first shown window, each side started as a fresh process on the offscreen
// platform, the sides alternating with their order turned every round:
//   - the main window, started on embedded test databases (today's week in the calendar, a job
//     in the job list, the login naming company C01), every box recorded: a box fails the run;
//   - a minimal Qt Widgets window showing the same Chinese labels in the same fonts (the window's
//     own font functions), so that both load the same fonts and shape the same text;
//   - a minimal Qt Widgets window showing nothing, which loads no font at all.
//
//   startup_bench [runs]   default 15 runs a side (at least 5)
#include "bench/BenchSupport.h"
#include "gui/MainWindow.h"
#include "session/SessionThread.h"
#include "support/RecordingDialogs.h"
#include "support/TestDatabase.h"
#include "ui/Application.h"
#include "ui/Controls.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <stdexcept>

extern char** environ;

namespace {

const QDate kToday(2005, 6, 15);

// Quits as soon as the window has been shown and its first events handled.
int showAndQuit(QApplication& app, QWidget& window) {
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}

int blankChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(687, 530);
    return showAndQuit(app, window);
}

// The texts in Chinese characters that the main window shows at start-up (its labels, the job
// list's first item and the page tab), where it shows them, in its fonts.
int labelsChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFont(platform::windowFont());
    window.resize(687, 530);
    const QFont large = platform::largeFont();
    const struct {
        const char* text;
        bool large;
        int left;
        int top;
    } labels[] = {{"年：", true, 16, 14},        {"月：", true, 104, 13},
                  {"週：", true, 200, 10},       {"Batch_資料", true, 17, 41},
                  {"W101_週數量", true, 97, 39}, {"訂單(新模具)", false, 8, 80}};
    for (const auto& l : labels) {
        auto* label = new QLabel(QString::fromUtf8(l.text), &window);
        if (l.large) label->setFont(large);
        label->move(l.left, l.top);
        label->adjustSize();
    }
    return showAndQuit(app, window);
}

settings::DeploymentSettings deploymentIn(const QString& folder) {
    settings::DeploymentSettings s;
    s.engine.engine = platform::Engine::Embedded;
    s.serverAddress = folder;
    s.alternateServer = folder;
    s.systemCatalog = QStringLiteral("system");
    s.windowsDirectory = QDir(folder).filePath(QStringLiteral("windows"));
    return s;
}

int formChild(int argc, char** argv, const QString& folder) {
    platform::Application app(argc, argv);
    session::SessionThread database(deploymentIn(folder), kToday);
    RecordingDialogs dialogs;
    gui::MainWindow window(database, dialogs);
    const int rc = showAndQuit(app, window);
    if (!dialogs.shown.isEmpty()) {
        std::fprintf(stderr, "start-up showed: %s\n", qPrintable(dialogs.shown.join(u'\n')));
        return 3;
    }
    return rc;
}

// The databases the main window starts on, written once before any run.
void prepareDatabases(const TestDatabases& dbs) {
    QDir(dbs.folder()).mkpath(QStringLiteral("windows"));
    QFile login(QDir(dbs.folder()).filePath(QStringLiteral("windows/Lonin.Ini")));
    if (!login.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the login settings");
    login.write("[LOGIN_DS]\nUSER=T1\nMB001=C01\nMB002=\n");
    login.close();
    dbs.exec(dbs.systemPath(), QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (25, ?, ?)"),
             {QStringLiteral("20050612"), QStringLiteral("20050618")});
    dbs.exec(dbs.systemPath(), QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', ?, ?)"),
             {QStringLiteral("W101"), QStringLiteral("週數量")});
}

// One run of this program as a child: its wall time, the processor time it used, its status.
struct Child {
    double wallMs = 0;
    double cpuMs = 0;
    int status = -1;
};

Child runChild(const QStringList& args) {
    std::vector<QByteArray> bytes{QCoreApplication::applicationFilePath().toLocal8Bit()};
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    Child child;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return child;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return child;
    child.wallMs = bench::elapsedMs(timer);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    child.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return child;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--blank-child") == 0) return blankChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--labels-child") == 0) return labelsChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--form-child") == 0)
        return formChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    const int runs = argc > 1 ? std::max(bench::kMinimumRuns, atoi(argv[1])) : 15;
    bench::printLoad("at start");
    try {
        QCoreApplication app(argc, argv);
        const TestDatabases dbs;
        prepareDatabases(dbs);
        bench::Samples blank, labels, form, blankCpu, labelsCpu, formCpu;
        int failures = 0;
        auto time = [&](const QStringList& args, bench::Samples& samples, bench::Samples& cpu) {
            const Child child = runChild(args);
            samples.add(child.wallMs);
            cpu.add(child.cpuMs);
            if (child.status != 0) {
                std::fprintf(stderr, "%s exited with %d\n", qPrintable(args.front()), child.status);
                ++failures;
            }
        };
        const std::vector<std::function<void()>> sides{
            [&] { time({QStringLiteral("--blank-child")}, blank, blankCpu); },
            [&] { time({QStringLiteral("--labels-child")}, labels, labelsCpu); },
            [&] {
                time({QStringLiteral("--form-child"), dbs.folder()}, form, formCpu);
            },
        };
        for (int i = 0; i < runs; ++i) {
            for (size_t s = 0; s < sides.size(); ++s) sides[(s + static_cast<size_t>(i)) % sides.size()]();
        }
        std::printf("start-up to the first shown window, a fresh process each run, %d runs a side\n", runs);
        bench::printSamples("salesstats main window", form);
        bench::printSamples("minimal window, the same Chinese labels", labels);
        bench::printSamples("minimal window, blank", blank);
        bench::printRatio("main window / the same labels", form, labels);
        bench::printRatio("main window / blank", form, blank);
        std::printf("processor time of the same runs (user and system), less disturbed by other work:\n");
        bench::printSamples("salesstats main window", formCpu);
        bench::printSamples("minimal window, the same Chinese labels", labelsCpu);
        bench::printSamples("minimal window, blank", blankCpu);
        bench::printRatio("main window / the same labels", formCpu, labelsCpu);
        bench::printRatio("main window / blank", formCpu, blankCpu);
        std::printf("  every run started without a box: %s\n", failures == 0 ? "yes" : "NO");
        bench::printLoad("at end");
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 2;
    }
}
