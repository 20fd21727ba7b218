#include "web/SignInGuard.h"

#include <algorithm>

namespace web {
namespace {

// A login is counted without regard to case, as SQL Server compares login names.
QString loginKey(const QString& login) {
    return QStringLiteral("login:") + login.toCaseFolded();
}
QString addressKey(const QString& address) {
    return QStringLiteral("address:") + address;
}

}  // namespace

int SignInGuard::failures(const QString& key, Clock::time_point now) {
    const auto found = counts_.constFind(key);
    if (found == counts_.constEnd() || now - found->last > kWindow) return 0;
    return found->failures;
}

std::chrono::milliseconds SignInGuard::waitFor(const QString& login, const QString& address, Clock::time_point now) {
    const int most = std::max(failures(loginKey(login), now), failures(addressKey(address), now));
    if (most < kFreeFailures) return std::chrono::milliseconds(0);
    const int doublings = std::min(most - kFreeFailures, 6);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << doublings), kLongestWait);
}

void SignInGuard::refused(const QString& login, const QString& address, Clock::time_point now) {
    forgetOld(now);
    for (const QString& key : {loginKey(login), addressKey(address)}) {
        Count& count = counts_[key];
        if (now - count.last > kWindow) count.failures = 0;
        ++count.failures;
        count.last = now;
    }
}

void SignInGuard::signedIn(const QString& login) {
    counts_.remove(loginKey(login));
}

void SignInGuard::forgetOld(Clock::time_point now) {
    // Keeps the table small whatever names are tried.
    if (counts_.size() < 4096) return;
    for (auto it = counts_.begin(); it != counts_.end();) {
        if (now - it->last > kWindow) {
            it = counts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace web
