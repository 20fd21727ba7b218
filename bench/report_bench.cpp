// The sales summary fill (1 + 7 x N statements through the window) against one set-based query
// that computes the same grid, run by the sqlite3 shell on the same database file.
//
//   report_bench [salespeople [thin]]   default 1000 salespeople with 200 FADMXX rows each; "thin"
//                                       gives each one row, to reach the grid's 65,534-row limit

#include "DM.h"
#include "Dialogs.h"
#include "EmbeddedSchema.h"
#include "LoginSettings.h"
#include "MAIN.h"
#include "OrderSummary.h"
#include "Period.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRuns = 5;

class CountingDialogs : public platform::Dialogs {
  public:
    QStringList shown;
    void showMessage(const QString& text) override { shown << text; }
    void warningIgnore(const QString& text) override { shown << text; }
    void messageBox(const QString& text, const QString&) override { shown << text; }
    void showFailure(const QString& message) override { shown << message; }
};

class Db {
  public:
    explicit Db(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open");
    }
    ~Db() { sqlite3_close(db_); }
    void exec(const char* sql) const { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr));
        return stmt;
    }
    void step(sqlite3_stmt* stmt) const {
        check(sqlite3_step(stmt));
        sqlite3_reset(stmt);
    }
    void check(int rc) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
};

// Per salesperson: this year's week (52), month (12) and year runs of the three quantity, amount
// and count jobs, this year's target, and last year's year runs and target: 200 rows; a thin one
// has this week's quantity only. One in fifty salespeople has no staff row, one in a hundred two.
long long generate(const QString& folder, int salespeople, bool thin) {
    {
        Db system(QDir(folder).filePath(QStringLiteral("system.db")));
        system.exec(platform::embedded::kSystemSchema);
        system.exec("INSERT INTO FCMSDT VALUES ('2005', 25, '20050612', '20050618')");
    }
    Db db(QDir(folder).filePath(QStringLiteral("C01.db")));
    db.exec(platform::embedded::kCompanySchema);
    db.exec("BEGIN");
    sqlite3_stmt* figure = db.prepare("INSERT INTO FADMXX VALUES ('C01', ?, ?, ?, ?, ?, ?, 'bench')");
    sqlite3_stmt* staff = db.prepare("INSERT INTO CMSMV VALUES (?, ?)");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cents(0, 9999999);
    long long rows = 0;
    auto add = [&](const char* kind, const std::string& job, const char* year, int period,
                   const std::string& code) {
        const std::string value =
            std::to_string(cents(random) / 100) + '.' + std::to_string(cents(random) % 100);
        sqlite3_bind_text(figure, 1, kind, -1, SQLITE_STATIC);
        sqlite3_bind_text(figure, 2, job.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(figure, 3, year, -1, SQLITE_STATIC);
        sqlite3_bind_int(figure, 4, period);
        sqlite3_bind_text(figure, 5, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(figure, 6, code.c_str(), -1, SQLITE_TRANSIENT);
        db.step(figure);
        ++rows;
    };
    for (int s = 1; s <= salespeople; ++s) {
        char code[16];
        std::snprintf(code, sizeof code, "S%05d", s);
        if (thin) {
            add("1", "W101", "2005", 3, code);
        } else {
            for (const char* job : {"101", "102", "103"}) {
                for (int week = 1; week <= 52; ++week) add("1", std::string("W") + job, "2005", week, code);
                for (int month = 1; month <= 12; ++month)
                    add("1", std::string("M") + job, "2005", month, code);
                add("1", std::string("Y") + job, "2005", 94, code);
                add("1", std::string("Y") + job, "2004", 93, code);
            }
            add("3", "Y101", "2005", 94, code);
            add("3", "Y101", "2004", 93, code);
        }
        for (int name = 0; s % 50 != 0 && name < (s % 100 == 1 ? 2 : 1); ++name) {
            const std::string text = "Staff " + std::to_string(s) + char('a' + name);
            sqlite3_bind_text(staff, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(staff, 2, text.c_str(), -1, SQLITE_TRANSIENT);
            db.step(staff);
        }
    }
    sqlite3_finalize(figure);
    sqlite3_finalize(staff);
    db.exec("COMMIT");
    db.exec(platform::embedded::kCompanyIndexes);
    return rows;
}

// The same grid in one statement: the salesperson list with one conditional aggregate per figure
// column, in a single pass over FADMXX.
constexpr const char* kSetBasedScript = R"sql(.parameter init
.parameter set @company "'C01'"
.parameter set @year "'2005'"
.parameter set @rocYear 94
.parameter set @week 3
.parameter set @month 2
.mode list
.separator |
.nullvalue ''
.timer on
.output %1
SELECT XX005, MV002,
  MAX(CASE WHEN XX001 = 'W101' AND XX003 = @week AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'W102' AND XX003 = @week AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'M101' AND XX003 = @month AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'M102' AND XX003 = @month AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'Y101' AND XX003 = @rocYear AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'Y102' AND XX003 = @rocYear AND XX000 = '1' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END),
  MAX(CASE WHEN XX001 = 'Y101' AND XX003 = @rocYear AND XX000 = '3' AND XX002 = @year AND COMPANY = @company
      THEN XX004 END)
FROM FADMXX LEFT JOIN CMSMV ON XX005 = MV001
GROUP BY XX005, MV002;
)sql";

// Processor time of this thread in milliseconds: the load others put on the machine leaves it be.
double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QStringList gridLines(const platform::GridModel& grid) {
    QStringList lines;
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.gridColumnCount(); ++c) cells << grid.cell(c, r);
        lines << cells.join(u'|');
    }
    lines.sort();
    return lines;
}

struct Timing {
    std::vector<double> clock, processor;  // milliseconds
};

Timing timeFills(TForm1& form, int runs) {
    Timing t;
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        const double cpu = cpuMilliseconds();
        clock.start();
        form.BitBtn2->click();
        t.clock.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        t.processor.push_back(cpuMilliseconds() - cpu);
        QCoreApplication::processEvents();
    }
    return t;
}

// The set-based query by the shell, its rows sorted into `lines`; its own timer gives the statement
// alone, the process time adds the shell's start.
Timing timeShell(const QString& folder, Timing& process, QStringList& lines) {
    const QString resultPath = QDir(folder).filePath(QStringLiteral("shell.txt"));
    const QString scriptPath = QDir(folder).filePath(QStringLiteral("query.sql"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the script");
    script.write(QString::fromLatin1(kSetBasedScript).arg(resultPath).toUtf8());
    script.close();
    const QRegularExpression timer(QStringLiteral("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"));
    Timing statement;
    QElapsedTimer clock;
    for (int i = 0; i < kRuns; ++i) {
        QProcess shell;
        shell.setStandardInputFile(scriptPath);
        clock.start();
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QDir(folder).filePath("C01.db")});
        shell.waitForFinished(-1);
        process.clock.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        const QString out = QString::fromUtf8(shell.readAllStandardOutput());
        const auto match = timer.match(out);
        if (shell.exitCode() != 0 || !match.hasMatch()) {
            throw std::runtime_error("sqlite3 failed: " + out.toStdString() +
                                     shell.readAllStandardError().toStdString());
        }
        statement.clock.push_back(match.captured(1).toDouble() * 1000);
        statement.processor.push_back((match.captured(2).toDouble() + match.captured(3).toDouble()) * 1000);
    }
    QFile result(resultPath);
    if (!result.open(QIODevice::ReadOnly)) throw std::runtime_error("no shell result");
    lines = QString::fromUtf8(result.readAll()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return statement;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int salespeople = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const bool thin = argc > 2 && QByteArray(argv[2]) == "thin";

    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const long long rows = generate(dir.path(), salespeople, thin);
    std::printf("%d salespeople, %lld FADMXX rows, generated in %.0f ms\n", salespeople, rows,
                static_cast<double>(clock.elapsed()));

    // The window on the embedded engine, as start-up leaves it for company C01.
    QFile login(QDir(dir.path()).filePath(QLatin1String(settings::kLoginFileName)));
    if (!login.open(QIODevice::WriteOnly)) return 1;
    login.write("[LOGIN_DS]\r\nMB001=C01\r\n");
    login.close();
    settings::DeploymentSettings deployment;
    deployment.engine.engine = platform::Engine::Embedded;
    deployment.serverAddress = dir.path();
    deployment.systemCatalog = QStringLiteral("system");
    deployment.windowsDirectory = dir.path();
    TFDM dataModule(nullptr, deployment);
    FDM = &dataModule;
    CountingDialogs dialogs;
    TForm1 form(dialogs, [] { return QDate(2005, 6, 15); });
    form.show();
    form.Edit1->setText(QStringLiteral("2005"));
    form.WSpinEdit->setText(QStringLiteral("3"));
    form.MSpinEdit->setText(QStringLiteral("2"));

    const Timing fills = timeFills(form, thin ? 2 : kRuns);
    if (!dialogs.shown.isEmpty()) {
        std::printf("the fill showed: %s\n", qPrintable(dialogs.shown.join(u'\n')));
        return 1;
    }
    const platform::GridModel& grid = form.StringGrid1->cells();
    const QStringList program = gridLines(grid);
    std::printf(
        "program fill, %lld statements, row count %d: median %.1f ms (first %.1f), processor %.1f ms\n",
        1 + 7LL * program.size(), grid.gridRowCount(), median(fills.clock), fills.clock.front(),
        median(fills.processor));
    if (thin) return 0;

    Timing process;
    QStringList shellLines;
    const Timing statement = timeShell(dir.path(), process, shellLines);
    std::printf(
        "sqlite3 shell, set-based query: median %.1f ms as a process, %.1f ms by its timer, processor %.1f "
        "ms\n",
        median(process.clock), median(statement.clock), median(statement.processor));
    std::printf("ratio fill / shell: %.2f by the clock (process), %.2f by processor time; target at most 3\n",
                median(fills.clock) / median(process.clock),
                median(fills.processor) / median(statement.processor));
    std::printf("grids equal: %s (%lld rows)\n", program == shellLines ? "yes" : "NO",
                static_cast<long long>(program.size()));

    // A refill that first empties a grid of the most rows a fill leaves.
    platform::GridModel& cells = form.StringGrid1->cells();
    for (int r = 1; r <= report::kMaxSalespersonRows; ++r) {
        for (int c = 0; c < cells.gridColumnCount(); ++c) cells.setCell(c, r, QStringLiteral("9999.99"));
    }
    cells.setGridRowCount(report::kMaxSalespersonRows + 1);
    QCoreApplication::processEvents();
    const Timing refill = timeFills(form, 1);
    std::printf("refill after a grid of %d rows: %.1f ms, processor %.1f ms\n",
                report::kMaxSalespersonRows + 1, refill.clock.front(), refill.processor.front());
    FDM = nullptr;
    return 0;
}
