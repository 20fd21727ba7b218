// The browser face's HTTP server on real sockets over loopback, plain and with TLS from the test
// certificates, against Beast's client and the openssl command: what a handler sees of a request
// and how its answer from another thread gets back, the limits and time-outs that protect it,
// the TLS it speaks, the listeners it refuses, and a stop that does not wait for anyone.

#include "base/Exception.h"
#include "http/Server.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <QFile>
#include <QProcess>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace wire = boost::beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using platform::http::Limits;
using platform::http::Request;
using platform::http::Responder;
using platform::http::Response;
using platform::http::Server;
using platform::http::Tls;
using Clock = std::chrono::steady_clock;

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

Tls tlsOf(const TestCertificates::Identity& identity) {
    return {readAll(identity.certificate), readAll(identity.key)};
}

// Answers on a thread of its own, as the application will from its Qt thread: the handler queues
// the work and returns.
class AnsweringThread {
  public:
    AnsweringThread() : thread_([this] { run(); }) {}
    ~AnsweringThread() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void post(std::function<void()> work) {
        {
            const std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return done_ || !work_.empty(); });
            if (work_.empty()) return;
            std::function<void()> next = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            next();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool done_ = false;
    std::thread thread_;
};

// What the echo handler saw, one "key=value" line each: the request's parts, and the values the
// accessors find for a few names.
std::string described(const Request& request) {
    std::ostringstream text;
    text << "method=" << request.method << "\npath=" << request.path << "\nquery=" << request.query
         << "\nsecure=" << (request.secure ? "yes" : "no") << "\nclient=" << request.clientAddress
         << "\nbody=" << request.body << "\n";
    for (const char* name : {"q", "empty", "missing"})
        if (const auto value = request.queryValue(name)) text << "query " << name << "=" << *value << "\n";
    for (const char* name : {"session", "theme"})
        if (const auto value = request.cookie(name)) text << "cookie " << name << "=" << *value << "\n";
    for (const char* name : {"name", "password"})
        if (const auto value = request.formValue(name)) text << "form " << name << "=" << *value << "\n";
    if (const auto value = request.header("X-TEST")) text << "header x-test=" << *value << "\n";
    return text.str();
}

std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

// The handler every test starts from: "/fixed" answers the same body whatever the method, with
// the method it saw in X-Method; everything else is described(). Answered from `answering`.
platform::http::Handler echoHandler(AnsweringThread& answering) {
    return [&answering](Request request, Responder respond) {
        answering.post([request = std::move(request), respond] {
            if (request.path == "/fixed")
                respond(
                    {200, {{"Content-Type", "text/plain"}, {"X-Method", request.method}}, "fixed body\n"});
            else
                respond({200, {{"Content-Type", "text/plain; charset=utf-8"}}, described(request)});
        });
    };
}

std::unique_ptr<Server> startedServer(bool tls, Limits limits, platform::http::Handler handler) {
    auto server = std::make_unique<Server>(
        "127.0.0.1", 0, tls ? std::optional(tlsOf(TestCertificates::get().localhost())) : std::nullopt,
        limits, std::move(handler));
    server->start();
    return server;
}

std::string get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n";
}

std::string post(const std::string& target, const std::string& type, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool eventually(const std::function<bool()>& condition) {
    const auto end = Clock::now() + 5s;
    while (!condition() && Clock::now() < end) std::this_thread::sleep_for(10ms);
    return condition();
}

// A client on an io_context of its own, plain or TLS trusting the test authority, from a loopback
// address of its choice. Every operation has a deadline, so that a server that fails to answer
// fails the test rather than hanging it.
class Client {
  public:
    Client(std::uint16_t port, bool tls, const std::string& from = "127.0.0.1")
        : tls_(tls), context_(clientContext()), stream_(io_, context_) {
        beast::tcp_stream& tcp = beast::get_lowest_layer(stream_);
        tcp.socket().open(tcp::v4());
        tcp.socket().bind({net::ip::make_address(from), 0});
        const tcp::endpoint server(net::ip::make_address("127.0.0.1"), port);
        connected_ = !run([&](auto done) { tcp.async_connect(server, done); });
        if (connected_ && tls) {
            SSL_set_tlsext_host_name(stream_.native_handle(), "localhost");
            stream_.set_verify_callback(net::ssl::host_name_verification("localhost"));
            connected_ =
                !run([&](auto done) { stream_.async_handshake(net::ssl::stream_base::client, done); });
        }
    }

    bool connected() const { return connected_; }

    bool send(const std::string& bytes) {
        return !run([&](auto done) {
            onStream([&](auto& stream) { net::async_write(stream, net::buffer(bytes), done); });
        });
    }

    // The next response; empty when the connection ends first.
    std::optional<wire::response<wire::string_body>> receive(bool head = false) {
        wire::response_parser<wire::string_body> parser;
        parser.skip(head);
        parser.body_limit(1024 * 1024);
        const beast::error_code error = run([&](auto done) {
            onStream([&](auto& stream) { wire::async_read(stream, buffer_, parser, done); });
        });
        if (error) return std::nullopt;
        return parser.release();
    }

    std::optional<wire::response<wire::string_body>> exchange(const std::string& request, bool head = false) {
        if (!send(request)) return std::nullopt;
        return receive(head);
    }

    struct Closing {
        std::string received;  // what came before the end
        Clock::duration after;
    };
    // Reads until the server ends the connection, meanwhile sending `trickle` a byte every
    // `interval`; empty when the connection is still open after `limit`.
    std::optional<Closing> untilClosed(std::chrono::milliseconds limit, const std::string& trickle = {},
                                       std::chrono::milliseconds interval = 200ms) {
        const Clock::time_point begin = Clock::now();
        std::string received = beast::buffers_to_string(buffer_.data());
        std::optional<beast::error_code> ended;
        Clock::time_point end;
        net::steady_timer pause(io_);
        std::size_t sent = 0;
        std::function<void()> sendNext = [&] {
            if (sent >= trickle.size() || ended) return;
            pause.expires_after(interval);
            pause.async_wait([&](beast::error_code waited) {
                if (waited || ended) return;
                onStream([&](auto& stream) {
                    net::async_write(stream, net::buffer(trickle.data() + sent++, 1),
                                     [&](beast::error_code error, std::size_t) {
                                         if (!error) sendNext();
                                     });
                });
            });
        };
        beast::get_lowest_layer(stream_).expires_after(limit);
        onStream([&](auto& stream) {
            net::async_read(stream, net::dynamic_buffer(received), [&](beast::error_code error, std::size_t) {
                ended = error;
                end = Clock::now();
                pause.cancel();
            });
        });
        sendNext();
        io_.restart();
        io_.run();
        if (!ended || *ended == beast::error::timeout) return std::nullopt;
        return Closing{received, end - begin};
    }

  private:
    net::ssl::context clientContext() const {
        net::ssl::context context(net::ssl::context::tls_client);
        if (tls_) {
            context.set_verify_mode(net::ssl::verify_peer);
            context.load_verify_file(TestCertificates::get().authority().toStdString());
        }
        return context;
    }

    template <class Operation>
    void onStream(Operation operation) {
        if (tls_)
            operation(stream_);
        else
            operation(stream_.next_layer());
    }

    // Runs one operation to its end or its deadline.
    template <class Start>
    beast::error_code run(Start start) {
        beast::get_lowest_layer(stream_).expires_after(5s);
        beast::error_code result = net::error::in_progress;
        start([&](beast::error_code error, auto&&...) { result = error; });
        io_.restart();
        io_.run();
        return result;
    }

    bool tls_;
    net::io_context io_;
    net::ssl::context context_;
    beast::ssl_stream<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    bool connected_ = false;
};

}  // namespace

TEST(HttpServer, HandsTheRequestToTheHandlerAndWritesTheAnswerFromAnotherThread) {
    struct Case {
        const char* name;
        std::string request;
        std::vector<std::string> lines;   // in the described request
        std::vector<std::string> absent;  // not in it
    };
    const std::vector<Case> cases = {
        {"a query, decoded with '+' as a space",
         get("/summary?q=a%20b+c%2B%C3%A9&empty&x=1"),
         {"method=GET", "path=/summary", "query=q=a%20b+c%2B%C3%A9&empty&x=1", "query q=a b c+\xC3\xA9",
          "query empty="},
         {"query missing="}},
        {"a path, decoded with '+' as itself",
         get("/caf%C3%A9/a%2Fb+c"),
         {"path=/caf\xC3\xA9/a/b+c", "query="},
         {}},
        {"cookies, quoted and not",
         get("/", "Cookie: theme=dark; session=\"s3cr3t\"; other=1\r\n"),
         {"cookie session=s3cr3t", "cookie theme=dark"},
         {}},
        {"a form",
         post("/login", "application/x-www-form-urlencoded; charset=UTF-8",
              "name=J%C3%B6rg+M%C3%BCller&password=a%26b+"),
         {"method=POST", "path=/login", "form name=J\xC3\xB6rg M\xC3\xBCller", "form password=a&b "},
         {}},
        {"a form sent in chunks",
         "POST /login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Transfer-Encoding: chunked\r\n\r\n5\r\nname=\r\n3\r\nAnn\r\n0\r\n\r\n",
         {"body=name=Ann", "form name=Ann"},
         {}},
        {"a body of another type is no form",
         post("/login", "text/plain", "name=Ann"),
         {"body=name=Ann"},
         {"form name=Ann"}},
        {"a header named in any case, sent twice",
         get("/", "X-Test: one\r\nx-test: two\r\n"),
         {"header x-test=one, two"},
         {}},
    };
    for (const bool tls : {false, true}) {
        AnsweringThread answering;
        const auto server = startedServer(tls, {}, echoHandler(answering));
        EXPECT_EQ(server->secure(), tls);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tls ? " over TLS" : " over plain HTTP"));
            Client client(server->port(), tls);
            ASSERT_TRUE(client.connected());
            const auto response = client.exchange(c.request);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->result_int(), 200);
            const std::set<std::string> lines = linesOf(response->body());
            EXPECT_TRUE(lines.contains(tls ? "secure=yes" : "secure=no"));
            EXPECT_TRUE(lines.contains("client=127.0.0.1"));
            for (const std::string& line : c.lines)
                EXPECT_TRUE(lines.contains(line)) << line << "\n" << response->body();
            for (const std::string& line : c.absent) EXPECT_FALSE(lines.contains(line)) << line;
        }
    }
}

TEST(HttpServer, AnswersHeadAsGetWithoutTheBodyOnAConnectionKeptOpen) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "over plain HTTP");
        AnsweringThread answering;
        const auto server = startedServer(tls, {}, echoHandler(answering));
        Client client(server->port(), tls);
        const auto got = client.exchange(get("/fixed"));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->body(), "fixed body\n");
        EXPECT_EQ(got->at(wire::field::content_length), "11");
        EXPECT_TRUE(got->keep_alive());
        // The date as HTTP writes it, and no word of what software answers.
        EXPECT_EQ(got->at(wire::field::date).size(), std::string("Sun, 06 Nov 1994 08:49:37 GMT").size());
        EXPECT_TRUE(std::string(got->at(wire::field::date)).ends_with(" GMT"));
        EXPECT_EQ(got->find(wire::field::server), got->end());

        const auto head = client.exchange("HEAD /fixed HTTP/1.1\r\nHost: localhost\r\n\r\n", true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->result_int(), 200);
        EXPECT_EQ(head->at("X-Method"), "HEAD");
        EXPECT_EQ(head->at(wire::field::content_length), "11");
        EXPECT_TRUE(head->body().empty());
        // Had a body followed HEAD's header, it would be read as this response.
        const auto again = client.exchange(get("/fixed"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->result_int(), 200);
        EXPECT_EQ(again->at("X-Method"), "GET");
        EXPECT_EQ(again->body(), "fixed body\n");
        EXPECT_EQ(server->openConnections(), 1);
    }
}

TEST(HttpServer, TellsAClientThatAsksFirstToSendItsBodyOnlyWhenItFits) {
    AnsweringThread answering;
    const auto server = startedServer(false, {}, echoHandler(answering));
    const auto askFirst = [](std::size_t size) {
        return "POST /upload HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: " +
               std::to_string(size) + "\r\n\r\n";
    };
    {
        Client client(server->port(), false);
        const auto goOn = client.exchange(askFirst(5));
        ASSERT_TRUE(goOn);
        EXPECT_EQ(goOn->result_int(), 100);
        const auto response = client.exchange("hello");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 200);
        EXPECT_TRUE(linesOf(response->body()).contains("body=hello")) << response->body();
    }
    Client client(server->port(), false);
    const auto refused = client.exchange(askFirst(64 * 1024 + 1));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result_int(), 413);
    EXPECT_TRUE(client.untilClosed(5s));
}

TEST(HttpServer, RefusesRequestsThatBreakHttpOrTheLimitsAndCloses) {
    const std::string tooLongHeader = get("/", "X-Long: " + std::string(9000, 'a') + "\r\n");
    const auto postOf = [](std::size_t size) {
        return post("/", "application/octet-stream", std::string(size, 'b'));
    };
    std::string chunked = "POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 5; ++i) chunked += "4000\r\n" + std::string(0x4000, 'c') + "\r\n";
    chunked += "0\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string body;  // empty: the echo's
    };
    const std::vector<Case> cases = {
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost: localhost\r\nNo colon\r\n\r\n", 400,
         "Bad request\n"},
        {"a path that does not decode", get("/a%zz"), 400, "Bad request\n"},
        {"a path with a NUL byte", get("/a%00b"), 400, "Bad request\n"},
        {"a target that is no path", get("summary"), 400, "Bad request\n"},
        {"a header beyond 8 KiB", tooLongHeader, 431, "Request header too large\n"},
        {"a body of 64 KiB", postOf(64 * 1024), 200, ""},
        {"a body of 64 KiB and one byte", postOf(64 * 1024 + 1), 413, "Request body too large\n"},
        {"a chunked body beyond 64 KiB", chunked, 413, "Request body too large\n"},
    };
    for (const bool tls : {false, true}) {
        AnsweringThread answering;
        const auto server = startedServer(tls, {}, echoHandler(answering));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tls ? " over TLS" : " over plain HTTP"));
            Client client(server->port(), tls);
            const auto response = client.exchange(c.request);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->result_int(), c.status);
            if (c.status == 200) {
                EXPECT_TRUE(linesOf(response->body()).contains("body=" + std::string(64 * 1024, 'b')));
                EXPECT_TRUE(response->keep_alive());
                continue;
            }
            EXPECT_EQ(response->body(), c.body);
            EXPECT_EQ(response->at(wire::field::content_type), "text/plain; charset=utf-8");
            EXPECT_EQ(response->at(wire::field::connection), "close");
            EXPECT_TRUE(client.untilClosed(5s));
        }
    }
}

TEST(HttpServer, CutsOffClientsTooSlowToSendARequestAndIdleOnes) {
    Limits limits;
    limits.requestTimeout = 1s;
    limits.idleTimeout = 1s;
    struct Case {
        const char* name;
        bool tls;
        bool handshake;       // the client's TLS handshake
        std::string sent;     // at once
        std::string trickle;  // then a byte every 200 ms
        bool answered;        // a response comes before the end
    };
    const std::string slowHeader = get("/", "X-Slow: " + std::string(50, 's') + "\r\n");
    const std::vector<Case> cases = {
        {"nothing sent", false, false, "", "", false},
        {"no TLS handshake", true, false, "", "", false},
        {"half a header", false, false, "GET / HTTP/1.1\r\n", "", false},
        {"a header a byte at a time", false, false, "", slowHeader, false},
        {"a header a byte at a time, over TLS", true, true, "", slowHeader, false},
        {"half a body", false, false, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\nhalf",
         "", false},
        {"idle after a request", false, false, get("/fixed"), "", true},
    };
    AnsweringThread answering;
    const auto plain = startedServer(false, limits, echoHandler(answering));
    const auto secure = startedServer(true, limits, echoHandler(answering));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client((c.tls ? secure : plain)->port(), c.handshake);
        ASSERT_TRUE(client.connected());
        if (!c.sent.empty()) {
            ASSERT_TRUE(client.send(c.sent));
        }
        const auto closing = client.untilClosed(5s, c.trickle);
        ASSERT_TRUE(closing) << "still open";
        // A second for the request, or for the next one to begin, and a margin for a busy machine.
        EXPECT_LT(closing->after, 3s);
        EXPECT_EQ(closing->received.starts_with("HTTP/1.1 200"), c.answered) << closing->received;
    }
}

TEST(HttpServer, SpeaksTls12WithEcdheAeadCiphersAndTls13Only) {
    struct Case {
        const char* name;
        QStringList options;   // openssl s_client's
        std::string protocol;  // empty: refused
        std::string refusal;   // the alert the client reports
    };
    const std::vector<Case> cases = {
        // The client's own security level would refuse TLS 1.0 and 1.1 before the server could.
        {"TLS 1.0", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}, "", "alert protocol version"},
        {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, "", "alert protocol version"},
        {"TLS 1.2 with a CBC cipher",
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256"},
         "",
         "alert handshake failure"},
        {"TLS 1.2", {"-tls1_2"}, "TLSv1.2", ""},
        {"TLS 1.3", {"-tls1_3"}, "TLSv1.3", ""},
    };
    AnsweringThread answering;
    const auto server = startedServer(true, {}, echoHandler(answering));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("openssl"),
                     QStringList{"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(server->port()),
                                 "-servername", "localhost", "-CAfile", TestCertificates::get().authority(),
                                 "-verify_return_error", "-brief", "-ign_eof"} +
                         c.options);
        ASSERT_TRUE(client.waitForStarted());
        client.write("GET /fixed HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        client.closeWriteChannel();
        ASSERT_TRUE(client.waitForFinished(20000));
        const std::string output = client.readAll().toStdString();
        if (c.protocol.empty()) {
            EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
            EXPECT_EQ(output.find("HTTP/1.1"), std::string::npos) << output;
            continue;
        }
        EXPECT_NE(output.find("Protocol version: " + c.protocol), std::string::npos) << output;
        EXPECT_NE(output.find("HTTP/1.1 200 OK"), std::string::npos) << output;
        EXPECT_NE(output.find("fixed body"), std::string::npos) << output;
        if (c.protocol == "TLSv1.2") {
            const std::size_t at = output.find("Ciphersuite: ");
            ASSERT_NE(at, std::string::npos) << output;
            const std::string suite = output.substr(at + 13, output.find('\n', at) - at - 13);
            EXPECT_TRUE(suite.starts_with("ECDHE-")) << suite;
            EXPECT_TRUE(suite.find("GCM") != std::string::npos || suite.find("CHACHA20") != std::string::npos)
                << suite;
        }
    }
}

TEST(HttpServer, ClosesPlainHttpSentToTheTlsPort) {
    AnsweringThread answering;
    const auto server = startedServer(true, {}, echoHandler(answering));
    Client client(server->port(), false);
    ASSERT_TRUE(client.send(get("/fixed")));
    const auto closing = client.untilClosed(5s);
    ASSERT_TRUE(closing) << "still open";
    EXPECT_EQ(closing->received.find("HTTP/"), std::string::npos) << closing->received;
    EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));
}

TEST(HttpServer, RefusesListenersItCannotServeSafely) {
    const TestCertificates& certificates = TestCertificates::get();
    const Tls localhost = tlsOf(certificates.localhost());
    struct Case {
        const char* name;
        std::string host;
        std::optional<Tls> tls;
        std::string refusal;  // empty: it listens
    };
    const std::vector<Case> cases = {
        {"plain HTTP on every address", "0.0.0.0", std::nullopt, "loopback"},
        {"plain HTTP on every IPv6 address", "::", std::nullopt, "loopback"},
        {"plain HTTP on 127.0.0.1", "127.0.0.1", std::nullopt, ""},
        {"plain HTTP on 127.0.0.2", "127.0.0.2", std::nullopt, ""},
        {"plain HTTP on ::1", "::1", std::nullopt, ""},
        {"plain HTTP on localhost", "localhost", std::nullopt, ""},
        {"TLS on every address", "0.0.0.0", localhost, ""},
        {"a key of another certificate", "127.0.0.1",
         Tls{localhost.certificateChainPem, tlsOf(certificates.otherName()).privateKeyPem},
         "The TLS private key does not match the certificate"},
        {"a certificate that is no PEM", "127.0.0.1", Tls{"not a certificate", localhost.privateKeyPem},
         "The TLS certificate cannot be read"},
        {"a key that is no PEM", "127.0.0.1", Tls{localhost.certificateChainPem, "not a key"},
         "The TLS private key cannot be read"},
        {"a key for a certificate", "127.0.0.1",
         Tls{localhost.certificateChainPem, localhost.certificateChainPem},
         "The TLS private key cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Server server(c.host, 0, c.tls, {}, [](Request, Responder) {});
            EXPECT_TRUE(c.refusal.empty()) << "listens on " << server.address();
            EXPECT_NE(server.port(), 0);
            EXPECT_EQ(server.secure(), c.tls.has_value());
            if (c.host == "::1") {
                EXPECT_EQ(server.address(), "[::1]:" + std::to_string(server.port()));
            }
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_FALSE(c.refusal.empty()) << e.what();
        }
    }
}

TEST(HttpServer, ClosesConnectionsBeyondTheCapsInAllAndPerAddress) {
    Limits limits;
    limits.maxConnections = 3;
    limits.maxConnectionsPerAddress = 2;
    AnsweringThread answering;
    const auto server = startedServer(false, limits, echoHandler(answering));
    struct Step {
        const char* from;
        bool admitted;
    };
    const std::vector<Step> steps = {
        {"127.0.0.1", true}, {"127.0.0.1", true},  {"127.0.0.1", false},  // the third from one address
        {"127.0.0.2", true}, {"127.0.0.3", false},                        // the fourth in all
    };
    std::vector<std::unique_ptr<Client>> open;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.from) + (step.admitted ? " admitted" : " refused"));
        auto client = std::make_unique<Client>(server->port(), false, step.from);
        ASSERT_TRUE(client->connected());
        if (step.admitted) {
            const auto response = client->exchange(get("/fixed"));
            ASSERT_TRUE(response);
            EXPECT_EQ(response->result_int(), 200);
            open.push_back(std::move(client));
        } else {
            client->send(get("/fixed"));  // may fail: the server may have closed it already
            const auto closing = client->untilClosed(5s);
            ASSERT_TRUE(closing) << "still open";
            EXPECT_EQ(closing->received.find("HTTP/"), std::string::npos) << closing->received;
        }
    }
    EXPECT_EQ(server->openConnections(), 3);
    // A connection that ends gives its place back.
    open.erase(open.begin());
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 2; }));
    Client again(server->port(), false, "127.0.0.1");
    const auto response = again.exchange(get("/fixed"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200);
}

TEST(HttpServer, AnswersForAHandlerThatDoesNot) {
    Limits limits;
    limits.handlerTimeout = 1s;
    AnsweringThread answering;
    std::mutex heldMutex;
    std::vector<Responder> held;
    const auto server = startedServer(false, limits, [&](Request request, Responder respond) {
        if (request.path == "/drop") return;
        if (request.path == "/throw") throw std::runtime_error("handler failed");
        if (request.path == "/hold") {
            const std::lock_guard lock(heldMutex);
            held.push_back(respond);
            return;
        }
        if (request.path == "/twice") {
            answering.post([respond] {
                respond({201, {}, "first\n"});
                respond({202, {}, "second\n"});
            });
            return;
        }
        if (request.path == "/broken-header") {
            respond({200, {{"X-Note", "a\r\nSet-Cookie: session=forged"}}, "body\n"});
            return;
        }
        if (request.path == "/broken-status") {
            respond({1000, {}, "body\n"});
            return;
        }
        echoHandler(answering)(std::move(request), std::move(respond));
    });
    struct Case {
        const char* path;
        int status;
        std::string body;
        bool closed;  // the connection closed after it
    };
    const std::vector<Case> cases = {
        {"/drop", 500, "Internal server error\n", false},
        {"/throw", 500, "Internal server error\n", false},
        {"/twice", 201, "first\n", false},
        {"/broken-header", 500, "Internal server error\n", false},
        {"/broken-status", 500, "Internal server error\n", false},
        {"/hold", 503, "No answer in time\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Client client(server->port(), false);
        const auto response = client.exchange(get(c.path));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), c.status);
        EXPECT_EQ(response->body(), c.body);
        EXPECT_EQ(response->find("Set-Cookie"), response->end());
        if (c.closed) {
            EXPECT_EQ(response->at(wire::field::connection), "close");
            EXPECT_TRUE(client.untilClosed(5s));
            continue;
        }
        // The connection goes on with the next request, which gets its own answer, not a late one.
        const auto next = client.exchange(get("/next"));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->result_int(), 200);
        EXPECT_TRUE(linesOf(next->body()).contains("path=/next")) << next->body();
    }
    // The held request's connection has gone: its late answer is dropped, and the server serves on.
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 0; }));
    held.at(0)({200, {}, "late\n"});
    Client client(server->port(), false);
    const auto response = client.exchange(get("/after"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(linesOf(response->body()).contains("path=/after"));
}

TEST(HttpServer, StopsAtOnceWithHandlersPendingAndDropsTheirLateAnswers) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "over plain HTTP");
        std::mutex heldMutex;
        std::vector<Responder> held;
        auto server = startedServer(tls, {}, [&](Request, Responder respond) {
            const std::lock_guard lock(heldMutex);
            held.push_back(std::move(respond));
        });
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<Client>(server->port(), tls));
            ASSERT_TRUE(clients.back()->send(get("/pending")));
        }
        Client idle(server->port(), tls);  // a connection with no request
        ASSERT_TRUE(eventually([&] {
            const std::lock_guard lock(heldMutex);
            return held.size() == 3;
        }));
        ASSERT_TRUE(eventually([&] { return server->openConnections() == 4; }));

        const Clock::time_point before = Clock::now();
        server->stop();
        EXPECT_LT(Clock::now() - before, 1s);
        EXPECT_EQ(server->openConnections(), 0);
        for (const auto& client : clients) {
            const auto closing = client->untilClosed(5s);
            ASSERT_TRUE(closing) << "still open";
            EXPECT_EQ(closing->received.find("HTTP/"), std::string::npos) << closing->received;
        }
        EXPECT_TRUE(idle.untilClosed(5s));
        // Answers after the stop and after the server has gone are dropped; so are responders let
        // go uncalled (which would otherwise answer 500).
        held.at(0)({200, {}, "after the stop\n"});
        server.reset();
        held.at(1)({200, {}, "after the server\n"});
        held.clear();
    }
}
