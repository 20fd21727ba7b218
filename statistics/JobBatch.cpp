#include "statistics/JobBatch.h"

#include "statistics/JobList.h"

#include <atomic>

namespace statistics {

JobBatch::JobBatch(QStringList jobCodes) : codes_(std::move(jobCodes)) {
    if (codes_.size() > kMaxJobListItems) codes_.resize(kMaxJobListItems);
    int jobs = 0;
    bool yearJob = false;
    for (const QString& code : codes_) {
        if (const JobSpec* job = findJob(code)) {
            ++jobs;
            yearJob |= job->period == PeriodKind::Year;
        }
    }
    static std::atomic<quint64> batches{0};
    if (jobs > 1 && yearJob) sharedRead_ = ++batches;
}

const JobSpec* JobBatch::next() {
    while (!running_ && !stopRequested_ && !endedByNoAnswer_ && next_ < itemCount()) {
        const JobSpec* job = findJob(codes_[next_++]);
        if (job) {
            running_ = job;
            return job;
        }
        ++itemsDone_;  // names no job
    }
    return nullptr;
}

void JobBatch::finished(const JobOutcome& outcome) {
    if (!running_) return;
    if (outcome.stored) {
        ++stored_;
    } else if (outcome.stopped) {
        stoppedJob_ = running_;
        stopRequested_ = true;
    } else {
        ++failed_;
        endedByNoAnswer_ |= outcome.noAnswer;
    }
    running_ = nullptr;
    ++itemsDone_;
}

QStringList JobBatch::notRun() const {
    QStringList codes;
    for (int i = next_; i < itemCount(); ++i)
        if (const JobSpec* job = findJob(codes_[i])) codes << QLatin1String(job->code);
    return codes;
}

}  // namespace statistics
