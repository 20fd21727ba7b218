#pragma once

#include "base/Exception.h"
#include "db/Backend.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Where a test holds the statements of a session: a statement the gate is for waits while the gate
// is closed, until the test opens it or the session is interrupted (then it fails as an
// interrupted statement does). The gate also tells which threads ran statements.
class Gate {
  public:
    void close() {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // How many statements wait at the gate now.
    int waiting() const {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }
    // The threads that ran statements through the gated sessions.
    std::set<std::thread::id> threads() const {
        const std::lock_guard lock(mutex_);
        return threads_;
    }
    // The statements that reached the gate, in order.
    std::vector<std::string> statements() const {
        const std::lock_guard lock(mutex_);
        return statements_;
    }

  private:
    friend class GatedBackend;

    void record(const std::string& sql) {
        const std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
        statements_.push_back(sql);
    }
    // Waits while closed; false when `interrupted` ended the wait.
    bool pass(const bool& interrupted) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return open_ || interrupted; });
        --waiting_;
        return !interrupted;
    }
    void wake() {
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
    std::set<std::thread::id> threads_;
    std::vector<std::string> statements_;
};

// A session whose statements go through a gate first: those `gated` picks wait there while it is
// closed. Everything else is the inner session's.
class GatedBackend : public platform::Backend {
  public:
    GatedBackend(std::unique_ptr<platform::Backend> inner, std::shared_ptr<Gate> gate,
                 std::function<bool(const std::string& sql)> gated)
        : inner_(std::move(inner)), gate_(std::move(gate)), gated_(std::move(gated)) {}

    platform::Dialect dialect() const override { return inner_->dialect(); }
    void beginTransaction() override { inner_->beginTransaction(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    void interrupt() override {
        {
            const std::lock_guard lock(gate_->mutex_);
            interrupted_ = true;
        }
        gate_->wake();
        inner_->interrupt();
    }
    void resume() override {
        {
            const std::lock_guard lock(gate_->mutex_);
            interrupted_ = false;
        }
        inner_->resume();
    }
    qint64 execute(const std::string& sql, const std::vector<platform::ParamValue>& params) override {
        pass(sql);
        return inner_->execute(sql, params);
    }
    platform::ResultSet query(const std::string& sql,
                              const std::vector<platform::ParamValue>& params) override {
        pass(sql);
        return inner_->query(sql, params);
    }
    std::optional<QString> tryExclusiveLock(const QString& name, const QString& holder) override {
        return inner_->tryExclusiveLock(name, holder);
    }
    void releaseExclusiveLock(const QString& name) override { inner_->releaseExclusiveLock(name); }

  private:
    void pass(const std::string& sql) {
        gate_->record(sql);
        if (gated_ && gated_(sql) && !gate_->pass(interrupted_)) throw platform::Cancelled();
    }

    std::unique_ptr<platform::Backend> inner_;
    std::shared_ptr<Gate> gate_;
    std::function<bool(const std::string&)> gated_;
    bool interrupted_ = false;  // under the gate's mutex
};
