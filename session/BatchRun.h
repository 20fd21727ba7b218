#pragma once

// One batch over a database thread, as every face runs the job list: the jobs in list order, each
// its own transaction with its run record, an item whose code names no job skipped, until the
// list ends, a Stop, or a failure outside the jobs breaks it off. The faces present it: the
// window asks its question before each job and shows the failure box, the command line writes a
// line per stored job, the browser shows the progress.

#include "calendar/Period.h"
#include "statistics/JobBatch.h"
#include "statistics/Jobs.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace session {

class SessionThread;

// Who runs a batch, as a batch of the same company that finds it running is told: the face it was
// started from ("window", "command line", "browser"), the user, the machine, and when.
struct BatchHolder {
    QString face;
    QString user;
    QString host;
    QDateTime since;

    // As the company's batch lock keeps it (JSON), and back; a text that is none gives an empty
    // holder (who is not known).
    QString text() const;
    static BatchHolder fromText(const QString& text);
    // "the browser of alice on desk-7, since 2026-12-18 09:30:15", in the user's language; what
    // is not known is left out.
    QString description() const;
    // This process: its user and machine, now.
    static BatchHolder here(const QString& face, const QString& user = QString());
};

class BatchRun : public QObject {
    Q_OBJECT

  public:
    // The jobs `jobCodes` name, in their order, on `database`'s session; each runs on the period
    // `periodOfJob` gives when it starts (the window reads its boxes then).
    BatchRun(SessionThread& database, QStringList jobCodes, std::function<calendar::Period()> periodOfJob,
             QObject* parent = nullptr);
    // Every job on one period.
    BatchRun(SessionThread& database, QStringList jobCodes, const calendar::Period& period,
             QObject* parent = nullptr);
    ~BatchRun() override;

    // Whether each job waits for answer() to questionAsked() before it starts; it does not by
    // default.
    void setAskBeforeEachJob(bool ask) { askBeforeEachJob_ = ask; }
    // Who runs this batch: one batch of a company runs at a time, across every face and machine
    // (Session::takeBatchLock()), and one that finds another running is told this of it.
    void setHolder(const BatchHolder& holder) { holder_ = holder; }
    // How long a batch that finds another of its company running waits for it to end (the
    // command line); without it, it ends at once, refused (the window, the browser).
    void setWaitForOthers(std::chrono::seconds atMost) { waitForOthers_ = atMost; }
    // Starts the first job, or asks about it; once.
    void start();
    // The answer to questionAsked(): the job runs, or the batch ends before it as a Stop ends it.
    void answer(bool runJob);
    // No job starts after this; the job running is interrupted and rolls back, and the batch ends
    // when it has. A stop while a question waits ends the batch at once.
    void stop();
    // Ends the batch at once, the remaining items not run: a failure outside the jobs (a box that
    // could not be shown). Only between jobs.
    void breakOff();
    // Holds the batch before its next job (the window's close question): a job already running
    // ends as it would and is told as ever, but no job is asked about or starts, and the batch
    // does not end, until resume(). An answer() meanwhile is kept until then. A stop() while held
    // ends the batch as it would.
    void hold();
    // Goes on where the hold kept the batch, from the event loop once the caller has returned.
    void resume();
    bool held() const { return held_; }

    // The batch's counts so far, and how it ended once it has.
    const statistics::JobBatch& progress() const { return batch_; }
    bool started() const { return started_; }
    bool ended() const { return ended_; }
    bool brokenOff() const { return brokenOff_; }
    // The batch that was running when this one was refused, if it was.
    const std::optional<BatchHolder>& refusedBy() const { return refusedBy_; }
    // The job asked about or running; nothing between jobs and after the end.
    const std::optional<statistics::JobSpec>& currentJob() const { return current_; }
    // Whether the current job's statements run (its question has been answered).
    bool jobRunning() const { return jobRunning_; }

  signals:
    // Another batch of the company runs: this one waits for it, or has been refused (and ends).
    void waiting(const BatchHolder& running);
    void refused(const BatchHolder& running);
    // Before each job when asking: answer() says whether it runs.
    void questionAsked(const statistics::JobSpec& job);
    void jobStarted(const statistics::JobSpec& job, const calendar::Period& period);
    // How a job ended: its figures and run record stored, or neither (failed, or stopped by the
    // user). The outcome tells the rows added or the cause.
    void jobStored(const statistics::JobSpec& job, const calendar::Period& period,
                   const statistics::JobOutcome& outcome);
    void jobFailed(const statistics::JobSpec& job, const calendar::Period& period,
                   const statistics::JobOutcome& outcome);
    void jobStopped(const statistics::JobSpec& job, const calendar::Period& period);
    // The batch has ended; progress() says how.
    void finished();

  private:
    void takeLock();
    void releaseLock();
    void advance();
    void runCurrent();
    void jobEnded(const statistics::JobSpec& job, const calendar::Period& period, statistics::JobOutcome outcome);
    void end();
    // What the batch would have done had it not been held.
    enum class HeldStep { None, Advance, RunCurrent };
    void goOn();

    SessionThread& database_;
    statistics::JobBatch batch_;
    std::function<calendar::Period()> periodOfJob_;
    bool askBeforeEachJob_ = false;
    bool started_ = false;
    bool ended_ = false;
    bool brokenOff_ = false;
    bool jobRunning_ = false;
    bool held_ = false;
    HeldStep heldStep_ = HeldStep::None;
    std::optional<statistics::JobSpec> current_;
    BatchHolder holder_;
    std::chrono::seconds waitForOthers_{0};
    std::chrono::steady_clock::time_point waitingSince_{};
    bool waitingTold_ = false;
    bool lockTaken_ = false;
    std::optional<BatchHolder> refusedBy_;
};

}  // namespace session
