/*
 * Runs a list of jobs one after another on the session's database thread, under a lock that admits
 * one batch at a time. start() asks for the lock, advance() picks the next job, runCurrent() sends
 * it off and jobEnded() reports its outcome and advances again, until no job is left or the batch
 * is stopped. Answers arrive later through callbacks, so each step first checks what has happened
 * meanwhile, above all ended_. Every way out goes through end(), which gives the lock back and
 * emits finished() once. BatchHolder describes who holds the lock, as text that another connection
 * can read back.
 */
#include "session/BatchRun.h"

#include "session/SessionThread.h"

#include "base/FailureLog.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace session {

QString BatchHolder::text() const {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("face"), face},
                                                       {QStringLiteral("user"), user},
                                                       {QStringLiteral("host"), host},
                                                       {QStringLiteral("since"), since.toString(Qt::ISODate)}})
                                 .toJson(QJsonDocument::Compact));
}

BatchHolder BatchHolder::fromText(const QString& text) {
    // Text that is not a JSON object yields an empty one, so every field stays empty and
    // description() speaks of another connection.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    BatchHolder holder;
    holder.face = o.value(QStringLiteral("face")).toString();
    holder.user = o.value(QStringLiteral("user")).toString();
    holder.host = o.value(QStringLiteral("host")).toString();
    const QString since = o.value(QStringLiteral("since")).toString();
    holder.since = QDateTime::fromString(since, Qt::ISODate);
    // A time that does not parse as ISO is tried with a blank between date and time; if that fails
    // too, description() leaves the time out.
    if (!holder.since.isValid()) holder.since = QDateTime::fromString(since, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return holder;
}

QString BatchHolder::description() const {
    const auto tr = [](const char* text) { return QCoreApplication::translate("session::BatchHolder", text); };
    QString who;
    if (face == QLatin1String("window")) {
        who = tr("視窗");
    } else if (face == QLatin1String("command line")) {
        who = tr("命令列");
    } else if (face == QLatin1String("browser")) {
        who = tr("瀏覽器");
    } else {
        who = tr("另一個連線");
    }
    QString text = user.isEmpty() ? who : tr("%1（%2）").arg(who, user);
    if (!host.isEmpty()) text += tr("，在 %1").arg(host);
    if (since.isValid()) text += tr("，自 %1 起").arg(since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Replaces the whole text, a start time included, when nothing tells who the holder is.
    if (face.isEmpty() && user.isEmpty() && host.isEmpty()) text = tr("另一個連線（資料庫不告訴這個登入是誰）");
    return text;
}

BatchHolder BatchHolder::here(const QString& face, const QString& user) {
    BatchHolder holder;
    holder.face = face;
    holder.user = user;
    if (holder.user.isEmpty()) {
        // The account the process runs as stands in for a missing user; without an account entry
        // the user stays empty.
        if (const passwd* account = ::getpwuid(::geteuid())) holder.user = QString::fromLocal8Bit(account->pw_name);
    }
    holder.host = QSysInfo::machineHostName();
    // Kept in UTC, so that description() can show it in the reader's own local time.
    holder.since = QDateTime::currentDateTimeUtc();
    return holder;
}

BatchRun::BatchRun(SessionThread& database, QStringList jobCodes, std::function<calendar::Period()> periodOfJob,
                   QObject* parent)
    : QObject(parent), database_(database), batch_(std::move(jobCodes)), periodOfJob_(std::move(periodOfJob)) {}

// The period is copied into the function, so the caller's object need not outlive the constructor.
BatchRun::BatchRun(SessionThread& database, QStringList jobCodes, const calendar::Period& period, QObject* parent)
    : BatchRun(database, std::move(jobCodes), [period] { return period; }, parent) {}

BatchRun::~BatchRun() {
    // A batch dropped while its job runs stops that job; its answer is not awaited.
    if (jobRunning_) database_.stopJob();
}

void BatchRun::start() {
    if (started_) return;
    started_ = true;
    waitingSince_ = std::chrono::steady_clock::now();
    takeLock();
}

// One batch of a company at a time: the lock first, held by the session until the end.
void BatchRun::takeLock() {
    const BatchHolder me = holder_.face.isEmpty() ? BatchHolder::here(QStringLiteral("command line")) : holder_;
    database_.ask<std::optional<BatchHolder>>(
        this, QStringLiteral("批次鎖"), [me](Session& s) { return s.takeBatchLock(me); },
        [this](const Answer<std::optional<BatchHolder>>& answer) {
            // The batch ended while the lock was being asked for. end() saw lockTaken_ still
            // false, so a lock granted now has to be given back here.
            if (ended_) {
                if (!answer.failed() && !answer.result()) releaseLock();
                return;
            }
            if (answer.failed()) {
                // The lock could not be asked for: the jobs run, and fail on their own if the
                // database cannot be reached.
                advance();
                return;
            }
            // An empty result means the lock is ours; otherwise the result is the batch that holds
            // it.
            if (!answer.result()) {
                lockTaken_ = true;
                advance();
                return;
            }
            const BatchHolder running = *answer.result();
            // The wait counts from start(), not from the last try. With a limit of 5 seconds and
            // quick answers, tries fall at about 0, 2, 4 and 6 seconds, and the last one is
            // refused.
            if (std::chrono::steady_clock::now() - waitingSince_ < waitForOthers_) {
                if (!waitingTold_) emit waiting(running);
                waitingTold_ = true;
                QTimer::singleShot(std::chrono::seconds(2), this, [this] {
                    // stop() or breakOff() may have ended the batch during the pause.
                    if (!ended_) takeLock();
                });
                return;
            }
            refusedBy_ = running;
            emit refused(running);
            batch_.stop();
            end();
        });
}

void BatchRun::advance() {
    // A held batch only notes the step it was about to take; goOn() takes it after resume().
    if (held_ && !ended_) {
        heldStep_ = HeldStep::Advance;
        return;
    }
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
    // current_ stays set while its job runs, so jobRunning_ is needed to ignore a second answer to
    // the same question.
    if (ended_ || !current_ || jobRunning_) return;
    // A no ends the whole batch, not just this job.
    if (!runJob) {
        batch_.stop();
        end();
        return;
    }
    if (held_) {
        // The yes is remembered, so resuming runs the job without asking again.
        heldStep_ = HeldStep::RunCurrent;
        return;
    }
    runCurrent();
}

void BatchRun::hold() {
    if (ended_) return;
    // A running job is not interrupted; the hold takes effect at the next step.
    held_ = true;
}

void BatchRun::resume() {
    if (!held_) return;
    held_ = false;
    // The step runs from the event loop, after the caller of resume() has returned, and is dropped
    // if the batch is deleted first.
    QTimer::singleShot(0, this, [this] { goOn(); });
}

void BatchRun::goOn() {
    // Held again meanwhile, the step stays kept for the next resume().
    if (held_ || ended_) return;
    // Emptied before the step is taken, so two queued calls cannot take it twice, and the step can
    // note a new one if the batch is held again.
    switch (std::exchange(heldStep_, HeldStep::None)) {
    case HeldStep::Advance:
        advance();
        break;
    case HeldStep::RunCurrent:
        if (current_ && !jobRunning_) runCurrent();
        break;
    case HeldStep::None:
        break;
    }
}

void BatchRun::runCurrent() {
    // The job and period are copied for the answer, because jobEnded() clears current_. The period
    // is asked for anew for each job.
    const statistics::JobSpec job = *current_;
    const calendar::Period period = periodOfJob_();
    // Set before the signal, so that an answer() from one of its receivers is ignored.
    jobRunning_ = true;
    emit jobStarted(job, period);
    database_.runJob(this, job, period, batch_.sharedRead(),
                     [this, job, period](const Answer<statistics::JobOutcome>& answer) {
                         statistics::JobOutcome outcome;
                         // A failure to get an answer becomes an outcome carrying its cause, so
                         // jobEnded() handles both cases alike.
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
    // Cleared before the signals, so a receiver that calls stop() ends the batch at once; the
    // advance() below then finds ended_ set and starts nothing.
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
    if (outcome.noAnswer) {
        const QStringList notRun = batch_.notRun();
        if (!notRun.isEmpty())
            platform::FailureLog::write(
                QStringLiteral("batch"),
                QStringLiteral("The database did not answer job %1 in time, so the batch ends there; not run: %2")
                    .arg(QLatin1String(job.code), notRun.join(QStringLiteral(", "))),
                period.text(job.period));
    }
    current_.reset();
    // Goes straight to end(), since advance() would park the step if the batch had been held
    // again.
    if (brokenOff_) {
        end();
        return;
    }
    advance();
}

void BatchRun::stop() {
    if (ended_ || !started_) return;
    // A stop ends a hold: the batch ends when the running job has.
    held_ = false;
    batch_.stop();
    // The batch ends later, when the job's answer reaches jobEnded().
    if (jobRunning_) {
        database_.stopJob();
        return;
    }
    end();
}

// Unlike stop(), this also ends a batch that was never started, and brokenOff_ makes jobEnded()
// finish without looking for another job.
void BatchRun::breakOff() {
    if (ended_) return;
    brokenOff_ = true;
    held_ = false;
    batch_.stop();
    if (jobRunning_) {
        database_.stopJob();
        return;
    }
    end();
}

void BatchRun::end() {
    // Several paths can arrive here, for instance a stop() from a receiver followed by advance();
    // only the first one counts.
    if (ended_) return;
    ended_ = true;
    current_.reset();
    if (lockTaken_) {
        lockTaken_ = false;
        releaseLock();
    }
    emit finished();
}

// After the last job, on the same session. Asked for the database thread itself, so that it is
// given back even when this batch is gone by then; nobody waits for the answer.
void BatchRun::releaseLock() {
    database_.ask<int>(&database_, QStringLiteral("批次鎖"), [](Session& s) {
        s.releaseBatchLock();
        return 0;
    }, [](const Answer<int>&) {});
}

}  // namespace session
