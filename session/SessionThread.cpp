#include "session/SessionThread.h"

#include "statistics/Jobs.h"

#include <QSemaphore>

namespace session {

// The thread: its session and the object that takes its requests are made on it, live while its
// event loop runs, and go on it.
class SessionThread::Worker : public QThread {
  public:
    Worker(settings::DeploymentSettings deployment, QDate today)
        : deployment_(std::move(deployment)), today_(today) {}

    // Once started: where requests are posted, and the session they run on.
    QObject* inbox() const { return inbox_; }
    Session& session() const { return *session_; }
    void waitUntilReady() { ready_.acquire(); }

  protected:
    void run() override {
        QObject inbox;
        Session session(std::move(deployment_), today_);
        inbox_ = &inbox;
        session_ = &session;
        ready_.release();
        exec();
        session_ = nullptr;
        inbox_ = nullptr;
    }

  private:
    settings::DeploymentSettings deployment_;
    QDate today_;
    QObject* inbox_ = nullptr;
    Session* session_ = nullptr;
    QSemaphore ready_;
};

namespace {

settings::DeploymentSettings prepared(settings::DeploymentSettings deployment) {
    prepareProcess(deployment);
    return deployment;
}

}  // namespace

SessionThread::SessionThread(settings::DeploymentSettings deployment, QDate today, QObject* parent)
    : QObject(parent), worker_(std::make_unique<Worker>(prepared(std::move(deployment)), today)) {
    worker_->setObjectName(QStringLiteral("database"));
    worker_->start();
    worker_->waitUntilReady();
}

SessionThread::~SessionThread() {
    // Nothing runs on without its window: the job is stopped, a read in progress ends with its
    // statement, and what waits is dropped with the thread's queue.
    stopJob();
    worker_->session().interruptAll();
    worker_->quit();
    worker_->wait();
}

Session& SessionThread::session() {
    return worker_->session();
}

void SessionThread::post(Reply* reply, std::function<void()> work) {
    reply->setParent(this);
    if (!reply->replaces_.isEmpty()) {
        std::erase_if(pending_, [&](Reply* waiting) {
            int queued = Reply::Queued;
            if (waiting->replaces_ != reply->replaces_ ||
                !waiting->state_->compare_exchange_strong(queued, Reply::Dropped))
                return false;
            waiting->deleteLater();
            return true;
        });
    }
    if (!pending_.empty()) reply->queuedBehind_ = pending_.front()->what();
    pending_.push_back(reply);
    QMetaObject::invokeMethod(worker_->inbox(), std::move(work), Qt::QueuedConnection);
    if (pending_.size() == 1) emit busyChanged(true);
}

void SessionThread::runLater(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_->inbox(), std::move(work), Qt::QueuedConnection);
}

void SessionThread::answered(Reply* reply) {
    std::erase(pending_, reply);
    reply->finished_ = true;
    emit reply->finished();
    reply->deleteLater();
    if (pending_.empty()) emit busyChanged(false);
}

QString SessionThread::running() const {
    return pending_.empty() ? QString() : pending_.front()->what();
}

ReplyOf<statistics::JobOutcome>* SessionThread::runJob(const statistics::JobSpec& job,
                                                       const calendar::Period& period, quint64 batch) {
    auto stop = std::make_shared<StopToken>();
    jobStop_ = stop;
    return ask<statistics::JobOutcome>(
        QStringLiteral("作業 %1").arg(QLatin1String(job.code)),
        [&job, period, stop, batch](Session& s) { return s.runJob(job, period, stop.get(), batch); });
}

void SessionThread::stopJob() {
    if (jobStop_) jobStop_->stop();
}

}  // namespace session
