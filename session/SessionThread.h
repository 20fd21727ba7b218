#pragma once

// A database thread: the one thread that owns a session and its connections. Whoever asks gets a
// typed answer on its own thread, through the object it names as the asker; nobody else ever
// touches a connection. Requests run one at a time in the order they were asked: a read asked
// while a job runs waits its turn.

#include "session/Session.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace session {

// The answer to one request: its result, or why it failed.
template <class T>
class Answer {
  public:
    bool failed() const { return !result_; }
    // The message of what the request raised; empty when it succeeded.
    const QString& failure() const { return failure_; }
    // Only when it has not failed.
    const T& result() const { return *result_; }

  private:
    friend class SessionThread;
    std::optional<T> result_;
    QString failure_;
};

class SessionThread : public QObject {
    Q_OBJECT

  public:
    // Starts the thread; the session is made on it with these settings, today's date and the
    // company connection's set-up (see Session).
    SessionThread(settings::DeploymentSettings deployment, QDate today, ConnectionSetup companySetup = {},
                  QObject* parent = nullptr);
    // Stops the job that runs, drops what waits, and ends the thread once the running request has
    // ended; its session and connections go on that thread.
    ~SessionThread() override;

    // Runs `work` on the thread after what was asked before; the caller takes the result from the
    // future when it needs it, waiting then: for start-up, which the window waits for as it always
    // has, while it builds its controls meanwhile. The future fails as `work` fails.
    template <class T>
    std::future<T> begin(std::function<T(Session&)> work);

    // Runs `work` on the thread after what was asked before, then `onAnswer(const Answer<T>&)` on
    // this object's thread, through `asker`, which lives there:
    // - once `asker` is gone its work is dropped if it has not started, and its answer is never
    //   given;
    // - the same question (`what`) asked again by the same asker drops the one that still waits,
    //   as its answer would be stale.
    // `what` names the request for a status line ("銷售趨勢", "作業 W101"). Gives what was running
    // when it was asked, which it waits for; empty when it runs at once.
    template <class T, class OnAnswer>
    QString ask(QObject* asker, const QString& what, std::function<T(Session&)> work, OnAnswer onAnswer);

    // A job, stoppable by stopJob() while it waits or runs; asked as ask() asks.
    template <class OnAnswer>
    QString runJob(QObject* asker, statistics::JobSpec job, const calendar::Period& period, quint64 batch,
                   OnAnswer onAnswer);
    // Stops the job last asked by runJob(): it does not start, or its statement is interrupted and
    // it rolls back. A job that has ended is not touched.
    void stopJob();

    // Whether requests are asked and not yet answered.
    bool busy() const { return !pending_.empty(); }

  signals:
    // A request was asked, or the last one answered or dropped.
    void busyChanged(bool busy);

  private:
    enum State { Queued, Running, Dropped };
    struct Request {
        quint64 id = 0;
        QString what;
        QPointer<QObject> asker;
        std::shared_ptr<std::atomic<int>> state = std::make_shared<std::atomic<int>>(Queued);
        std::function<void()> deliver;  // on this object's thread, once the answer is in
        QMetaObject::Connection askerGone;
    };

    // On the session's thread only.
    Session& session();
    // Queues `request`, whose `work` runs on the session's thread; gives what it waits for.
    QString post(std::shared_ptr<Request> request, std::function<void()> work);
    void runLater(std::function<void()> work);
    // On this object's thread, when the request's work has ended.
    void answered(quint64 id);
    // Takes a request that has not started off the queue; false when it has.
    bool drop(const std::shared_ptr<Request>& request);
    void removePending(quint64 id);

    class Worker;
    std::unique_ptr<Worker> worker_;
    std::deque<std::shared_ptr<Request>> pending_;  // asked and not yet answered, in order; the first runs
    quint64 lastId_ = 0;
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

template <class T, class OnAnswer>
QString SessionThread::ask(QObject* asker, const QString& what, std::function<T(Session&)> work,
                           OnAnswer onAnswer) {
    auto request = std::make_shared<Request>();
    request->what = what;
    request->asker = asker;
    // Written on the session's thread before the answer is posted back, read here after it.
    auto answer = std::make_shared<Answer<T>>();
    request->deliver = [answer, onAnswer = std::move(onAnswer)]() mutable { onAnswer(*answer); };
    const quint64 id = request->id = ++lastId_;
    const auto state = request->state;
    return post(std::move(request), [this, id, state, answer, work = std::move(work)] {
        // On the session's thread: nothing for a dropped request.
        int queued = Queued;
        if (!state->compare_exchange_strong(queued, Running)) return;
        try {
            answer->result_.emplace(work(session()));
        } catch (const platform::Exception& e) {
            answer->failure_ = e.message();
        } catch (const std::exception& e) {
            answer->failure_ = QString::fromUtf8(e.what());
        }
        if (!answer->result_ && answer->failure_.isEmpty()) answer->failure_ = QStringLiteral("failed");
        QMetaObject::invokeMethod(this, [this, id] { answered(id); }, Qt::QueuedConnection);
    });
}

template <class OnAnswer>
QString SessionThread::runJob(QObject* asker, statistics::JobSpec job, const calendar::Period& period,
                              quint64 batch, OnAnswer onAnswer) {
    auto stop = std::make_shared<StopToken>();
    jobStop_ = stop;
    return ask<statistics::JobOutcome>(
        asker, QStringLiteral("作業 %1").arg(QLatin1String(job.code)),
        [job, period, stop, batch](Session& s) { return s.runJob(job, period, stop.get(), batch); },
        std::move(onAnswer));
}

}  // namespace session
