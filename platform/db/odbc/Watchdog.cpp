/*
 * Finds a connection's socket by comparing the process's sockets before and after it opens, and
 * stops calls that outlast their deadline. The watching thread sleeps until arm() sets a deadline,
 * then cancels the statement and hangs up.
 */
#include "db/odbc/Watchdog.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform::odbc {

std::map<int, ino_t> streamSockets() {
    std::map<int, ino_t> sockets;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return sockets;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", and the descriptor that reads this directory.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
        struct stat st {};
        int type = 0;
        socklen_t length = sizeof type;
        if (fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode) &&
            getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM)
            sockets.emplace(static_cast<int>(fd), st.st_ino);
    }
    closedir(dir);
    return sockets;
}

ConnectionSocket::ConnectionSocket(const std::map<int, ino_t>& before, const std::map<int, ino_t>& after) {
    for (const auto& [fd, inode] : after) {
        auto it = before.find(fd);
        // A known number with another inode is a new socket.
        if (it != before.end() && it->second == inode) continue;
        if (fd_ >= 0) {  // more than one: none can be told for sure
            fd_ = -1;
            return;
        }
        fd_ = fd;
        inode_ = inode;
    }
}

void ConnectionSocket::shutDown() const {
    struct stat st {};
    // The inode check spares a later file that reuses the number. The descriptor stays open for
    // its owner to close.
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_ino == inode_) ::shutdown(fd_, SHUT_RDWR);
}

void Watchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!armed_) {
            wake_.wait(lock);
        } else if (Clock::now() < deadline_) {
            // Each wake checks the state again, so a new deadline or a disarm takes effect.
            wake_.wait_until(lock, deadline_);
        } else {
            // Drivers that ignore the time-out are stopped by the cancel; a driver waiting for a
            // silent server is stopped by the hang-up.
            if (stmt_ != SQL_NULL_HSTMT) SQLCancel(stmt_);
            // Runs with the mutex held: disarm() waits until it returns, and the callback must not
            // call this watchdog.
            hangUp_();
            fired_ = true;
            armed_ = false;
            stmt_ = SQL_NULL_HSTMT;
        }
    }
}

}  // namespace platform::odbc
