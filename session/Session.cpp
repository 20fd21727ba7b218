/*
 * Runs start-up, the jobs, the reads, the import of targets and the batch lock over the data
 * module's two connections. startUp() comes first: it sets the company code that the later calls
 * put into their reads and the lock's name, and it configures both connections. After it, the work
 * goes through one company query, made on first use and shared by the reads and the job runner.
 * Start-up hands its failures back in its result, while most reads let theirs reach the caller.
 * Other threads come in only through StopToken and interruptAll().
 */
#include "session/Session.h"

#include "session/BatchRun.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "data/DataModule.h"
#include "settings/LoginSettings.h"
#include "statistics/JobList.h"

#include <utility>

namespace session {

void prepareProcess(const settings::DeploymentSettings& deployment) {
    try {
        platform::prepareEngine(deployment.engine);
    } catch (const platform::Exception&) {
    }
}

// Done, like a value outside the enum, gives an empty name.
QString stepName(StartUpStep step) {
    switch (step) {
        case StartUpStep::LoadLoginSettings:
            return QStringLiteral("LoadLoginSettings");
        case StartUpStep::CheckSettings:
            return QStringLiteral("CheckSettings");
        case StartUpStep::InitToday:
            return QStringLiteral("InitToday");
        case StartUpStep::ShowDefaultPeriod:
            return QStringLiteral("ShowDefaultPeriod");
        case StartUpStep::ConfigureCompanyConnection:
            return QStringLiteral("ConfigureCompanyConnection");
        case StartUpStep::ConfigureSystemConnection:
            return QStringLiteral("ConfigureSystemConnection");
        case StartUpStep::LoadJobList:
            return QStringLiteral("LoadJobList");
        case StartUpStep::Done:
            break;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

void StopToken::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    // Interrupting under the lock keeps end() from resuming the connection in between; an
    // interrupt that landed after that resume would hit whatever the connection ran next.
    if (running_) running_->interrupt();
}

bool StopToken::stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

// The check and the registration share one lock, so a stop either comes first and the job does not
// start, or comes later and finds the connection to interrupt. stopped_ is never cleared, so a
// stopped token refuses every later job too.
bool StopToken::begin(platform::Connection& connection) {
    const std::lock_guard lock(mutex_);
    if (stopped_) return false;
    running_ = &connection;
    return true;
}

void StopToken::end() {
    platform::Connection* connection = nullptr;
    {
        const std::lock_guard lock(mutex_);
        // Once running_ is cleared, a later stop() only sets the flag. Without a begin() that
        // succeeded there is no connection here, and nothing is resumed.
        connection = std::exchange(running_, nullptr);
    }
    // A stop that came after the job's last statement has nothing left to stop.
    if (connection) connection->resume();
}

// ---------------------------------------------------------------------------------------------

Session::Session(settings::DeploymentSettings deployment, QDate today, const ConnectionSetup& companySetup)
    : dataModule_(std::make_unique<DataModule>(nullptr, std::move(deployment))), todayDate_(today) {
    if (companySetup) companySetup(dataModule_->companyDb());
}

// Defined here because the header only declares DataModule, and unique_ptr needs the complete type
// to delete it.
Session::~Session() = default;

const settings::DeploymentSettings& Session::deployment() const {
    return dataModule_->deployment();
}

// `step` is set before each piece of work, so the handlers below can name the one that threw. If
// the week lookup fails, failedStep is InitToday: ran(LoadLoginSettings) is true and
// ran(InitToday) false. A step the plan leaves out counts as run once a later one is reached.
StartUp Session::startUp(const StartUpPlan& plan) {
    StartUp result;
    StartUpStep step = StartUpStep::LoadLoginSettings;
    try {
        companyCode_ = settings::readLoginSettings(deployment().windowsDirectory).companyCode;
        result.companyCode = companyCode_;

        if (plan.checkSettingsFirst) {
            step = StartUpStep::CheckSettings;
            const settings::DeploymentSettings& d = deployment();
            // All three checks are made before the loop starts; the first problem in this order is
            // the one reported.
            for (const QString& problem :
                 {plan.currentWeek ? DataModule::initialSystemProblem(d) : QString(),
                  DataModule::companyProblem(d, companyCode_), DataModule::systemProblem(d, companyCode_)}) {
                if (!problem.isEmpty()) throw platform::Exception(problem);
            }
        }

        step = StartUpStep::InitToday;
        today_ = calendar::Today::of(todayDate_);
        // Stored before the lookup as well as after it, so that a failed lookup still leaves the
        // caller today's date.
        result.today = today_;
        if (plan.currentWeek) {
            // The query lives only in this block, so it is gone before configureSystem() changes
            // the connection it used.
            platform::Query query;
            query.setConnection(&dataModule_->systemDb());
            today_.week = static_cast<quint16>(calendar::lookUpCurrentWeek(query, today_.text));
        }
        result.today = today_;
        result.defaultPeriod = calendar::defaultPeriod(today_);

        step = StartUpStep::ConfigureCompanyConnection;
        dataModule_->configureCompany(companyCode_);
        step = StartUpStep::ConfigureSystemConnection;
        dataModule_->configureSystem(companyCode_);

        step = StartUpStep::LoadJobList;
        if (plan.jobList) {
            platform::Query query;
            query.setConnection(&dataModule_->systemDb());
            statistics::loadJobItems(query, [&](const QString& item) { result.jobItems << item; });
        }
        step = StartUpStep::Done;
    } catch (const platform::Exception& e) {
        result.failedStep = step;
        result.failure = e.message();
    } catch (const std::exception& e) {
        result.failedStep = step;
        result.failure = QString::fromUtf8(e.what());
    }
    return result;
}

platform::Query& Session::companyQuery() {
    // The query and the runner are made together and never replaced, so a reference handed out
    // stays valid as long as the session.
    if (!companyQuery_) {
        companyQuery_ = std::make_unique<platform::Query>();
        companyQuery_->setConnection(&dataModule_->companyDb());
        jobRunner_ = std::make_unique<statistics::JobRunner>(*companyQuery_);
    }
    return *companyQuery_;
}

statistics::JobOutcome Session::runJob(const statistics::JobSpec& job, const calendar::Period& period,
                                       StopToken* stop, quint64 batch) {
    // Called for its side effect: it makes jobRunner_, which is used below.
    companyQuery();
    if (stop && !stop->begin(dataModule_->companyDb())) {
        statistics::JobOutcome outcome;
        outcome.stopped = true;
        outcome.cause = platform::Cancelled().message();
        return outcome;
    }
    const statistics::JobOutcome outcome = jobRunner_->run(job, {companyCode_, period, batch});
    if (stop) stop->end();
    return outcome;
}

report::SummaryReading Session::readSummary(const calendar::Period& period) {
    return report::readSummary(companyQuery(), companyCode_, period);
}

SummaryFill Session::fillSummary(const calendar::Period& period) {
    SummaryFill fill;
    // Outside the try: without the summary there is nothing to show, so its failure goes to the
    // caller, while a failure of the state is only logged and noted.
    fill.reading = readSummary(period);
    try {
        // The summary's statement may have read the figure rows' part already.
        const std::vector<report::FigureRowCounts>& counts = fill.reading.figureRowCounts;
        // An empty list is passed as null, not as counts of nothing.
        fill.states =
            report::readPeriodState(companyQuery(), companyCode_, period, counts.empty() ? nullptr : &counts);
        fill.reading.summary.yearFiguresStamp =
            report::latestStamp(fill.states, report::yearQuantityColumn());
        for (const QString& message : report::futureRowMessages(fill.states, period))
            platform::FailureLog::write(QStringLiteral("the summary"), message, companyCode_);
    } catch (const platform::Exception& e) {
        platform::FailureLog::write(QStringLiteral("the period's state"), e.message());
        fill.stateProblem = e.message();
    }
    return fill;
}

report::TrendTable Session::readTrend(report::TrendRequest request) {
    // The figures are as of today: a period that ends later is counted to date.
    if (!request.asOf) request.asOf = todayDate_;
    report::TrendTable table = report::computeTrend(companyQuery(), request);
    table.companyCode = companyCode_;
    return table;
}

report::TrendWithTargets Session::readTrendWithTargets(const report::TrendRequest& request) {
    report::TrendWithTargets read{readTrend(request), {}};
    // The years come from the trend just read, so it has to be read first; yearTargets keeps their
    // order.
    for (int year : report::trendTargetYears(read.trend)) read.yearTargets.push_back(readYearTargets(year));
    return read;
}

report::OrdersBehind Session::readOrdersBehind(const report::FigureSource& source) {
    return report::readOrdersBehind(companyQuery(), source);
}

targets::YearTargets Session::readYearTargets(int year) {
    return targets::readYearTargets(companyQuery(), companyCode_, year);
}

report::ExportTable Session::targetsTemplate(int year) {
    // Read in full into a vector before readYearTargets() uses the same query again.
    const std::vector<report::ListedSalesperson> salespeople = report::readListedSalespeople(companyQuery());
    return report::targetsTemplate(salespeople, readYearTargets(year));
}

// `content` is taken by value because checkSalespeople() may add faults to it. A dry run still
// reads the known salespeople, so it reports the same faults as a real import, then returns the
// rows with `stored` false and no stamp.
TargetsImport Session::importTargets(targets::TargetFileContent content, bool dryRun) {
    TargetsImport result;
    if (content.faults.isEmpty()) targets::checkSalespeople(content, targets::readKnownSalespeople(companyQuery()));
    result.faults = content.faults;
    if (!result.faults.isEmpty()) return result;
    result.rows = targets::targetRows(content.targets);
    if (dryRun) return result;
    const targets::StoredTargets stored = targets::storeYearTargets(companyQuery(), companyCode_, content.targets);
    result.stored = true;
    result.stamp = stored.stamp;
    return result;
}

namespace {

// Taking and releasing must build the same name: company code AB gives "salesstats:AB".
QString batchLockName(const QString& companyCode) {
    return QStringLiteral("salesstats:") + companyCode;
}

}  // namespace

bool Session::mayAddFigureRows() {
    platform::Query& query = companyQuery();
    // Other dialects are not asked; the answer for them is yes.
    if (query.dialect() != platform::Dialect::TSql) return true;
    query.setSql(statistics::insertRightsStatement());
    query.open();
    // Both rights are needed: FIGURES 1 with RECORDS 0 gives false. The values are read before
    // close() ends the result.
    const bool may = query.fieldValue(QStringLiteral("FIGURES")).toInt() == 1 &&
                     query.fieldValue(QStringLiteral("RECORDS")).toInt() == 1;
    query.close();
    return may;
}

std::optional<BatchHolder> Session::takeBatchLock(const BatchHolder& me) {
    companyQuery();
    const std::optional<QString> held = dataModule_->companyDb().tryExclusiveLock(batchLockName(companyCode_), me.text());
    // No value means the lock is now ours. Text that cannot be read as a holder still counts as
    // held, and comes back as an empty BatchHolder.
    if (!held) return std::nullopt;
    return BatchHolder::fromText(*held);
}

void Session::releaseBatchLock() {
    dataModule_->companyDb().releaseExclusiveLock(batchLockName(companyCode_));
}

QString Session::readPeriodVersion(report::PeriodSource source, const calendar::Period& period) {
    return report::readPeriodVersion(companyQuery(), source, companyCode_, period);
}

void Session::keepConnectionsForgetPassword() {
    dataModule_->openAndForgetPassword(QString::fromUtf8(kSignInAgain));
}

// Touches only the connections, not companyQuery_, which the session's own thread may be making or
// using at that moment. Unlike StopToken::end(), nothing here resumes them.
void Session::interruptAll() {
    dataModule_->companyDb().interrupt();
    dataModule_->systemDb().interrupt();
}

}  // namespace session
