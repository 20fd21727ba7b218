#include "session/BatchRun.h"

#include "session/SessionThread.h"

namespace session {

BatchRun::BatchRun(SessionThread& database, QStringList jobCodes, std::function<calendar::Period()> periodOfJob,
                   QObject* parent)
    : QObject(parent), database_(database), batch_(std::move(jobCodes)), periodOfJob_(std::move(periodOfJob)) {}

BatchRun::BatchRun(SessionThread& database, QStringList jobCodes, const calendar::Period& period, QObject* parent)
    : BatchRun(database, std::move(jobCodes), [period] { return period; }, parent) {}

BatchRun::~BatchRun() {
    // A batch dropped while its job runs stops that job; its answer is not awaited.
    if (jobRunning_) database_.stopJob();
}

void BatchRun::start() {
    if (started_) return;
    started_ = true;
    advance();
}

void BatchRun::advance() {
    const statistics::JobSpec* job = ended_ ? nullptr : batch_.next();
    if (!job) {
        end();
        return;
    }
    current_ = *job;
    if (askBeforeEachJob_) {
        emit questionAsked(*job);
        return;
    }
    runCurrent();
}

void BatchRun::answer(bool runJob) {
    if (ended_ || !current_ || jobRunning_) return;
    if (!runJob) {
        batch_.stop();
        end();
        return;
    }
    runCurrent();
}

void BatchRun::runCurrent() {
    const statistics::JobSpec job = *current_;
    const calendar::Period period = periodOfJob_();
    jobRunning_ = true;
    emit jobStarted(job, period);
    database_.runJob(this, job, period, batch_.sharedRead(),
                     [this, job, period](const Answer<statistics::JobOutcome>& answer) {
                         statistics::JobOutcome outcome;
                         if (answer.failed()) {
                             outcome.cause = answer.failure();
                         } else {
                             outcome = answer.result();
                         }
                         jobEnded(job, period, std::move(outcome));
                     });
}

void BatchRun::jobEnded(const statistics::JobSpec& job, const calendar::Period& period,
                        statistics::JobOutcome outcome) {
    jobRunning_ = false;
    // The receivers run first (the window's failure box), then the batch counts the job.
    if (outcome.stored) {
        emit jobStored(job, period, outcome);
    } else if (outcome.stopped) {
        emit jobStopped(job, period);
    } else {
        emit jobFailed(job, period, outcome);
    }
    batch_.finished(outcome);
    current_.reset();
    if (brokenOff_) {
        end();
        return;
    }
    advance();
}

void BatchRun::stop() {
    if (ended_ || !started_) return;
    batch_.stop();
    if (jobRunning_) {
        database_.stopJob();
        return;
    }
    end();
}

void BatchRun::breakOff() {
    if (ended_) return;
    brokenOff_ = true;
    batch_.stop();
    if (jobRunning_) {
        database_.stopJob();
        return;
    }
    end();
}

void BatchRun::end() {
    if (ended_) return;
    ended_ = true;
    current_.reset();
    emit finished();
}

}  // namespace session
