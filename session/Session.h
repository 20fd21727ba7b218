#pragma once

// The session: everything the window and the command line ask of the databases, in one place and
// without widgets. It owns the data module and its two connections, runs start-up, the jobs and
// every read, and is used by one thread only: the command line's own, or the window's database
// thread (SessionThread).

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/OrdersBehind.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "report/TargetsTemplate.h"
#include "report/Trend.h"
#include "report/TrendTargets.h"
#include "settings/DeploymentSettings.h"
#include "statistics/Jobs.h"
#include "targets/TargetSheet.h"
#include "targets/TargetStore.h"
#include "targets/YearTargets.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DataModule;

namespace session {

struct BatchHolder;

// The failure of a statement whose connection was lost after its password was forgotten.
inline constexpr const char* kSignInAgain = "The connection to the database was lost: sign in again";

// What start-up does, its steps in their fixed order: the window names them in the failure log.
enum class StartUpStep {
    LoadLoginSettings,           // the company code from the login settings file
    CheckSettings,               // the command line's own: the settings faults, before any database work
    InitToday,                   // today, and today's week from the company calendar
    ShowDefaultPeriod,           // the period boxes (the window's own step; nothing to do here)
    ConfigureCompanyConnection,  // the company connection for the company code
    ConfigureSystemConnection,   // the system connection for the company code
    LoadJobList,                 // the job list from FCMSFL
    Done,
};
QString stepName(StartUpStep step);

// What a face needs of start-up: today's week only for a default week, the job list only for the
// jobs. The command line also wants the settings faults that would stop a connection found before
// any database work (CheckSettings): the system connection as the week lookup uses it, then both
// connections as the company code configures them.
struct StartUpPlan {
    bool currentWeek = true;
    bool jobList = true;
    bool checkSettingsFirst = false;
};

// What start-up found, up to the step that failed.
struct StartUp {
    QString companyCode;
    calendar::Today today;
    calendar::DefaultPeriod defaultPeriod;  // once InitToday has run
    QStringList jobItems;                   // as far as the job list was read
    StartUpStep failedStep = StartUpStep::Done;
    QString failure;  // its message

    bool ran(StartUpStep step) const { return failedStep > step; }
};

// What the engine needs of the process (platform::prepareEngine), done by the thread that starts
// the others before any of them runs: the environment is no thread's to change while others read
// it. A failure shows again, with its message, at the first use of a connection.
void prepareProcess(const settings::DeploymentSettings& deployment);

// A Stop for one job, from any thread: the job does not start, or its running statement is
// interrupted and the job rolls back.
class StopToken {
  public:
    void stop();
    bool stopped() const;

  private:
    friend class Session;
    // The job's thread, around its run: false when it was stopped before.
    bool begin(platform::Connection& connection);
    void end();

    mutable std::mutex mutex_;
    bool stopped_ = false;
    platform::Connection* running_ = nullptr;
};

// The window's summary: the reading, and the period's state beside it, which never stops the fill.
struct SummaryFill {
    report::SummaryReading reading;
    std::vector<report::ColumnState> states;
    QString stateProblem;  // why the state could not be read
    // The year's targets, for the pace of attainment, where the reader asked for them.
    std::optional<targets::YearTargets> yearTargets;
};

// What an import of targets did: the faults that stopped it (nothing stored), or the rows it stored
// (with the import's stamp) or, for a dry run, would store.
struct TargetsImport {
    QStringList faults;
    std::vector<targets::TargetRow> rows;
    bool stored = false;
    QString stamp;
};

// Applied to the company connection when a session makes it, before it opens: how a database
// reached some other way, or a shorter time-out, is set (Connection::setBackendFactory()).
using ConnectionSetup = std::function<void(platform::Connection& companyDb)>;

class Session {
  public:
    // Start-up takes today's date as `today` gives it.
    Session(settings::DeploymentSettings deployment, QDate today, const ConnectionSetup& companySetup = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const settings::DeploymentSettings& deployment() const;

    // Start-up's steps in their order; the first that fails ends it, and the result says which and
    // why. Today's week is read over the system connection in its first configuration, then both
    // connections are configured for the company code.
    StartUp startUp(const StartUpPlan& plan = {});
    const QString& companyCode() const { return companyCode_; }
    const calendar::Today& today() const { return today_; }

    // One job for a period, its statements in one transaction; never fails itself (the outcome
    // says how it ended, a failure is in the failure log). `stop` may stop it from another thread.
    // The jobs of one batch pass its JobBatch::sharedRead(), so that they read the orders once.
    statistics::JobOutcome runJob(const statistics::JobSpec& job, const calendar::Period& period,
                                  StopToken* stop = nullptr, quint64 batch = 0);

    // Whether this session's login may add the rows the jobs add (statistics::insertRightsStatement()).
    bool mayAddFigureRows();

    // The company's batch lock: one batch of a company runs at a time, across every face and
    // machine, held by the company connection's session from before the first job to after the
    // last (Connection::tryExclusiveLock()). Nothing when it is taken; else who holds it.
    std::optional<BatchHolder> takeBatchLock(const BatchHolder& me);
    void releaseBatchLock();

    // The reads; each fails with platform::Exception.
    report::SummaryReading readSummary(const calendar::Period& period);
    // The summary and the period's state, as the window fills its grid: the state's own failure is
    // logged and told beside the figures, as are figure rows stamped after the server's present
    // time, which are not shown.
    SummaryFill fillSummary(const calendar::Period& period);
    report::TrendTable readTrend(report::TrendRequest request);
    // The trend and the targets of the years its chart draws targets of (report::trendTargetYears()).
    report::TrendWithTargets readTrendWithTargets(const report::TrendRequest& request);
    report::OrdersBehind readOrdersBehind(const report::FigureSource& source);
    // The company's sales targets for a year as they count (targets::readYearTargets()).
    targets::YearTargets readYearTargets(int year);
    // The template of a year's targets: the summary's salespeople with their targets as they count.
    report::ExportTable targetsTemplate(int year);
    // An import of the targets a file gave (targets::readTargetSheet()): with faults, or a
    // salesperson the company does not know (targets::checkSalespeople()), nothing is stored and
    // the faults say why; otherwise the rows are added in one transaction with one stamp
    // (targets::storeYearTargets()), or for a dry run only listed. Fails with the database's message.
    TargetsImport importTargets(targets::TargetFileContent content, bool dryRun);
    // Whether the period's figures may have changed (report::readPeriodVersion()), read with this
    // session's own login.
    QString readPeriodVersion(report::PeriodSource source, const calendar::Period& period);
    // For a user signed in with their own login: opens both connections now and forgets the
    // password, so that no copy of it stays past the sign-in. A connection lost later does not
    // open again; what needs it fails with kSignInAgain. Fails as an opening fails.
    void keepConnectionsForgetPassword();

    // From any thread, when the program closes: the statement running on either connection is
    // stopped, and no other runs.
    void interruptAll();

  private:
    platform::Query& companyQuery();

    std::unique_ptr<DataModule> dataModule_;
    QDate todayDate_;
    calendar::Today today_;
    QString companyCode_;
    std::unique_ptr<platform::Query> companyQuery_;
    std::unique_ptr<statistics::JobRunner> jobRunner_;
};

}  // namespace session
