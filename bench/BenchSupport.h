#pragma once

// What every comparison of the benchmarks shares: timings of several runs a side, the minimum
// and median of each, and the machine's load, which the reader needs to judge the figures.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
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

}  // namespace bench
