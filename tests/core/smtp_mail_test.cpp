// A mail server that stops reading in the middle of a message: the exchange ends at its time-out,
// the connection's closing included, and says it timed out.

#include "mail/SmtpMail.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// On a loopback port: greets, answers EHLO, MAIL, RCPT and DATA, then reads nothing more and
// answers nothing, as a server whose disk is full or whose process hangs.
class StalledSmtpServer {
  public:
    StalledSmtpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StalledSmtpServer() {
        done_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    bool reachedData() const { return reachedData_; }

  private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        const auto say = [client](const char* line) { return ::send(client, line, std::strlen(line), MSG_NOSIGNAL) > 0; };
        say("220 stalled.test ESMTP\r\n");
        std::string pending;
        char buffer[4096];
        while (!done_ && !reachedData_) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string command = pending.substr(0, 4);
                pending.erase(0, end + 2);
                if (command == "EHLO") {
                    say("250-stalled.test\r\n250 SIZE 1000000\r\n");
                } else if (command == "DATA") {
                    say("354 go on\r\n");
                    reachedData_ = true;
                    break;
                } else {
                    say("250 OK\r\n");
                }
            }
        }
        while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> reachedData_{false};
};

TEST(SmtpMail, AServerThatStopsReadingMidMessageEndsTheExchangeAtItsTimeOut) {
    StalledSmtpServer stalled;
    platform::SmtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = stalled.port();
    server.startTls = false;
    server.timeoutSeconds = 2;
    platform::MailMessage message;
    message.from = QStringLiteral("stats@example.com");
    message.to = QStringList{QStringLiteral("boss@example.com")};
    message.subject = QStringLiteral("Week 50");
    message.text = QStringLiteral("The figures.");

    auto sent = std::async(std::launch::async, [&] { return platform::sendMail(server, message); });
    // Not a measure of speed: a guard far past the time-out, which a wait for the answer to QUIT
    // after it (two minutes of libcurl's own) would outlast.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the exchange outlasted its time-out";
    const platform::MailResult result = sent.get();
    EXPECT_TRUE(stalled.reachedData());
    EXPECT_EQ(result.failure, platform::MailFailure::Connection) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("was not sent"))) << result.message.toStdString();
}

}  // namespace
