#pragma once

#include "statistics/Jobs.h"

#include <QString>
#include <QStringList>

namespace statistics {

// One batch run, as the run-all button and --run-all make it: every item of the job list in list
// order, the item count taken once at the start, an item whose code names no job skipped without
// a word, until the list ends or the batch is stopped. Whoever runs the jobs asks next() for each
// and tells finished() how it ended.
class JobBatch {
  public:
    explicit JobBatch(QStringList items);

    // The job of the next item that names one; nothing once the list has ended or the batch has
    // been stopped.
    const JobSpec* next();
    // How the job next() gave last has ended.
    void finished(const JobOutcome& outcome);
    // No job starts after this; the one running is the caller's to stop.
    void stop() { stopRequested_ = true; }

    bool stopRequested() const { return stopRequested_; }
    // A stop ended the batch: it stopped a job, or came before the list's end.
    bool wasStopped() const { return stoppedJob_ || (stopRequested_ && itemsDone_ < itemCount()); }
    int itemCount() const { return static_cast<int>(items_.size()); }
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
    QStringList items_;
    int itemsDone_ = 0;
    int next_ = 0;
    const JobSpec* running_ = nullptr;
    const JobSpec* stoppedJob_ = nullptr;
    int stored_ = 0;
    int failed_ = 0;
    bool stopRequested_ = false;
    quint64 sharedRead_ = 0;
};

}  // namespace statistics
