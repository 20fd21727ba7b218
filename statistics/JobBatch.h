#pragma once

#include "statistics/Jobs.h"

#include <QString>
#include <QStringList>

namespace statistics {

// The order of one batch, as every face runs the job list: the job codes of its items in list
// order, the item count taken once at the start, a code that names no job skipped without a word,
// until the list ends, the batch is stopped, or the database does not answer a job in time (each
// job after it would wait as long, so none is tried). Whoever runs the jobs (session::BatchRun) asks
// next() for each and tells finished() how it ended.
class JobBatch {
  public:
    // The codes of the job list's items (itemCode()), in list order.
    explicit JobBatch(QStringList jobCodes);

    // The job of the next item that names one; nothing once the list has ended or the batch has
    // been stopped.
    const JobSpec* next();
    // How the job next() gave last has ended.
    void finished(const JobOutcome& outcome);
    // No job starts after this; the one running is the caller's to stop.
    void stop() { stopRequested_ = true; }
    bool stopRequested() const { return stopRequested_; }

    // A job found the database not answering in time: the batch ended there.
    bool endedByNoAnswer() const { return endedByNoAnswer_; }
    // The codes of the items after the last one dealt with that name a job: the jobs not run when
    // the batch ended early.
    QStringList notRun() const;
    // A stop ended the batch: it stopped a job, or came before the list's end.
    bool wasStopped() const { return stoppedJob_ || (stopRequested_ && itemsDone_ < itemCount()); }
    int itemCount() const { return static_cast<int>(codes_.size()); }
    // The items dealt with so far, the running one not included.
    int itemsDone() const { return itemsDone_; }
    int stored() const { return stored_; }
    int failed() const { return failed_; }
    // The job stopped while it ran, if one was.
    const JobSpec* stoppedJob() const { return stoppedJob_; }
    // The read its jobs share (JobInputs::batch): a batch that lists a year job and another job
    // reads the year's counted orders once, since the year job reads all of them anyway; 0 for
    // a batch whose jobs each read their own period.
    quint64 sharedRead() const { return sharedRead_; }

  private:
    QStringList codes_;
    int itemsDone_ = 0;
    int next_ = 0;
    const JobSpec* running_ = nullptr;
    const JobSpec* stoppedJob_ = nullptr;
    int stored_ = 0;
    int failed_ = 0;
    bool stopRequested_ = false;
    bool endedByNoAnswer_ = false;
    quint64 sharedRead_ = 0;
};

}  // namespace statistics
