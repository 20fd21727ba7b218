#pragma once

// What slows down guessing at passwords: refused sign-ins are counted per login and per client
// address, and once either has five within a quarter of an hour every further attempt waits
// before it is tried, one second after the fifth, doubling to a minute. A sign-in that succeeds
// clears its login's count; the address keeps its own.

#include <QHash>
#include <QString>
#include <chrono>

namespace web {

class SignInGuard {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::minutes kWindow{15};
    static constexpr std::chrono::seconds kLongestWait{60};

    // How long an attempt of `login` from `address` waits before it is tried.
    std::chrono::milliseconds waitFor(const QString& login, const QString& address, Clock::time_point now);
    void refused(const QString& login, const QString& address, Clock::time_point now);
    void signedIn(const QString& login);

  private:
    struct Count {
        int failures = 0;
        Clock::time_point last;
    };
    int failures(const QString& key, Clock::time_point now);
    void forgetOld(Clock::time_point now);

    QHash<QString, Count> counts_;
};

}  // namespace web
