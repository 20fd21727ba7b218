#pragma once

// The window's database thread: the one thread that owns the session and its connections. Windows
// ask it for work and get typed replies by signal, on their own thread; no window ever touches a
// connection. Requests run one at a time in the order they were asked: a read asked while a job
// runs waits its turn.

#include "session/Session.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace session {

// The answer to one request, delivered on the asking thread: finished() once, then the reply
// deletes itself (later), so a receiver reads it in its slot and keeps no pointer.
class Reply : public QObject {
    Q_OBJECT

  public:
    // What the request does, for the status line: "銷售趨勢", "作業 W101".
    const QString& what() const { return what_; }
    // What was running when this was asked, which it waits for; empty when it ran at once.
    const QString& queuedBehind() const { return queuedBehind_; }
    bool isFinished() const { return finished_; }
    // Why it failed: the message of what it raised; empty when it succeeded.
    const QString& failure() const { return failure_; }
    bool failed() const { return !failure_.isEmpty(); }

  signals:
    void finished();

  protected:
    explicit Reply(QString what) : what_(std::move(what)) {}

  private:
    friend class SessionThread;
    enum State { Queued, Running, Dropped };
    QString what_;
    QString replaces_;
    QString queuedBehind_;
    QString failure_;
    bool finished_ = false;
    // Queued, running or dropped; the database thread takes it from Queued to Running, the asking
    // thread from Queued to Dropped, whichever comes first.
    std::shared_ptr<std::atomic<int>> state_ = std::make_shared<std::atomic<int>>(Queued);
};

template <class T>
class ReplyOf final : public Reply {
  public:
    explicit ReplyOf(QString what) : Reply(std::move(what)) {}
    // The result; only after finished() without a failure.
    const T& result() const { return *result_; }

  private:
    friend class SessionThread;
    std::optional<T> result_;
};

class SessionThread : public QObject {
    Q_OBJECT

  public:
    // Starts the thread; the session is made on it with these settings and today's date.
    SessionThread(settings::DeploymentSettings deployment, QDate today, QObject* parent = nullptr);
    // Stops the job that runs, drops what waits, and ends the thread once the running request has
    // ended; its session and connections go on that thread.
    ~SessionThread() override;

    // Runs `work` on the thread after what was asked before; the caller takes the result from the
    // future when it needs it, waiting then: for start-up, which the window waits for as it always
    // has, while it builds its controls meanwhile. The future fails as `work` fails.
    template <class T>
    std::future<T> begin(std::function<T(Session&)> work);
    // The same, waiting for the result at once.
    template <class T>
    T call(std::function<T(Session&)> work) {
        return begin<T>(std::move(work)).get();
    }

    // Runs `work` on the thread after what was asked before; the reply comes on this object's
    // thread. `what` names the request for the status line. A request with a `replaces` key drops
    // every request of the same key that waits and has not started: their replies never come, as
    // an answer to a question asked again would be stale.
    template <class T>
    ReplyOf<T>* ask(const QString& what, std::function<T(Session&)> work, const QString& replaces = {});

    // The job, stoppable by stopJob() while it waits or runs.
    ReplyOf<statistics::JobOutcome>* runJob(const statistics::JobSpec& job, const calendar::Period& period,
                                            quint64 batch = 0);
    // Stops the job last asked by runJob(): it does not start, or its statement is interrupted and
    // it rolls back. A job that has ended is not touched.
    void stopJob();

    // Whether requests are asked and not yet answered.
    bool busy() const { return !pending_.empty(); }
    // What runs now, or empty.
    QString running() const;

  signals:
    // A request was asked or answered.
    void busyChanged(bool busy);

  private:
    // On the session's thread only.
    Session& session();
    void post(Reply* reply, std::function<void()> work);
    void runLater(std::function<void()> work);
    void answered(Reply* reply);

    class Worker;
    std::unique_ptr<Worker> worker_;
    std::deque<Reply*> pending_;  // asked and not yet answered, in order; the first runs
    std::shared_ptr<StopToken> jobStop_;
};

// ---------------------------------------------------------------------------------------------

template <class T>
std::future<T> SessionThread::begin(std::function<T(Session&)> work) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    runLater([this, promise, work = std::move(work)] {
        try {
            promise->set_value(work(session()));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

template <class T>
ReplyOf<T>* SessionThread::ask(const QString& what, std::function<T(Session&)> work,
                               const QString& replaces) {
    auto* reply = new ReplyOf<T>(what);
    reply->replaces_ = replaces;
    post(reply, [this, reply, state = reply->state_, work = std::move(work)] {
        // On the session's thread: nothing for a dropped request; the result goes back by a queued
        // call to this object.
        int queued = Reply::Queued;
        if (!state->compare_exchange_strong(queued, Reply::Running)) return;
        std::optional<T> result;
        QString failure;
        try {
            result.emplace(work(session()));
        } catch (const platform::Exception& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, reply, result = std::move(result), failure]() mutable {
                reply->result_ = std::move(result);
                reply->failure_ = failure;
                answered(reply);
            },
            Qt::QueuedConnection);
    });
    return reply;
}

}  // namespace session
