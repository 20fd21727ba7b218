#include "session/SessionThread.h"

#include "statistics/Jobs.h"

#include <QSemaphore>
#include <QThread>

namespace session {

// The thread: its session and the object that takes its requests are made on it, live while its
// event loop runs, and go on it.
class SessionThread::Worker : public QThread {
  public:
    Worker(settings::DeploymentSettings deployment, QDate today, ConnectionSetup companySetup)
        : deployment_(std::move(deployment)), today_(today), companySetup_(std::move(companySetup)) {}

    // Once started: where requests are posted, and the session they run on.
    QObject* inbox() const { return inbox_; }
    Session& session() const { return *session_; }
    void waitUntilReady() { ready_.acquire(); }

  protected:
    void run() override {
        QObject inbox;
        Session session(std::move(deployment_), today_, std::move(companySetup_));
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
    ConnectionSetup companySetup_;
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

SessionThread::SessionThread(settings::DeploymentSettings deployment, QDate today, ConnectionSetup companySetup,
                             QObject* parent)
    : QObject(parent),
      worker_(std::make_unique<Worker>(prepared(std::move(deployment)), today, std::move(companySetup))) {
    worker_->setObjectName(QStringLiteral("database"));
    worker_->start();
    worker_->waitUntilReady();
}

SessionThread::~SessionThread() {
    // Nothing runs on after its asker: the job is stopped, a read in progress ends with its
    // statement, and what waits is dropped with the thread's queue.
    for (const auto& request : pending_) {
        int queued = Queued;
        request->state->compare_exchange_strong(queued, Dropped);
        QObject::disconnect(request->askerGone);
    }
    stopJob();
    worker_->session().interruptAll();
    worker_->quit();
    worker_->wait();
}

Session& SessionThread::session() {
    return worker_->session();
}

QString SessionThread::post(std::shared_ptr<Request> request, std::function<void()> work) {
    // The same question asked again by the same asker: the one that waits would be answered stale.
    std::vector<std::shared_ptr<Request>> stale;
    for (const auto& waiting : pending_) {
        if (waiting->asker == request->asker && waiting->what == request->what) stale.push_back(waiting);
    }
    for (const auto& waiting : stale) drop(waiting);
    const QString queuedBehind = pending_.empty() ? QString() : pending_.front()->what;
    if (QObject* asker = request->asker) {
        // A request whose asker has gone never starts.
        request->askerGone = connect(asker, &QObject::destroyed, this,
                                     [this, weak = std::weak_ptr<Request>(request)] {
                                         if (const auto gone = weak.lock()) drop(gone);
                                     });
    }
    pending_.push_back(std::move(request));
    QMetaObject::invokeMethod(worker_->inbox(), std::move(work), Qt::QueuedConnection);
    if (pending_.size() == 1) emit busyChanged(true);
    return queuedBehind;
}

bool SessionThread::drop(const std::shared_ptr<Request>& request) {
    int queued = Queued;
    if (!request->state->compare_exchange_strong(queued, Dropped)) return false;
    QObject::disconnect(request->askerGone);
    removePending(request->id);
    return true;
}

void SessionThread::removePending(quint64 id) {
    const auto found = std::find_if(pending_.begin(), pending_.end(), [id](const auto& r) { return r->id == id; });
    if (found == pending_.end()) return;
    pending_.erase(found);
    if (pending_.empty()) emit busyChanged(false);
}

void SessionThread::runLater(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_->inbox(), std::move(work), Qt::QueuedConnection);
}

void SessionThread::answered(quint64 id) {
    const auto found = std::find_if(pending_.begin(), pending_.end(), [id](const auto& r) { return r->id == id; });
    if (found == pending_.end()) return;
    const std::shared_ptr<Request> request = *found;
    QObject::disconnect(request->askerGone);
    // Off the queue first: the answer may ask again.
    pending_.erase(found);
    if (request->asker) request->deliver();
    if (pending_.empty()) emit busyChanged(false);
}

void SessionThread::stopJob() {
    if (jobStop_) jobStop_->stop();
}

}  // namespace session
