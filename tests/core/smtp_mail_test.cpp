// One message over SMTP: read back by Python's strict parser as a mail server takes it, its
// headers within their lines; a refusal named with its address and the server's words; and a
// mail server that stops reading in the middle of a message, where the exchange ends at its
// time-out, the connection's closing included, and says it timed out.

#include "mail/SmtpMail.h"
#include "support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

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
    // Leaves the port at 0 in the zeroed address, so the system picks a free one and test runs
    // side by side cannot collide on a fixed number.
    StalledSmtpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // getsockname() overwrites the address with the port actually chosen, so it has to come
        // after bind(). Listening before the constructor returns lets a client connect at once:
        // its connection waits in the queue until serve() accepts it.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the idle loop in serve(), the shutdown wakes an accept()
    // that no client ever reached, and the descriptor is closed only after the join, so the thread
    // cannot use a number that has since been given to another file.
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
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test process. The length comes from strlen(), so one call
        // may carry several reply lines.
        const auto say = [client](const char* line) { return ::send(client, line, std::strlen(line), MSG_NOSIGNAL) > 0; };
        say("220 stalled.test ESMTP\r\n");
        // TCP keeps no line borders: one read may bring half a command or several, so bytes gather
        // here until a CRLF completes a line.
        std::string pending;
        char buffer[4096];
        while (!done_ && !reachedData_) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            // Zero means the client closed the connection, a negative value an error; either way
            // no more commands come.
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                // The verb is enough to choose the reply: "MAIL FROM:<...>" and "RCPT TO:<...>"
                // both fall through to the plain 250.
                const std::string command = pending.substr(0, 4);
                pending.erase(0, end + 2);
                if (command == "EHLO") {
                    // The hyphen after the first 250 says another line follows, the space after
                    // the second ends the reply. STARTTLS is not among the extensions offered.
                    say("250-stalled.test\r\n250 SIZE 1000000\r\n");
                } else if (command == "DATA") {
                    say("354 go on\r\n");
                    // Ends both loops: the break leaves the line loop and the flag stops the outer
                    // one before another recv(), so the message itself is never read while the
                    // connection stays open.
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
    // Started in the constructor's body, not its initializer list, because serve() reads the two
    // flags declared below, which are initialized after this member.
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

    // Run on another thread so that the wait below can be bounded. The future is declared after
    // the server and the message, so it is destroyed first, and its destructor waits for the call
    // that still refers to them.
    auto sent = std::async(std::launch::async, [&] { return platform::sendMail(server, message); });
    // Not a measure of speed: a guard far past the time-out, which a wait for the answer to QUIT
    // after it (two minutes of libcurl's own) would outlast.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the exchange outlasted its time-out";
    const platform::MailResult result = sent.get();
    // Shows that the exchange got as far as the message; a failure to connect or greet would not
    // test the stall.
    EXPECT_TRUE(stalled.reachedData());
    EXPECT_EQ(result.failure, platform::MailFailure::Connection) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("was not sent"))) << result.message.toStdString();
}

// A message to the tests' mail server without STARTTLS.
platform::MailMessage messageTo(const QStringList& to) {
    platform::MailMessage message;
    // The domain is checked again in the Message-ID, and the whole address is the one refused in
    // the sender case.
    message.from = QStringLiteral("stats@sales.example.com");
    message.to = to;
    message.subject = QStringLiteral("Week 50");
    message.text = QStringLiteral("The figures.");
    return message;
}

platform::SmtpServer plainServer(int port) {
    platform::SmtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.startTls = false;
    server.timeoutSeconds = 60;
    return server;
}

TEST(SmtpMail, TheMessageReadsBackStrictlyWithItsHeadersWithinTheirLines) {
    const QString longName = QStringLiteral("業務銷售統計_2026年12月第51週（公司 DEMO，第二次寄出的完整版本）.xlsx");
    QStringList many;
    // Six addresses of 43 characters make 258, so the recipient header cannot fit on one line and
    // has to be folded.
    for (int i = 1; i <= 6; ++i) many << QStringLiteral("regional-sales-manager-%1@branch.example.com").arg(i);
    struct Case {
        const char* label;
        QString subject;
        QStringList to;
        QString attachmentName;
    } const cases[] = {
        {"short and plain", QStringLiteral("Week 50"), {QStringLiteral("boss@example.com")}, QStringLiteral("week.xlsx")},
        // "Subject: " and the first encoded word used to take 81 characters.
        {"Chinese, long", QStringLiteral("業務銷售統計　公司 DEMO　2026 年 12 月　第 51 週（2026-12-13 ~ 2026-12-19）"), many,
         longName},
        {"plain but longer than a line", QString(90, u'x'), {QStringLiteral("boss@example.com")},
         QStringLiteral("summary.xlsx")},
    };
    // One server takes the messages of all the cases, which is why each pass looks at the last one
    // taken.
    SmtpTestServer mailServer({});
    QStringList ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::MailMessage message = messageTo(c.to);
        message.subject = c.subject;
        message.html = QStringLiteral("<p>The figures.</p>");
        message.attachmentName = c.attachmentName;
        message.attachment = QByteArray(3000, 'x');
        message.attachmentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        const platform::MailResult result = platform::sendMail(plainServer(mailServer.port()), message);
        ASSERT_EQ(result.failure, platform::MailFailure::None) << result.message.toStdString();
        const std::vector<QJsonObject> taken = mailServer.messages();
        ASSERT_FALSE(taken.empty());
        const QJsonObject& m = taken.back();
        EXPECT_TRUE(m[QStringLiteral("strict")].isNull()) << m[QStringLiteral("strict")].toString().toStdString();
        EXPECT_EQ(m[QStringLiteral("subject")].toString(), c.subject);
        EXPECT_EQ(m[QStringLiteral("filenames")].toArray(), QJsonArray{c.attachmentName});
        const QString id = m[QStringLiteral("message_id")].toString();
        // 32 lowercase hex digits, then the domain of the sender's address.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f]{32}@sales\\.example\\.com>$")).match(id).hasMatch())
            << id.toStdString();
        ids << id;
        EXPECT_TRUE(QDateTime::fromString(m[QStringLiteral("date")].toString(), Qt::ISODate).isValid())
            << m[QStringLiteral("date")].toString().toStdString();
        // The server hands back the line itself, not its length, so a failure shows which header
        // ran over.
        const QString longest = m[QStringLiteral("longest_header_line")].toString();
        EXPECT_LE(longest.size(), platform::kLongestHeaderLine) << longest.toStdString();
        QStringList to;
        for (const QJsonValue& v : m[QStringLiteral("to")].toArray()) to << v.toString();
        EXPECT_EQ(to, c.to);
    }
    // Two messages with the same id would leave two entries for three cases.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), static_cast<qsizetype>(std::size(cases)));
}

// A refusal names what was refused and gives the server's own words; a server that takes mail
// only over TLS is named as one when STARTTLS is turned off.
TEST(SmtpMail, ARefusalNamesTheAddressAndTheServersWords) {
    const TestCertificates& certificates = TestCertificates::get();
    const QString boss = QStringLiteral("boss@example.com"), sales = QStringLiteral("sales@example.com");
    struct Case {
        const char* label;
        SmtpTestServer::Options server;
        platform::MailFailure failure;
        QStringList told;
    } const cases[] = {
        {"a recipient", {nullptr, {}, {}, sales}, platform::MailFailure::Recipient,
         {QStringLiteral("recipient sales@example.com"), QStringLiteral("550 5.1.1"), QStringLiteral("no such user here")}},
        {"the sender", {nullptr, {}, {}, QStringLiteral("stats@sales.example.com")}, platform::MailFailure::Sender,
         {QStringLiteral("sender stats@sales.example.com"), QStringLiteral("553 5.7.1"),
          QStringLiteral("not owned by user")}},
        {"STARTTLS required", {&certificates.localhost(), {}, {}, {}}, platform::MailFailure::TlsRequired,
         {QStringLiteral("requires STARTTLS"), QStringLiteral("530")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh server for each case, since what it refuses is fixed when it is built.
        SmtpTestServer mailServer(c.server);
        // With two recipients, the first case shows that one refused address stops the whole
        // message: boss is acceptable, yet nothing may be delivered.
        const platform::MailResult result = platform::sendMail(plainServer(mailServer.port()), messageTo({boss, sales}));
        EXPECT_EQ(result.failure, c.failure) << result.message.toStdString();
        for (const QString& told : c.told) EXPECT_TRUE(result.message.contains(told)) << result.message.toStdString();
        EXPECT_TRUE(mailServer.messages().empty());
    }
}

}  // namespace
