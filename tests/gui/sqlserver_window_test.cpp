// The whole program on SQL Server: the window runs on Engine=SqlServer, its statements go through
// the real FreeTDS driver to the stand-in server of tests/support/tds_server.py, and each case
// checks what the user sees and what reached the server.
#include "base/FailureLog.h"
#include "gui/AttainmentWindow.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryActions.h"
#include "gui/TrendWindow.h"
#include "report/OrdersBehind.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "report/Trend.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "support/TdsServer.h"
#include "support/TestCertificates.h"
#include "support/WindowOnDatabases.h"
#include "targets/TargetStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QStringEncoder>
#include <chrono>
#include <map>

using Reply = TdsServer::Reply;
using Clock = std::chrono::steady_clock;

namespace {

const QString kUser = QStringLiteral("sa");
const QString kPassword = QStringLiteral("s3cret;pw");
const QString kFailureBox = QStringLiteral("box|錯誤|資料發生錯誤,資料無法新增");

// A statement as it reaches the driver: its ":Name" parameters turned into "?".
QString sent(const QString& sql) {
    return TdsServer::normalise(QString::fromStdString(platform::parseParameters(sql).text));
}

// The names of a statement's parameters in the order of its "?" markers.
QStringList markerNames(const QString& sql) {
    const platform::ParsedStatement parsed = platform::parseParameters(sql);
    QStringList names;
    for (int index : parsed.occurrences) names << parsed.names[index];
    return names;
}

// The window started on the stand-in server on 18 March 2026 (week 12), with company C01 and the
// job list `jobs`.
class SqlServerWindow : public ::testing::Test, protected WindowOnDatabases {
  protected:
    void SetUp() override {
        server.setLogin(kUser, kPassword, {QStringLiteral("ERPSYS"), QStringLiteral("C01")});
        server.setReply(sent(calendar::currentWeekStatement()),
                        Reply::result({TdsServer::integer(QStringLiteral("DT002"))}, {{12}}));
        for (const statistics::JobSpec& job : statistics::jobTable()) {
            server.setReply(sent(statistics::jobBatchStatement(job)), Reply::rowCount(3));
            server.setReply(sent(statistics::jobBatchStatement(job, true, true)), Reply::rowCount(3));
        }
        // A batch's one read of the year's orders: its work table, then the pass that fills it.
        for (const QString& sql : statistics::yearOrdersStatements(platform::Dialect::TSql))
            server.setReply(sent(sql), Reply::rowCount(0));
        server.setReply(sent(statistics::openTransactionRollbackStatement()), Reply::rowCount(0));
        // No counted order's date is no date.
        server.setReply(sent(statistics::undatedOrdersStatement(platform::Dialect::TSql)),
                            Reply::result({TdsServer::varchar(QStringLiteral("TC001"), 4),
                                                      TdsServer::varchar(QStringLiteral("TC002"), 11),
                                                      TdsServer::varchar(QStringLiteral("TC003"), 8)},
                                                     {}));
        // FADMXX's XX006 holds a run's stamp.
        server.setReply(sent(statistics::stampWidthStatement()),
                        Reply::result({TdsServer::integer(QStringLiteral("Width"))}, {{20}}));
    }

    void setJobList(const std::vector<TdsServer::Row>& rows) {
        server.setReply(sent(statistics::jobListStatement()),
                        Reply::result({TdsServer::varchar(QStringLiteral("FL000"), 4),
                                       TdsServer::varchar(QStringLiteral("FL001"), 10),
                                       TdsServer::varchar(QStringLiteral("FL002"), 40)},
                                      rows));
    }

    // In clear unless `security` is given: these cases are about the statements; the encrypted
    // session has tests of its own, one of them here.
    gui::MainWindow& start(const platform::TransportSecurity& security = {false, false, {}},
                           session::ConnectionSetup companySetup = {}) {
        settings::DeploymentSettings s = deployment();
        s.engine = {platform::Engine::SqlServer, QStringLiteral("FreeTDS"), security};
        // The host a certificate names.
        s.serverAddress = QStringLiteral("localhost,%1").arg(server.port());
        s.alternateServer = s.serverAddress;
        s.sqlUser = kUser;
        s.sqlPassword = kPassword;
        s.systemCatalog = QStringLiteral("ERPSYS");
        return WindowOnDatabases::start(QDate(2026, 3, 18), s, std::move(companySetup));
    }

    // The summary's result columns, the name as `name`.
    static std::vector<TdsServer::Column> summaryColumns(const TdsServer::Column& name) {
        std::vector<TdsServer::Column> list{TdsServer::varchar(QStringLiteral("XX005"), 10), name};
        for (const report::FigureColumn& figure : report::figureColumns()) {
            const bool amount = figure.job->measure == statistics::Measure::Amount;
            list.push_back(
                TdsServer::decimal(report::figureResultColumn(figure), amount ? 18 : 38, amount ? 2 : 6));
        }
        return list;
    }

    // The statement texts the program may send, as the tests parse them.
    QSet<QString> knownStatements() const {
        QSet<QString> known{sent(calendar::currentWeekStatement()), sent(statistics::jobListStatement()),
                            sent(statistics::stampWidthStatement())};
        for (const statistics::JobSpec& job : statistics::jobTable())
            known << sent(statistics::jobBatchStatement(job)) << sent(statistics::jobBatchStatement(job, true, true));
        for (const QString& sql : statistics::yearOrdersStatements(platform::Dialect::TSql)) known << sent(sql);
        known << sent(statistics::openTransactionRollbackStatement());
        known << sent(statistics::undatedOrdersStatement(platform::Dialect::TSql));
        for (const QString& sql : platform::sqlServerLockStatements()) known << TdsServer::normalise(sql);
        return known;
    }

    // The requests that ran a statement (not the driver's own prepare and unprepare calls).
    std::vector<TdsServer::Request> runs() const {
        std::vector<TdsServer::Request> found;
        for (const auto& r : server.requests()) {
            if (r.kind == QStringLiteral("batch") ||
                (r.kind == QStringLiteral("rpc") && r.proc != QStringLiteral("sp_unprepare")))
                found.push_back(r);
        }
        return found;
    }

    QStringList jobMessages(std::initializer_list<const char*> codes) const {
        QStringList lines;
        for (const char* code : codes) lines << QStringLiteral("message||") + QLatin1String(code);
        return lines;
    }

    TdsServer server;
};

TEST_F(SqlServerWindow, StartUpReadsTheWeekAndTheJobListThroughFreeTds) {
    setJobList({{QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("週出貨數量統計")},
                {QStringLiteral("41"), QStringLiteral(" M102 "), QStringLiteral("月出貨金額統計 ")},
                {QStringLiteral("42"), QStringLiteral("Y101"), QStringLiteral("年度目標")}});
    gui::MainWindow& form = start();
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(form.today().week, 12);
    EXPECT_EQ(controls->weekBox->text(), QStringLiteral("11"));
    QStringList items;
    for (int i = 0; i < controls->jobList->count(); ++i) items << controls->jobList->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("W101_週出貨數量統計"),
                                  QStringLiteral("M102_月出貨金額統計"), QStringLiteral("Y101_年度目標")}));

    // The week lookup ran on the system database in its first configuration, the job list in its
    // final one: two logins to ERPSYS, both with the SQL login.
    const auto logins = server.requests(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 2u);
    for (const auto& login : logins) {
        EXPECT_EQ(login.raw[QStringLiteral("database")].toString(), QStringLiteral("ERPSYS"));
        EXPECT_EQ(login.raw[QStringLiteral("user")].toString(), kUser);
        EXPECT_EQ(login.raw[QStringLiteral("tds_version")].toString(), QStringLiteral("7.4"));
        EXPECT_TRUE(login.raw[QStringLiteral("password_matched")].toBool());
    }
    const auto week = server.requestsFor(sent(calendar::currentWeekStatement()));
    ASSERT_FALSE(week.empty());
    ASSERT_EQ(week.back().params.size(), 2u);
    for (const auto& p : week.back().params) {
        EXPECT_EQ(p.type, QStringLiteral("BIGVARCHAR"));
        EXPECT_EQ(p.value.toString(), QStringLiteral("20260318"));
    }
    RecordProperty("requests_at_start_up", static_cast<int>(server.requests().size()));
}

// Every statement of the batch reaches the server as the text the tests parse, each value with the
// type its column needs: texts as VARCHAR in the server's code page, the periods and the year as
// 4-byte integers.
TEST_F(SqlServerWindow, TheBatchSendsTheParsedStatementsWithTypedValues) {
    std::vector<TdsServer::Row> rows;
    for (const statistics::JobSpec& job : statistics::jobTable())
        rows.push_back({QStringLiteral("40"), QLatin1String(job.code), QStringLiteral("作業")});
    setJobList(rows);
    start();
    ASSERT_EQ(dialogs.shown, QStringList());
    controls->yearBox->setText(QStringLiteral("2026"));
    controls->weekBox->setText(QStringLiteral("10"));
    controls->monthBox->setText(QStringLiteral("3"));
    server.clearRequests();

    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown,
              jobMessages({"W101", "W102", "W103", "M101", "M102", "M103", "Y101", "Y102", "Y103"}));

    // The type each parameter must arrive with, by its name in the program's statements.
    const std::map<QString, QString> types = {
        {QStringLiteral("Company"), QStringLiteral("BIGVARCHAR")},
        {QStringLiteral("YearText"), QStringLiteral("BIGVARCHAR")},
        {QStringLiteral("DateFrom"), QStringLiteral("BIGVARCHAR")},
        {QStringLiteral("DateTo"), QStringLiteral("BIGVARCHAR")},
        {QStringLiteral("YearDigits"), QStringLiteral("BIGVARCHAR")},
        {QStringLiteral("Week"), QStringLiteral("INTN")},
        {QStringLiteral("Month"), QStringLiteral("INTN")},
        {QStringLiteral("RocYear"), QStringLiteral("INTN")},
        {QStringLiteral("Year"), QStringLiteral("INTN")},
    };
    const std::map<QString, QJsonValue> values = {
        {QStringLiteral("Company"), QStringLiteral("C01")},
        {QStringLiteral("YearText"), QStringLiteral("2026")},
        {QStringLiteral("Week"), 10},
        {QStringLiteral("Month"), 3},
        {QStringLiteral("RocYear"), 115},
        {QStringLiteral("Year"), 2026},
    };
    std::map<QString, QString> textOf;  // normalised sent text -> the program's text
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        for (const bool fromYearOrders : {false, true}) {
            const QString text = statistics::jobBatchStatement(job, true, fromYearOrders);
            textOf[sent(text)] = text;
        }
    }
    for (const QString& sql : statistics::yearOrdersStatements(platform::Dialect::TSql)) textOf[sent(sql)] = sql;
    {
        const QString sql = statistics::undatedOrdersStatement(platform::Dialect::TSql);
        textOf[sent(sql)] = sql;
    }
    const QSet<QString> known = knownStatements();
    int ran = 0;
    for (const auto& r : runs()) {
        const QString text = TdsServer::normalise(r.text).replace(
            QRegularExpression(QStringLiteral("@P\\d+")), QStringLiteral("?"));
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(known.contains(text));
        if (r.proc == QStringLiteral("sp_prepare") || text.contains(QStringLiteral("applock"))) continue;
        ++ran;
        const QStringList names = markerNames(textOf[text]);
        ASSERT_EQ(r.params.size(), static_cast<size_t>(names.size()));
        for (size_t i = 0; i < r.params.size(); ++i) {
            const QString& name = names[static_cast<qsizetype>(i)];
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(r.params[i].type, types.at(name));
            if (types.at(name) == QStringLiteral("INTN")) {
                EXPECT_EQ(r.params[i].size, 4);
            } else {
                EXPECT_EQ(r.params[i].collation, QStringLiteral("0404d00000"));
            }
            if (auto v = values.find(name); v != values.end()) {
                EXPECT_EQ(r.params[i].value, v->second);
            }
        }
    }
    // The width of XX006, asked once; the year's orders read once, into a work table made by a batch
    // of the session's own (a prepared statement's temporary table would go with it); one request
    // for each of the nine jobs, which sum their periods from the work table; the orders of the year
    // whose date is no date looked for once.
    EXPECT_EQ(ran, 1 + 2 + 9 + 1);
    const QString workTable = sent(statistics::yearOrdersStatements(platform::Dialect::TSql).front());
    ASSERT_EQ(server.requestsFor(workTable).size(), 1u);
    EXPECT_EQ(server.requestsFor(workTable).front().kind, QStringLiteral("batch"));
    for (const statistics::JobSpec& job : statistics::jobTable())
        EXPECT_EQ(server.requestsFor(sent(statistics::jobBatchStatement(job, true, true))).size(), 1u) << job.code;
    RecordProperty("requests_for_nine_jobs", static_cast<int>(server.requests(QStringLiteral("rpc")).size()));
}

// Each job costs one request: its two statements and the commit travel together, the first run
// of a job as one sp_prepexec, a job listed again as one sp_execute. No transaction request goes
// on its own. Before the first job the connection is asked once whether XX006 holds a run's
// stamp, and the batch reads the year's orders once: a batch that makes the work table, one
// sp_prepexec that fills it.
TEST_F(SqlServerWindow, TheBatchCostsOneRequestPerJob) {
    std::vector<TdsServer::Row> rows;
    for (const statistics::JobSpec& job : statistics::jobTable())
        rows.push_back({QStringLiteral("40"), QLatin1String(job.code), QStringLiteral("作業")});
    rows.push_back({QStringLiteral("41"), QStringLiteral("M101"), QStringLiteral("again")});
    rows.push_back({QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("again")});
    setJobList(rows);
    start();
    ASSERT_EQ(dialogs.shown, QStringList());
    server.clearRequests();
    press(controls->runAllButton);
    ASSERT_EQ(dialogs.shown.size(), 11);
    // The company's batch lock, taken before the first job and given back after the last.
    QStringList locks;
    for (const auto& e : server.lockEvents()) locks << e.call + u' ' + e.resource + u' ' + QString::number(e.result);
    EXPECT_EQ(locks, (QStringList{"sp_getapplock salesstats:C01 0", "sp_releaseapplock salesstats:C01 0"}));
    QStringList procs;
    for (const auto& r : server.requests())
        if (!r.text.contains(QStringLiteral("applock"))) procs << (r.kind == QStringLiteral("rpc") ? r.proc : r.kind);
    EXPECT_EQ(procs.count(QStringLiteral("sp_prepexec")), 1 + 1 + 1 + 9) << procs.join(u' ').toStdString();
    EXPECT_EQ(procs.count(QStringLiteral("sp_execute")), 2) << procs.join(u' ').toStdString();
    EXPECT_EQ(procs.count(QStringLiteral("batch")), 1) << procs.join(u' ').toStdString();
    EXPECT_EQ(procs.count(QStringLiteral("transaction")), 0) << procs.join(u' ').toStdString();
    EXPECT_EQ(procs.size(), 2 + 1 + 1 + 2 + 11)
        << procs.join(u' ').toStdString();  // the company login, the width, the undated orders, the year's orders, then the jobs
    RecordProperty("requests_for_eleven_jobs", static_cast<int>(procs.size()));
}

// Each job is one transaction in one request: XACT_ABORT on, begin, its two statements in the
// job's order with the figure rows alone counted, commit. When the server refuses it, the job's
// failure box shows and one more request rolls back whatever the server left open; the failure
// log holds the server's message and the job's period, never the password.
TEST_F(SqlServerWindow, EachJobIsOneTransactionAndAFailedOneIsRolledBack) {
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        SCOPED_TRACE(job.code);
        const QString batch = statistics::jobBatchStatement(job);
        const QString figures = statistics::figureRowStatement(job, platform::Dialect::TSql);
        const QString record = statistics::runRecordStatement(job);
        const bool weekJob = job.period == statistics::PeriodKind::Week;
        EXPECT_TRUE(
            batch.startsWith(QStringLiteral("SET XACT_ABORT ON;\nSET NOCOUNT ON;\nBEGIN TRANSACTION;\n")));
        const qsizetype first = batch.indexOf(weekJob ? record : figures);
        const qsizetype second = batch.indexOf(weekJob ? figures : record);
        EXPECT_GT(first, 0);
        EXPECT_GT(second, first);
        EXPECT_TRUE(batch.contains(QStringLiteral("SET NOCOUNT OFF;\n") + figures +
                                   QStringLiteral(";\nSET NOCOUNT ON;")));
        EXPECT_GT(batch.indexOf(QStringLiteral("COMMIT TRANSACTION;")), second);
    }

    std::vector<TdsServer::Row> rows;
    for (const statistics::JobSpec& job : statistics::jobTable())
        rows.push_back({QStringLiteral("40"), QLatin1String(job.code), QStringLiteral("作業")});
    setJobList(rows);
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        // The message holds the password, which must never reach the log.
        server.setReply(
            sent(statistics::jobBatchStatement(job, true, true)),
            Reply::error(547, 16, 0,
                         QStringLiteral("%1 refused for '%2'").arg(QLatin1String(job.code), kPassword)));
    }
    start();
    controls->yearBox->setText(QStringLiteral("2026"));
    controls->weekBox->setText(QStringLiteral("10"));
    controls->monthBox->setText(QStringLiteral("3"));
    server.clearRequests();
    QFile log(platform::FailureLog::path());
    const qint64 logStart = log.exists() ? log.size() : 0;
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown.count(kFailureBox), 9);

    // The look for orders whose date is no date ("SELE"), the width question, the pass that fills
    // the batch's work table ("INSE"); then each job's request, refused, and the rollback after it.
    const QString rollback = sent(statistics::openTransactionRollbackStatement());
    QStringList steps, expected{QStringLiteral("SELE"), QStringLiteral("width"), QStringLiteral("INSE")};
    for (const auto& r : server.requests()) {
        if (r.kind == QStringLiteral("transaction")) steps << QStringLiteral("transaction");
        if (r.kind != QStringLiteral("rpc") || r.text.contains(QStringLiteral("applock"))) continue;
        const QString text = TdsServer::normalise(r.text).replace(
            QRegularExpression(QStringLiteral("@P\\d+")), QStringLiteral("?"));
        steps << (text == rollback                                  ? QStringLiteral("rollback")
                  : text == sent(statistics::stampWidthStatement()) ? QStringLiteral("width")
                                                                    : text.left(4));
    }
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        Q_UNUSED(job);
        expected << QStringLiteral("SET ") << QStringLiteral("rollback");
    }
    EXPECT_EQ(steps, expected);

    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(written.contains(kPassword)) << written.toStdString();
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        SCOPED_TRACE(job.code);
        const QString period = calendar::Period::fromBoxes(QStringLiteral("2026"), 10, 3).text(job.period);
        EXPECT_TRUE(written.contains(QStringLiteral("job %1 (%2): ").arg(QLatin1String(job.code), period)))
            << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("%1 refused for '***'").arg(QLatin1String(job.code))))
            << written.toStdString();
    }

    // Once the server takes them, each job is its one request again.
    for (const statistics::JobSpec& job : statistics::jobTable())
        server.setReply(sent(statistics::jobBatchStatement(job, true, true)), Reply::rowCount(3));
    server.clearRequests();
    dialogs.shown.clear();
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown.count(kFailureBox), 0);
    size_t rpcs = 0;
    for (const auto& r : server.requests(QStringLiteral("rpc"))) rpcs += !r.text.contains(QStringLiteral("applock"));
    EXPECT_EQ(rpcs, 1u + 1u + 9u);  // the look for undated orders, the pass, the jobs (beside the batch lock)
    EXPECT_EQ(server.requests(QStringLiteral("transaction")).size(), 0u);
}

// A job whose statement the server refuses shows the failure box and nothing more; the batch goes
// on with the next job.
TEST_F(SqlServerWindow, AServerErrorInAJobGivesTheFailureBoxOnly) {
    setJobList({{QStringLiteral("41"), QStringLiteral("M101"), QStringLiteral("月")},
                {QStringLiteral("41"), QStringLiteral("M102"), QStringLiteral("月")}});
    server.setReply(sent(statistics::jobBatchStatement(statistics::jobByCode("M101"))),
                    Reply::error(208, 16, 1, QStringLiteral("Invalid object name 'COPTC'.")));
    start();
    dialogs.shown.clear();
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown,
              (QStringList{QStringLiteral("message||M101"), kFailureBox, QStringLiteral("message||M102")}));
    // What the server may have left open of M101 is rolled back; M102 runs.
    EXPECT_EQ(server.requestsFor(sent(statistics::openTransactionRollbackStatement())).size(), 1u);
    EXPECT_FALSE(
        server.requestsFor(sent(statistics::jobBatchStatement(statistics::jobByCode("M102")))).empty());
}

// The server drops the connection in the middle of the batch: that job fails at once with its
// box, the next job logs in afresh and runs, and so does the next press of the button.
TEST_F(SqlServerWindow, ALostConnectionFailsOneJobAndTheNextOnesReconnect) {
    setJobList({{QStringLiteral("41"), QStringLiteral("M101"), QStringLiteral("月")},
                {QStringLiteral("41"), QStringLiteral("M102"), QStringLiteral("月")}});
    server.setReplies(sent(statistics::jobBatchStatement(statistics::jobByCode("M101"))),
                      {Reply::drop(), Reply::rowCount(2)});
    start();
    dialogs.shown.clear();
    const auto start = Clock::now();
    press(controls->runAllButton);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0);  // a hang check
    EXPECT_EQ(dialogs.shown,
              (QStringList{QStringLiteral("message||M101"), kFailureBox, QStringLiteral("message||M102")}));
    EXPECT_FALSE(
        server.requestsFor(sent(statistics::jobBatchStatement(statistics::jobByCode("M102")))).empty());

    dialogs.shown.clear();
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown, jobMessages({"M101", "M102"}));
    // ERPSYS twice at start-up, C01 once for the first press and once after the drop.
    EXPECT_EQ(server.requests(QStringLiteral("login")).size(), 4u);
}

// A batch's work table lasts as long as its session: after the server drops the connection, the
// next job logs in afresh and the batch reads the year's orders again there. A pass the server
// refuses leaves each job to read its own period.
TEST_F(SqlServerWindow, TheBatchsWorkTableIsReadAgainOnANewSessionOrItsJobsReadTheirOwnPeriods) {
    setJobList({{QStringLiteral("42"), QStringLiteral("Y101"), QStringLiteral("年")},
                {QStringLiteral("42"), QStringLiteral("Y102"), QStringLiteral("年")}});
    const statistics::JobSpec& y101 = statistics::jobByCode("Y101");
    const statistics::JobSpec& y102 = statistics::jobByCode("Y102");
    const QStringList read = statistics::yearOrdersStatements(platform::Dialect::TSql);
    const QString workTable = sent(read.front()), pass = sent(read.back());
    server.setReplies(sent(statistics::jobBatchStatement(y101, true, true)), {Reply::drop(), Reply::rowCount(2)});
    start();
    dialogs.shown.clear();
    server.clearRequests();
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown,
              (QStringList{QStringLiteral("message||Y101"), kFailureBox, QStringLiteral("message||Y102")}));
    const auto made = server.requestsFor(workTable);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0].connection, made[1].connection);
    EXPECT_EQ(server.requestsFor(pass).size(), 2u);
    EXPECT_EQ(server.requestsFor(sent(statistics::jobBatchStatement(y102, true, true))).size(), 1u);

    server.setReply(pass, Reply::error(241, 16, 1,
                                       QStringLiteral("Conversion failed when converting date and/or time from "
                                                      "character string.")));
    server.clearRequests();
    dialogs.shown.clear();
    press(controls->runAllButton);
    EXPECT_EQ(dialogs.shown, jobMessages({"Y101", "Y102"}));
    EXPECT_EQ(server.requestsFor(pass).size(), 1u);
    EXPECT_EQ(server.requestsFor(sent(statistics::jobBatchStatement(y101))).size(), 1u);
    EXPECT_EQ(server.requestsFor(sent(statistics::jobBatchStatement(y102))).size(), 1u);
}

// A statement that outlasts its time-out is cancelled and fails soon after it; the next job runs.
// The program's time-out is 30 s; the test shortens it.
TEST_F(SqlServerWindow, AStatementPastItsTimeOutIsCancelledAndTheNextJobRuns) {
    setJobList({{QStringLiteral("41"), QStringLiteral("M101"), QStringLiteral("月")},
                {QStringLiteral("41"), QStringLiteral("M102"), QStringLiteral("月")}});
    server.setReply(sent(statistics::jobBatchStatement(statistics::jobByCode("M101"))),
                    Reply::rowCount(2).after(60));
    start({false, false, {}}, [](platform::Connection& company) {
        EXPECT_EQ(company.commandTimeout(), 30);
        company.setCommandTimeout(3);
    });
    dialogs.shown.clear();
    const auto start = Clock::now();
    press(controls->runAllButton);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(dialogs.shown,
              (QStringList{QStringLiteral("message||M101"), kFailureBox, QStringLiteral("message||M102")}));
    EXPECT_GE(seconds, 2.5);
    EXPECT_LT(seconds, 3.0 + 5.0);
    EXPECT_EQ(server.requests(QStringLiteral("attention")).size(), 1u);
    EXPECT_FALSE(
        server.requestsFor(sent(statistics::jobBatchStatement(statistics::jobByCode("M102")))).empty());
}

// The company C_KVA logs in with the integrated login: FreeTDS turns to Kerberos, and without a
// ticket it gives up before any LOGIN7 leaves the machine. The user sees the driver's message.
TEST_F(SqlServerWindow, TheIntegratedLoginWithoutAKerberosTicketSaysSo) {
    setCompanyCode("C_KVA");
    setJobList({{QStringLiteral("41"), QStringLiteral("M101"), QStringLiteral("月")}});
    const QByteArray saved = qgetenv("KRB5CCNAME");
    const bool hadCache = qEnvironmentVariableIsSet("KRB5CCNAME");
    qputenv("KRB5CCNAME", ("FILE:" + QDir(dbs.folder()).filePath(QStringLiteral("no-ticket"))).toUtf8());
    start();
    // The week lookup runs before the system connection is configured, so with the SQL login; the
    // job list already needs the integrated one.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("Unable to connect to data source")))
        << dialogs.shown[0].toStdString();
    dialogs.shown.clear();
    controls->jobList->appendItem(QStringLiteral("M101_月"));
    press(controls->runAllButton);
    // The environment changes only while no other thread runs.
    controls.reset();
    form.reset();
    database.reset();
    if (hadCache)
        qputenv("KRB5CCNAME", saved);
    else
        qunsetenv("KRB5CCNAME");
    EXPECT_EQ(dialogs.shown, (QStringList{QStringLiteral("message||M101"), kFailureBox}));
    const auto logins = server.requests(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1u);  // only the week lookup's SQL login ever arrived
    EXPECT_FALSE(logins[0].raw[QStringLiteral("integrated")].toBool());
}

// The summary through FreeTDS: one request fills the grid. DECIMAL figures of 15 to 18 significant
// digits and the edge values of (18,2) and (38,6) show exact to the last digit; staff names in
// NVARCHAR and in code-page-950 VARCHAR show the right characters.
TEST_F(SqlServerWindow, TheSummaryShowsExactFiguresAndChineseNames) {
    setJobList({});
    const QString summary = sent(report::summaryStatement(platform::Dialect::TSql));
    const auto columns = summaryColumns;
    const QJsonValue null;
    const std::vector<TdsServer::Row> rows = {
        {QStringLiteral("S01"), QStringLiteral("王小明"), QStringLiteral("12.000000"),
         QStringLiteral("1234567890123.45"), QStringLiteral("123456789012.345678"),
         QStringLiteral("9999999999999999.99"), QStringLiteral("-99999999999999999999999999999999.999999"),
         QStringLiteral("0.01"), QStringLiteral("500.500000")},
        {QStringLiteral("S02"), QStringLiteral("林志玲"), null, null, null, null, null, null,
         QStringLiteral("7")},
    };
    server.setReplies(summary,
                      {Reply::result(columns(TdsServer::nvarchar(QStringLiteral("MV002"), 20)), rows),
                       Reply::result(columns(TdsServer::varchar(QStringLiteral("MV002"), 20)), rows)});
    // The period's state: the week jobs ran (one of them before stamps), the others not; targets.
    std::vector<TdsServer::Column> stateColumns;
    TdsServer::Row state;
    for (const report::FigureColumn& figure : report::figureColumns()) {
        const QString n = QString::number(figure.column);
        stateColumns.push_back(TdsServer::integer(QStringLiteral("RUNS") + n));
        stateColumns.push_back(TdsServer::integer(QStringLiteral("ROWS") + n));
        stateColumns.push_back(TdsServer::varchar(QStringLiteral("STAMP") + n, 20));
        stateColumns.push_back(TdsServer::integer(QStringLiteral("FUTURE") + n));
        const bool week = figure.job->period == statistics::PeriodKind::Week;
        const bool target = report::isTargetColumn(figure);
        state.push_back(week ? 1 : 0);
        state.push_back(week || target ? 2 : 0);
        state.push_back(figure.column == 2 ? QJsonValue(QStringLiteral("20261215081500000"))
                                           : QJsonValue(QString()));
        state.push_back(0);
    }
    server.setReply(sent(report::periodStateStatement(platform::Dialect::TSql)), Reply::result(stateColumns, {state}));
    start();
    ASSERT_EQ(dialogs.shown, QStringList());
    controls->yearBox->setText(QStringLiteral("2026"));
    controls->weekBox->setText(QStringLiteral("10"));
    controls->monthBox->setText(QStringLiteral("3"));
    const QString stateLine = QStringLiteral(
                                  "已計算：週數量（%1）；週金額　尚未計算："
                                  "月數量、月金額、年數量、年金額　年目標值：有")
                                  .arg(QDateTime(QDate(2026, 12, 15), QTime(8, 15), Qt::UTC)
                                           .toLocalTime()
                                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QStringList expected = {
        QStringLiteral("S01|王小明|12|1234567890123.45|123456789012.345678|9999999999999999.99|"
                       "-99999999999999999999999999999999.999999|0.01|500.5"),
        QStringLiteral("S02|林志玲|||||||7"),
    };
    for (const char* type : {"NVARCHAR", "VARCHAR in code page 950"}) {
        SCOPED_TRACE(type);
        server.clearRequests();
        press(controls->reportButton);
        EXPECT_EQ(dialogs.shown, QStringList());
        const platform::GridCellsModel& grid = controls->summaryGrid->cells();
        ASSERT_EQ(grid.gridRowCount(), 3);
        QStringList shown;
        for (int r = 1; r < 3; ++r) {
            QStringList cells;
            for (int c = 0; c < 9; ++c) cells << grid.cell(c, r);
            shown << cells.join(u'|');
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(controls->statusLine->text(), stateLine);
        // One request for the summary, the statement and its values typed as the columns need
        // them; one more for the period's state.
        const auto rpcs = server.requestsFor(summary);
        ASSERT_EQ(rpcs.size(), 1u);
        EXPECT_EQ(server.requests(QStringLiteral("rpc")).size(), 2u);
        QStringList types;
        for (const auto& p : rpcs[0].params) types << p.type;
        const QStringList names = markerNames(report::summaryStatement(platform::Dialect::TSql));
        for (qsizetype i = 0; i < names.size() && i < types.size(); ++i) {
            const bool text = names[i] == QStringLiteral("Company") || names[i] == QStringLiteral("YearText");
            EXPECT_EQ(types[i], text ? QStringLiteral("BIGVARCHAR") : QStringLiteral("INTN"))
                << names[i].toStdString();
        }
        EXPECT_EQ(types.size(), names.size());
        RecordProperty(std::string("requests_per_fill_") + (type[0] == 'N' ? "nvarchar" : "varchar"),
                       static_cast<int>(server.requests().size()));
    }
}

// The race through FreeTDS: the year job's request takes its time on the server; the trend and the
// orders behind a figure asked meanwhile wait for it, then run on the same session one request
// after the other, and show the server's figures; the job stores. Stop during a job's request
// reaches the server as an attention, the job's transaction is rolled back, the batch ends.
TEST_F(SqlServerWindow, ReadsWaitForTheRunningJobAndStopCancelsItOnTheServer) {
    setJobList({{QStringLiteral("42"), QStringLiteral("Y101"), QStringLiteral("年")},
                {QStringLiteral("42"), QStringLiteral("Y102"), QStringLiteral("年")}});
    const QJsonValue null;
    server.setReply(sent(report::summaryStatement(platform::Dialect::TSql)),
                    Reply::result(summaryColumns(TdsServer::nvarchar(QStringLiteral("MV002"), 20)),
                                  {{QStringLiteral("S01"), QStringLiteral("王小明"), null, null, null, null,
                                    QStringLiteral("9.000000"), null, QStringLiteral("20.000000")}}));
    const std::vector<TdsServer::Column> trendColumns{
        TdsServer::integer(QStringLiteral("PART")), TdsServer::varchar(QStringLiteral("CODE"), 10), TdsServer::nvarchar(QStringLiteral("NAME"), 20),
        TdsServer::integer(QStringLiteral("PERIOD_YEAR")), TdsServer::integer(QStringLiteral("PERIOD")),
        TdsServer::decimal(QStringLiteral("FIGURE"), 38, 6)};
    for (const auto& [measure, figure] : {std::pair{report::TrendMeasure::Amount, "34.500000"},
                                          std::pair{report::TrendMeasure::Quantity, "12.000000"}}) {
        server.setReply(
            sent(report::trendStatement(measure, calendar::PeriodKind::Week, platform::Dialect::TSql)),
            Reply::result(trendColumns, {{1, QStringLiteral("S01"), QStringLiteral("王小明"), 2026, 10,
                                          QString::fromLatin1(figure)}}));
    }
    const statistics::JobSpec& year = statistics::jobByCode("Y101");
    server.setReply(
        sent(report::ordersBehindStatement(year, platform::Dialect::TSql)),
        Reply::result(
            {TdsServer::varchar(QStringLiteral("TC001"), 4), TdsServer::varchar(QStringLiteral("TC002"), 11),
             TdsServer::varchar(QStringLiteral("TC003"), 8), TdsServer::varchar(QStringLiteral("TC006"), 10),
             TdsServer::decimal(QStringLiteral("QUANTITY"), 18, 3),
             TdsServer::decimal(QStringLiteral("AMOUNT"), 38, 6)},
            {{QStringLiteral("3221"), QStringLiteral("A1"), QStringLiteral("20260305"), QStringLiteral("S01"),
              QStringLiteral("12.000"), QStringLiteral("34.500000")}}));
    // Attainment reads the year's targets for its pace: none here.
    server.setReply(sent(targets::yearTargetsStatement(platform::Dialect::TSql)),
                    Reply::result({TdsServer::nvarchar(QStringLiteral("XX001"), 4), TdsServer::integer(QStringLiteral("XX003")),
                                   TdsServer::decimal(QStringLiteral("XX004"), 20, 6),
                                   TdsServer::nvarchar(QStringLiteral("XX005"), 10),
                                   TdsServer::nvarchar(QStringLiteral("STAMP"), 17)},
                                  {}));
    const QString yearJob = sent(statistics::jobBatchStatement(year, true, true));
    server.setReply(yearJob, Reply::rowCount(1).after(1.5));
    gui::MainWindow& form = start();
    ASSERT_EQ(dialogs.shown, QStringList());
    MainWindowControls c(form);
    c.yearBox->setText(QStringLiteral("2026"));
    c.weekBox->setText(QStringLiteral("10"));
    c.monthBox->setText(QStringLiteral("3"));
    press(c.reportButton);
    gui::SummaryActions& actions = form.summaryActions();
    actions.trendAction()->trigger();
    ASSERT_TRUE(settle());
    gui::TrendWindow* trend = actions.trendWindow();
    ASSERT_NE(trend, nullptr);
    server.clearRequests();
    dialogs.shown.clear();

    c.runAllButton->click();
    QElapsedTimer waited;
    waited.start();
    while (server.requestsFor(yearJob).empty() && waited.elapsed() < 10000) QCoreApplication::processEvents();
    ASSERT_FALSE(server.requestsFor(yearJob).empty());
    trend->measureBox()->setCurrentIndex(0);  // quantity
    actions.showOrdersBehind(report::yearQuantityColumn().column, 1);
    actions.attainmentAction()->trigger();
    ASSERT_TRUE(settle());

    EXPECT_EQ(dialogs.shown, jobMessages({"Y101", "Y102"}));
    ASSERT_TRUE(trend->trend().has_value());
    EXPECT_EQ(trend->trend()->request.measure, report::TrendMeasure::Quantity);
    ASSERT_EQ(trend->trend()->rows.size(), 1u);
    EXPECT_EQ(report::figureText(trend->trend()->rows[0].figures[12]), QStringLiteral("12"));
    ASSERT_NE(actions.ordersWindow(), nullptr);
    EXPECT_EQ(report::figureText(actions.ordersWindow()->orders().quantity), QStringLiteral("12"));
    ASSERT_NE(actions.attainmentWindow(), nullptr);
    EXPECT_EQ(actions.attainmentWindow()->attainment().rows[0].yearQuantityText, QStringLiteral("9"));
    // One request at a time on one session: the reads came after the year job's answer, in the
    // order they were asked, before the next job.
    QStringList order;
    QSet<int> connections;
    for (const auto& r : runs()) {
        if (r.text.contains(QStringLiteral("INTO #YEAR_ORDERS"))) continue;  // the batch's read
        if (r.text.contains(QStringLiteral("INSERT INTO FADMXY")) &&
            r.text.contains(QStringLiteral("'Y101'")))
            order << QStringLiteral("Y101");
        else if (r.text.contains(QStringLiteral("INSERT INTO FADMXY")) &&
                 r.text.contains(QStringLiteral("'Y102'")))
            order << QStringLiteral("Y102");
        else if (r.text.contains(QStringLiteral("PERIOD_YEAR")))
            order << QStringLiteral("trend");
        else if (r.text.contains(QStringLiteral("AS QUANTITY")))
            order << QStringLiteral("orders");
        else if (r.text.contains(QStringLiteral("'M101' AND t.XX003 BETWEEN 1 AND 12")))
            order << QStringLiteral("targets");
        else
            continue;
        connections << r.connection;
    }
    EXPECT_EQ(order, (QStringList{"Y101", "trend", "orders", "targets", "Y102"}));
    EXPECT_EQ(connections.size(), 1);
    EXPECT_TRUE(server.requests(QStringLiteral("attention")).empty());

    // Stop while the year job's request runs: an attention, the rollback, nothing more.
    server.setReply(yearJob, Reply::rowCount(1).after(60));
    server.clearRequests();
    dialogs.shown.clear();
    const auto stopStart = Clock::now();
    c.runAllButton->click();
    waited.restart();
    while (server.requestsFor(yearJob).empty() && waited.elapsed() < 10000) QCoreApplication::processEvents();
    c.stopButton->click();
    ASSERT_TRUE(settle());
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopStart).count(), 10.0);
    EXPECT_EQ(dialogs.shown, jobMessages({"Y101"}));
    EXPECT_EQ(server.requests(QStringLiteral("attention")).size(), 1u);
    EXPECT_FALSE(server.requestsFor(sent(statistics::openTransactionRollbackStatement())).empty());
    EXPECT_TRUE(
        server.requestsFor(sent(statistics::jobBatchStatement(statistics::jobByCode("Y102"), true, true))).empty());
    EXPECT_TRUE(c.statusLine->text().startsWith(QStringLiteral("批次已停止")));
    EXPECT_TRUE(c.statusLine->text().contains(QStringLiteral("Y101 已中止")));
    for (const auto& r : server.requests())
        EXPECT_NE(r.raw[QStringLiteral("reply")].toString(), QStringLiteral("unknown"))
            << r.text.toStdString();
}

// A statement of the summary that the server refuses ends the fill with the default failure box,
// which shows the server's own text; nothing of the fill shows.
TEST_F(SqlServerWindow, AServerErrorInTheSummaryShowsTheServersText) {
    setJobList({});
    server.setReply(sent(report::summaryStatement(platform::Dialect::TSql)),
                    Reply::error(208, 16, 1, QStringLiteral("Invalid object name 'CMSMV'.")));
    gui::MainWindow& form = start();
    press(controls->reportButton);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||"))) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("Invalid object name 'CMSMV'.")))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(controls->summaryGrid->cells().gridRowCount(), 2);
    EXPECT_FALSE(form.maximized());
    EXPECT_FALSE(form.summaryModel().summary().has_value());
}

}  // namespace

// By default the whole session is encrypted and the server verified: start-up, the batch and the
// summary run over TLS with a certificate for the host in ServerAddress, and someone reading the
// wire sees neither the login nor a statement or figure.
TEST_F(SqlServerWindow, StartUpTheBatchAndTheSummaryRunOverAVerifiedSession) {
    const TestCertificates& certificates = TestCertificates::get();
    server.setEncryption(TdsServer::Encryption::Full, certificates.localhost().certificate,
                         certificates.localhost().key);
    setJobList({{QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("週出貨數量統計")}});
    const QJsonValue null;
    server.setReply(sent(report::summaryStatement(platform::Dialect::TSql)),
                    Reply::result(summaryColumns(TdsServer::nvarchar(QStringLiteral("MV002"), 20)),
                                  {{QStringLiteral("S01"), QStringLiteral("王小明"),
                                    QStringLiteral("485.296000"), null, null, null, null, null, null}}));
    start(platform::TransportSecurity{true, false, certificates.authority()});
    ASSERT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(controls->jobList->count(), 1);
    controls->yearBox->setText(QStringLiteral("2026"));
    press(controls->runAllButton);
    press(controls->reportButton);
    EXPECT_EQ(dialogs.shown, jobMessages({"W101"}));
    EXPECT_EQ(controls->summaryGrid->cells().cell(2, 1), QStringLiteral("485.296"));

    QStringList sessions;
    for (const auto& prelogin : server.requests(QStringLiteral("prelogin")))
        sessions << prelogin.raw[QStringLiteral("session")].toString();
    ASSERT_GE(sessions.size(), 2);  // the system and the company database
    EXPECT_EQ(sessions.count(QStringLiteral("full")), sessions.size()) << sessions.join(u' ').toStdString();
    QStringEncoder toUcs2(QStringConverter::Utf16LE);
    const QList<QByteArray> onTheWire = server.receivedBytes();
    for (const QString& text :
         {kPassword, QStringLiteral("INSERT INTO FADMXX"), QStringLiteral("FROM FCMSFL"),
          QStringLiteral("COPTC"), QStringLiteral("2026")}) {
        SCOPED_TRACE(text.toStdString());
        for (const QByteArray& bytes : onTheWire) {
            EXPECT_FALSE(bytes.contains(text.toUtf8()));
            EXPECT_FALSE(bytes.contains(QByteArray(toUcs2(text))));
        }
    }
}
