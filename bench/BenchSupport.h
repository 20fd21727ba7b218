#pragma once

// What every comparison of the benchmarks shares: timings of several runs a side, the minimum
// and median of each, and the machine's load, which the reader needs to judge the figures.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace bench {

// At least this many runs a side, whatever the command line asks.
inline constexpr int kMinimumRuns = 5;

// Times of one side, in milliseconds.
struct Samples {
    std::vector<double> ms;

    void add(double milliseconds) { ms.push_back(milliseconds); }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        if (ms.empty()) return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

inline double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.mid(0, 3).join(' ');
}

inline void printLoad(const char* when) {
    std::printf("load average %s: %s\n", when, loadAverage().constData());
}

// "name  min X ms  median Y ms  (n runs)"
inline void printSamples(const char* name, const Samples& s) {
    std::printf("  %-44s min %9.2f ms  median %9.2f ms  (%zu runs)\n", name, s.min(), s.median(),
                s.ms.size());
}

// "label  A / B: x.xx by the minimum, y.yy by the median"
inline void printRatio(const char* label, const Samples& a, const Samples& b) {
    std::printf("  %-44s %.2fx by the minimum, %.2fx by the median\n", label, a.min() / b.min(),
                a.median() / b.median());
}

// A run of the sqlite3 shell on `database` with the script at `scriptPath`, whose ".timer on"
// gives the statement's own time: that time, the whole process's, and the lines it wrote.
struct ShellRun {
    double statementMs = 0;
    double processMs = 0;
    QStringList lines;
};

inline ShellRun runShell(const QString& database, const QString& scriptPath) {
    static const QRegularExpression timer(QStringLiteral("^Run Time: real ([0-9.]+).*$"),
                                          QRegularExpression::MultilineOption);
    QProcess shell;
    shell.setStandardInputFile(scriptPath);
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForFinished(-1);
    ShellRun run;
    run.processMs = elapsedMs(clock);
    QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const auto match = timer.match(out);
    if (shell.exitCode() != 0 || !match.hasMatch())
        throw std::runtime_error("sqlite3 failed: " + shell.readAllStandardError().toStdString());
    run.statementMs = match.captured(1).toDouble() * 1e3;
    out.remove(match.capturedStart(), match.capturedLength());
    run.lines = out.split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// The first few rows where `actual` differs from `expected` (which `reference` names), printed;
// 1 when they differ, 0 when they are equal.
inline int reportDifferences(const char* what, const char* reference, const QStringList& expected,
                             const QStringList& actual) {
    if (expected == actual) return 0;
    std::printf("  %s differs from the %s (%lld rows against %lld):\n", what, reference,
                static_cast<long long>(actual.size()), static_cast<long long>(expected.size()));
    for (qsizetype r = 0, shown = 0; r < std::max(expected.size(), actual.size()) && shown < 3; ++r) {
        if (expected.value(r) != actual.value(r)) {
            std::printf("    row %lld: %s %s\n             %s\n", static_cast<long long>(r + 1), reference,
                        qPrintable(expected.value(r)), qPrintable(actual.value(r)));
            ++shown;
        }
    }
    return 1;
}

}  // namespace bench
