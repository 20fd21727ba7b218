// The 13-week trend on the embedded engine over demo orders, against the tightest correct statement
// for the same figures run by the sqlite3 shell on the same file and the same indexes: the two
// ranges of days (the 13 weeks, and the same week a year earlier) each read through the order
// index, grouped by salesperson, year and week. The shell has neither the server's week function
// nor exact decimals, so it sums per salesperson and day, numbers each day's week with strftime
// (week 1 holds 1 January, every Sunday starts the next) and sums in exact integers (thousandths of a
// quantity; cents times millionths of a rate for an amount, rounded half away from zero to cents).
//
//   trend_bench [runs] [orders]   default 7 runs a side (at least 5), 1000000 orders, 200 salespeople
//
// The trend ends with week 2 of 2024, so its weeks cross the year's turn (week 53 of 2023 and
// week 1 of 2024 are columns of their own). The sides alternate, their order turned every round.
// Every figure of every run is compared with the shell's, row by row (salesperson, name, year,
// week, figure); the program exits with 1 when one differs.
#include "bench/BenchSupport.h"
#include "db/Database.h"
#include "demo/Generator.h"
#include "report/Trend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kYear = 2024;
constexpr int kWeek = 2;

// The shell's statement for a measure: the two ranges as the program binds them.
QString shellScript(report::TrendMeasure measure, const statistics::DateTexts& range,
                    const statistics::DateTexts& yearAgo, bool perDay) {
    const bool quantity = measure == report::TrendMeasure::Quantity;
    const QString orders = statistics::orderTypeList(measure == report::TrendMeasure::SecondAmount
                                                         ? statistics::OrderSet::Second
                                                         : statistics::OrderSet::First);
    const QString branch = QStringLiteral(
                               "SELECT TC006, TC003, TC009, TC029, TC030, TC031 FROM COPTC "
                               "WHERE TC027 = 'Y' AND TC001 IN %1 AND TC003 >= '%2' AND TC003 <= '%3'")
                               .arg(orders);
    const QString total = quantity ? QStringLiteral("SUM(CAST(round(TC031 * 1000) AS INTEGER))")
                                   : QStringLiteral(
                                         "SUM(CAST(round((TC029 + TC030) * 100) AS INTEGER) * "
                                         "CAST(round(TC009 * 1000000) AS INTEGER))");
    const QString figure = quantity ? QStringLiteral("t")
                                    : QStringLiteral(
                                          "CASE WHEN t < 0 THEN -((500000 - t) / 1000000) "
                                          "ELSE (t + 500000) / 1000000 END");
    const QString week = QStringLiteral(
        "(CAST(strftime('%j', d) AS INTEGER) + CAST(strftime('%w', substr(d, 1, 4) || '-01-01') AS INTEGER) "
        "- 1) / 7 "
        "+ 1");
    const QString day = QStringLiteral(
        "substr(TC003, 1, 4) || '-' || substr(TC003, 5, 2) || '-' || substr(TC003, 7, 2) AS d");
    const QString rows = QStringLiteral("(%1 UNION ALL %2)")
                             .arg(branch.arg(range.from, range.to), branch.arg(yearAgo.from, yearAgo.to));
    // Either the week of every order, or the orders summed per salesperson and day first, so that a
    // week is worked out once per day; exact integers add up the same either way.
    const QString grouped =
        perDay ? QStringLiteral(
                     " SELECT TC006, y, w, SUM(t) AS t FROM (\n"
                     "  SELECT TC006, CAST(substr(TC003, 1, 4) AS INTEGER) AS y, %1 AS w, t\n"
                     "  FROM (SELECT TC006, TC003, %2, %3 AS t FROM %4 GROUP BY TC006, TC003))\n"
                     " GROUP BY TC006, y, w")
                     .arg(week, day, total, rows)
               : QStringLiteral(
                     " SELECT TC006, CAST(substr(TC003, 1, 4) AS INTEGER) AS y, %1 AS w, %2 AS t\n"
                     " FROM (SELECT *, %3 FROM %4)\n"
                     " GROUP BY TC006, y, w")
                     .arg(week, total, day, rows);
    return QStringLiteral(
               ".bail on\n.mode list\n.separator |\n.nullvalue ''\n.timer on\n"
               "SELECT g.TC006, n.MV002, y, w, %1 FROM (\n%2) AS g\n"
               "LEFT JOIN (SELECT MV001, MIN(MV002) AS MV002 FROM CMSMV GROUP BY MV001) AS n ON n.MV001 = "
               "g.TC006\n"
               "ORDER BY 1, 3, 4;\n")
        .arg(figure, grouped);
}

// A figure in the shell's integers as a plain decimal: thousandths or cents.
QString scaled(const QString& integer, int places) {
    const auto d = platform::Decimal::parse(QStringLiteral("%1e-%2").arg(integer).arg(places).toStdString());
    return d ? QString::fromStdString(d->toPlainString()) : QStringLiteral("<%1>").arg(integer);
}

// The program's table as the shell's rows: one per salesperson and week with a figure.
QStringList programRows(const report::TrendTable& table) {
    QStringList rows;
    std::vector<report::TrendPeriod> periods = table.periods;
    periods.push_back(table.yearAgo);
    for (const report::TrendRow& row : table.rows) {
        std::vector<std::pair<report::TrendPeriod, QString>> cells;
        for (size_t c = 0; c < periods.size(); ++c) {
            if (row.figures[c]) cells.emplace_back(periods[c], report::figureText(row.figures[c]));
        }
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.year, a.first.value) < std::pair(b.first.year, b.first.value);
        });
        for (const auto& [period, figure] : cells)
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(row.code, row.name)
                        .arg(period.year)
                        .arg(period.value)
                        .arg(figure);
    }
    return rows;
}

// The shell's rows with their figures scaled back to `places` decimals, and its times.
bench::ShellRun runShell(const QString& database, const QString& scriptPath, int places) {
    bench::ShellRun run = bench::runShell(database, scriptPath);
    for (QString& line : run.lines) {
        QStringList cells = line.split(u'|');
        cells.last() = scaled(cells.last(), places);
        line = cells.join(u'|');
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(bench::kMinimumRuns, args[1].toInt()) : 7;
    const int orders = args.size() > 2 ? args[2].toInt() : 1000000;
    bench::printLoad("at start");
    try {
        QTemporaryDir dir;
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        demo::GeneratorOptions options;
        options.folder = dir.path();
        options.orders = orders;
        options.salespeople = 200;
        options.today = QDate(2024, 12, 31);
        options.targets = false;
        QElapsedTimer clock;
        clock.start();
        demo::generateDemo(options);
        std::printf("%d orders, 200 salespeople (generated in %.1f s)\n", orders,
                    bench::elapsedMs(clock) / 1e3);
        const QString database = dir.filePath(QStringLiteral("DEMO.db"));

        platform::Connection connection;
        connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=DEMO;Data Source=%1").arg(dir.path()));
        platform::Query query;
        query.setConnection(&connection);

        int differences = 0;
        for (report::TrendMeasure measure : {report::TrendMeasure::Quantity, report::TrendMeasure::Amount}) {
            const report::TrendRequest request{measure, calendar::PeriodKind::Week, 13, kYear, kWeek};
            const bool quantity = measure == report::TrendMeasure::Quantity;
            const std::vector<report::TrendPeriod> periods = report::trendPeriods(request);
            const statistics::DateTexts range =
                statistics::dateTexts(erp::DayRange{periods.front().days->first, periods.back().days->last});
            const statistics::DateTexts yearAgo = statistics::dateTexts(report::yearAgoPeriod(request).days);
            const QString script = dir.filePath(QStringLiteral("trend.sql"));
            const QString perDayScript = dir.filePath(QStringLiteral("trend-per-day.sql"));
            for (const auto& [path, perDay] : {std::pair{script, false}, std::pair{perDayScript, true}}) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write the shell's script");
                file.write(shellScript(measure, range, yearAgo, perDay).toUtf8());
            }

            // One untimed run of each, so that both meet a warm cache.
            const QStringList expected = runShell(database, script, quantity ? 3 : 2).lines;
            report::TrendTable table = report::computeTrend(query, request);
            bench::Samples program, shell, shellPerDay;
            const auto programSide = [&] {
                clock.start();
                table = report::computeTrend(query, request);
                program.add(bench::elapsedMs(clock));
                differences +=
                    bench::reportDifferences("the program's trend", "shell", expected, programRows(table));
            };
            const auto shellSide = [&](const QString& path, bench::Samples& samples) {
                const bench::ShellRun run = runShell(database, path, quantity ? 3 : 2);
                samples.add(run.statementMs);
                differences += bench::reportDifferences("the shell's rows", "shell", expected, run.lines);
            };
            const std::vector<std::function<void()>> sides{programSide, [&] { shellSide(script, shell); },
                                                           [&] { shellSide(perDayScript, shellPerDay); }};
            for (int i = 0; i < runs; ++i) {
                for (size_t side = 0; side < sides.size(); ++side)
                    sides[(side + static_cast<size_t>(i)) % sides.size()]();
            }
            std::printf("13 weeks ending %d week %d, %s: %zu salespeople, %lld figures\n", kYear, kWeek,
                        quantity ? "quantity" : "amount", table.rows.size(),
                        static_cast<long long>(expected.size()));
            bench::printSamples("program: the trend (statement and table)", program);
            bench::printSamples("sqlite3 shell: week per order (.timer)", shell);
            bench::printSamples("sqlite3 shell: summed per day first (.timer)", shellPerDay);
            bench::printRatio("ratio program / shell, week per order", program, shell);
            bench::printRatio("ratio program / shell, per day first", program, shellPerDay);
        }
        std::printf("  every run equal to the shell's rows, row by row: %s\n",
                    differences == 0 ? "yes" : "NO");
        bench::printLoad("at end");
        return differences == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trend_bench: %s\n", e.what());
        return 2;
    }
}
