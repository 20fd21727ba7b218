#pragma once

#include <sql.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform::odbc {

using Clock = std::chrono::steady_clock;

// How long past its time-out a statement may still be waiting before it is stopped by force. A
// driver that keeps the time-out itself cancels the statement at the time-out and a server that
// still answers acknowledges that at once; this grace is for the server that has stopped answering.
inline constexpr auto kGrace = std::chrono::seconds(2);

// The stream sockets this process holds, by descriptor, with the inode that tells a socket from a
// later one under the same number. Empty where /proc cannot be read.
std::map<int, ino_t> streamSockets();

// The socket a driver opened for a connection, found as the one stream socket that the
// connection's opening added. The ODBC interface gives no way to end a wait on a server that has
// stopped answering; shutting this socket down does, at once.
class ConnectionSocket {
  public:
    ConnectionSocket() = default;
    ConnectionSocket(const std::map<int, ino_t>& before, const std::map<int, ino_t>& after);

    // Shuts the socket down, if it is still the connection's.
    void shutDown() const;

  private:
    int fd_ = -1;
    ino_t inode_ = 0;
};

// Watches every call that waits on the server. A run that outlasts its time-out by the grace is
// cancelled, and its connection is hung up so that a server that no longer answers cannot keep the
// caller waiting: the driver would wait as long again for the cancel to be acknowledged.
class Watchdog {
  public:
    explicit Watchdog(std::function<void()> hangUp)
        : hangUp_(std::move(hangUp)), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // `stmt` is cancelled when the deadline passes; it may be null for a call on the connection.
    void arm(SQLHSTMT stmt, Clock::time_point deadline) {
        {
            std::lock_guard lock(mutex_);
            stmt_ = stmt;
            deadline_ = deadline;
            armed_ = true;
            fired_ = false;
        }
        wake_.notify_all();
    }

    // Whether the run has been stopped. Any cancel has returned by then.
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

    // Stops watching; true when the run was stopped.
    bool disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        stmt_ = SQL_NULL_HSTMT;
        return fired_;
    }

  private:
    void watch();

    std::function<void()> hangUp_;
    std::mutex mutex_;
    std::condition_variable wake_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    Clock::time_point deadline_{};
    bool armed_ = false;
    bool fired_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform::odbc
