// The sales summary fill through the window on the tests' embedded databases, against the same
// grid computed by the sqlite3 shell on the same file, and the same fill with a fixed wait added
// to every statement, as a server a network away adds one to each round trip.
//
//   report_bench [salespeople [runs]]   default 1000 salespeople with 200 FADMXX rows each, 7 runs a
//                                       side (at least 5)
//
// The window's company connection runs on a backend that passes every statement to the embedded
// engine, counts it and first waits the wait set for the run (0 for the plain fill). The sides
// alternate, their order turned every round. The shell runs two set-based statements through the
// FADMXX index: the program's own summary statement, and one pass over FADMXX with one conditional
// aggregate per figure column. Every result is compared with the grid row by row; the program
// exits with 1 when one differs or a fill shows a box.
//
// Then the same fill runs through FreeTDS against the tests' TDS server (tests/support), which
// answers the SQL Server summary statement with the grid's rows, first at once, then 1 ms late
// for every request. Skipped, saying why, when that server cannot start.
#include "bench/BenchSupport.h"
#include "db/Backend.h"
#include "db/sqlite/Sqlite.h"
#include "report/SummaryRead.h"
#include "support/TdsServer.h"
#include "support/WindowOnDatabases.h"

#include <sqlite3.h>

#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// Passes every statement and transaction step to the embedded engine after the wait in force, and
// counts them.
class WaitingBackend : public platform::Backend {
  public:
    WaitingBackend(std::unique_ptr<platform::Backend> inner, const std::atomic<long long>& waitMicroseconds,
                   std::atomic<long long>& statements)
        : inner_(std::move(inner)), wait_(waitMicroseconds), statements_(statements) {}
    platform::Dialect dialect() const override { return inner_->dialect(); }
    void beginTransaction() override {
        roundTrip();
        inner_->beginTransaction();
    }
    void commit() override {
        roundTrip();
        inner_->commit();
    }
    void rollback() override {
        roundTrip();
        inner_->rollback();
    }
    void interrupt() override { inner_->interrupt(); }
    void resume() override { inner_->resume(); }
    qint64 execute(const std::string& sql, const std::vector<platform::ParamValue>& params) override {
        roundTrip();
        return inner_->execute(sql, params);
    }
    platform::ResultSet query(const std::string& sql,
                              const std::vector<platform::ParamValue>& params) override {
        roundTrip();
        return inner_->query(sql, params);
    }

  private:
    void roundTrip() {
        ++statements_;
        if (wait_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait_.load()));
    }

    std::unique_ptr<platform::Backend> inner_;
    const std::atomic<long long>& wait_;
    std::atomic<long long>& statements_;
};

// Per salesperson: this year's week (52), month (12) and year runs of the three quantity, amount
// and count jobs, this year's target, and last year's year runs and target: 200 rows. One in
// fifty salespeople has no staff row, one in a hundred two.
long long generate(const QString& path, int salespeople) {
    platform::sqlite::Connection db(path, SQLITE_OPEN_READWRITE);
    db.exec("BEGIN");
    platform::sqlite::Statement figure(db.handle(),
                                       "INSERT INTO FADMXX VALUES ('C01', ?, ?, ?, ?, ?, ?, 'bench')");
    platform::sqlite::Statement staff(db.handle(), "INSERT INTO CMSMV VALUES (?, ?)");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cents(0, 9999999);
    long long rows = 0;
    auto add = [&](const char* kind, const QString& job, const char* year, int period, const QString& code) {
        const int c = cents(random);
        figure.bind(1, std::string_view(kind)).bind(2, job).bind(3, std::string_view(year));
        figure.bind(4, std::int64_t{period})
            .bind(5, QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar(u'0')));
        figure.bind(6, code).run();
        figure.reset();
        ++rows;
    };
    for (int s = 1; s <= salespeople; ++s) {
        const QString code = QStringLiteral("S%1").arg(s, 5, 10, QChar(u'0'));
        for (const char* job : {"101", "102", "103"}) {
            for (int week = 1; week <= 52; ++week) add("1", QStringLiteral("W") + job, "2005", week, code);
            for (int month = 1; month <= 12; ++month)
                add("1", QStringLiteral("M") + job, "2005", month, code);
            add("1", QStringLiteral("Y") + job, "2005", 94, code);
            add("1", QStringLiteral("Y") + job, "2004", 93, code);
        }
        add("3", QStringLiteral("Y101"), "2005", 94, code);
        add("3", QStringLiteral("Y101"), "2004", 93, code);
        for (int name = 0; s % 50 != 0 && name < (s % 100 == 1 ? 2 : 1); ++name) {
            staff.bind(1, code).bind(2, QStringLiteral("業務員 %1%2").arg(s).arg(QChar(u'a' + name))).run();
            staff.reset();
        }
    }
    db.exec("COMMIT");
    return rows;
}

// The shell's statements, with the period of the fills: week 3, month 2 of 2005 (ROC year 94).
QString shellScript(const QString& statement) {
    return QStringLiteral(
               ".bail on\n"
               ".parameter init\n"
               ".parameter set :Company \"'C01'\"\n"
               ".parameter set :YearText \"'2005'\"\n"
               ".parameter set :Week 3\n"
               ".parameter set :Month 2\n"
               ".parameter set :RocYear 94\n"
               ".mode list\n"
               ".separator |\n"
               ".nullvalue ''\n"
               ".timer on\n") +
           statement + QStringLiteral(";\n");
}

// One pass over FADMXX: the salesperson list with one conditional aggregate per figure column.
QString onePassStatement() {
    QString sql = QStringLiteral("SELECT XX005, MV002");
    for (const report::FigureColumn& column : report::figureColumns()) {
        sql += QStringLiteral(
                   ",\n  MAX(CASE WHEN COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2' AND XX002 = "
                   ":YearText "
                   "AND XX003 = :%3 THEN XX004 END)")
                   .arg(statistics::recordKindCode(column.kind), QLatin1String(column.job->code),
                        statistics::periodParameter(*column.job));
    }
    return sql + QStringLiteral("\nFROM FADMXX LEFT JOIN CMSMV ON XX005 = MV001\nGROUP BY XX005, MV002");
}

QStringList summaryLines(const report::Summary& summary) {
    QStringList lines;
    for (const report::SummaryRow& row : summary.rows) lines << report::shownCells(row).join(u'|');
    return lines;
}

QStringList gridLines(const platform::GridCellsModel& grid) {
    QStringList lines;
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.gridColumnCount(); ++c) cells << grid.cell(c, r);
        lines << cells.join(u'|');
    }
    return lines;
}

// The fill through FreeTDS against the TDS test server, the server answering at once and 1 ms
// late; the number of differing fills, or -1 when the server cannot start.
int throughFreeTds(const QStringList& grid, int runs) {
    std::unique_ptr<TdsServer> server;
    try {
        server = std::make_unique<TdsServer>();
    } catch (const std::exception& e) {
        std::printf("FreeTDS against the TDS test server: skipped, the server does not start: %s\n",
                    e.what());
        return -1;
    }
    server->setLogin(QStringLiteral("sa"), QStringLiteral("bench"), {QStringLiteral("C01")});
    std::vector<TdsServer::Column> columns{TdsServer::varchar(QStringLiteral("XX005"), 20),
                                           TdsServer::nvarchar(QStringLiteral("MV002"), 40)};
    for (const report::FigureColumn& column : report::figureColumns())
        columns.push_back(TdsServer::decimal(report::figureResultColumn(column), 20, 6));
    std::vector<TdsServer::Row> rows;
    for (const QString& line : grid) {
        TdsServer::Row row;
        for (const QString& cell : line.split(u'|'))
            row.push_back(cell.isEmpty() ? QJsonValue() : QJsonValue(cell));
        rows.push_back(row);
    }
    const QString statement = QString::fromStdString(
        platform::parseParameters(report::summaryStatement(platform::Dialect::TSql)).text);
    server->setReply(statement, TdsServer::Reply::result(columns, rows));

    platform::Connection connection;
    // The stand-in server does not encrypt: the figure is the summary's requests, not TLS.
    connection.setEngine({platform::Engine::SqlServer, QStringLiteral("FreeTDS"),
                          platform::TransportSecurity{false, false, {}}});
    connection.setConnectionTimeout(10);
    connection.setConnectionString(
        server->connectionString(QStringLiteral("sa"), QStringLiteral("bench"), QStringLiteral("C01")));
    platform::Query query;
    query.setConnection(&connection);
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 2);
    int differences = 0;
    bench::Samples atOnce, late;
    QElapsedTimer clock;
    auto fill = [&](int latency, bench::Samples& samples) {
        server->setLatency(latency);
        clock.start();
        report::SummaryReading reading;
        try {
            reading = report::readSummary(query, QStringLiteral("C01"), period);
        } catch (const std::exception& e) {
            std::printf("  a fill through FreeTDS failed: %s\n", e.what());
            ++differences;
            return;
        }
        samples.add(bench::elapsedMs(clock));
        differences +=
            bench::reportDifferences("a fill through FreeTDS", "grid", grid, summaryLines(reading.summary));
    };
    fill(0, atOnce);  // logs in and prepares the statement
    atOnce = {};
    const size_t requestsBefore = server->requests().size();
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            fill(0, atOnce);
            fill(1, late);
        } else {
            fill(1, late);
            fill(0, atOnce);
        }
    }
    const double requests = static_cast<double>(server->requests().size() - requestsBefore) / (2.0 * runs);
    std::printf("FreeTDS against the TDS test server, %.1f requests per fill:\n", requests);
    bench::printSamples("fill, the server answering at once", atOnce);
    bench::printSamples("fill, the server 1 ms late per request", late);
    bench::printRatio("fill 1 ms late / fill at once", late, atOnce);
    std::printf("  every fill equal to the grid, row by row: %s\n", differences == 0 ? "yes" : "NO");
    return differences;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int salespeople = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(bench::kMinimumRuns, std::atoi(argv[2])) : 7;
    bench::printLoad("at start");
    try {
        WindowOnDatabases window;
        QElapsedTimer clock;
        clock.start();
        const long long rows = generate(window.dbs.companyPath(), salespeople);
        std::printf("%d salespeople, %lld FADMXX rows, generated in %.0f ms\n", salespeople, rows,
                    bench::elapsedMs(clock));
        window.addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        std::atomic<long long> wait{0};
        std::atomic<long long> statements = 0;
        const QString folder = window.dbs.folder();
        gui::MainWindow& form =
            window.start(QDate(2005, 6, 15), [&wait, &statements, folder](platform::Connection& company) {
                company.setBackendFactory([&wait, &statements, folder](const platform::Connection& c) {
                    return std::make_unique<WaitingBackend>(
                        platform::openSqlite(folder, QStringLiteral("C01"), c.commandTimeout()), wait,
                        statements);
                });
            });
        if (!window.dialogs.shown.isEmpty()) throw std::runtime_error("start-up showed a box");
        form.show();
        controlsOf(form).yearBox->setText(QStringLiteral("2005"));
        controlsOf(form).weekBox->setText(QStringLiteral("3"));
        controlsOf(form).monthBox->setText(QStringLiteral("2"));

        const QString samePath = window.dbs.folder() + QStringLiteral("/summary.sql");
        const QString onePassPath = window.dbs.folder() + QStringLiteral("/one-pass.sql");
        for (const auto& [path, statement] :
             {std::pair{samePath, report::summaryStatement(platform::Dialect::Sqlite)},
              std::pair{onePassPath, onePassStatement()}}) {
            QFile script(path);
            if (!script.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write a script");
            script.write(shellScript(statement).toUtf8());
        }

        // One untimed fill, so that every side meets a warm cache and prepared statements.
        press(controlsOf(form).reportButton);
        const QStringList grid = gridLines(controlsOf(form).summaryGrid->cells());
        if (!window.dialogs.shown.isEmpty()) throw std::runtime_error("the fill showed a box");

        bench::Samples plain, waitHalf, waitOne, same, onePass, sameProcess, onePassProcess;
        long long statementsPerFill = -1;  // the same for every fill
        int differences = 0;
        auto fill = [&](std::chrono::microseconds w, bench::Samples& samples) {
            wait = w.count();
            statements = 0;
            clock.start();
            press(controlsOf(form).reportButton);
            samples.add(bench::elapsedMs(clock));
            if (statementsPerFill >= 0 && statements != statementsPerFill) ++differences;
            statementsPerFill = statements;
            differences += bench::reportDifferences("a fill", "grid", grid,
                                                    gridLines(controlsOf(form).summaryGrid->cells()));
            QCoreApplication::processEvents();
        };
        auto shell = [&](const QString& path, bench::Samples& statement, bench::Samples& process) {
            const bench::ShellRun run = bench::runShell(window.dbs.companyPath(), path);
            statement.add(run.statementMs);
            process.add(run.processMs);
            differences +=
                bench::reportDifferences(qPrintable(path.section(u'/', -1)), "grid", grid, run.lines);
        };
        const std::vector<std::function<void()>> sides{
            [&] { fill(std::chrono::microseconds(0), plain); },
            [&] { fill(std::chrono::microseconds(500), waitHalf); },
            [&] { fill(std::chrono::microseconds(1000), waitOne); },
            [&] { shell(samePath, same, sameProcess); },
            [&] { shell(onePassPath, onePass, onePassProcess); },
        };
        for (int i = 0; i < runs; ++i) {
            for (size_t s = 0; s < sides.size(); ++s) sides[(s + static_cast<size_t>(i)) % sides.size()]();
        }
        if (!window.dialogs.shown.isEmpty()) {
            std::printf("a fill showed: %s\n", qPrintable(window.dialogs.shown.join(u'\n')));
            ++differences;
        }

        std::printf("%lld grid rows, %lld statements per fill, %d runs a side, alternating\n",
                    static_cast<long long>(grid.size()), statementsPerFill, runs);
        bench::printSamples("program fill", plain);
        bench::printSamples("program fill, 0.5 ms added per statement", waitHalf);
        bench::printSamples("program fill, 1 ms added per statement", waitOne);
        bench::printSamples("shell: the summary statement (.timer)", same);
        bench::printSamples("shell: one pass over FADMXX (.timer)", onePass);
        bench::printSamples("shell: the summary statement, whole process", sameProcess);
        bench::printSamples("shell: one pass, whole process", onePassProcess);
        bench::printRatio("fill, 1 ms per statement / fill", waitOne, plain);
        bench::printRatio("fill, 0.5 ms per statement / fill", waitHalf, plain);
        bench::printRatio("fill / shell, the summary statement", plain, same);
        bench::printRatio("fill / shell, one pass", plain, onePass);
        std::printf("  every fill and shell result equal to the grid, row by row: %s\n",
                    differences == 0 ? "yes" : "NO");
        differences += std::max(0, throughFreeTds(grid, runs));
        bench::printLoad("at end");
        return differences == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_bench: %s\n", e.what());
        return 2;
    }
}
