#pragma once

// The HTTP/1.1 server under the browser face: Boost.Beast over Asio, TLS by OpenSSL. It owns the
// sockets, the limits and the time-outs; what a request means is the handler's. The handler is
// called on one of the server's I/O threads and must not block: it hands the request to whoever
// answers it (the application's own thread) and returns, and that thread answers later through
// the Responder. Nothing here uses Qt but platform::Exception, so the face above can be tested
// with any client.
//
//   platform::http::Server server("127.0.0.1", 0, std::nullopt, {}, [](Request request, Responder respond) {
//       respond({200, {{"Content-Type", "text/plain"}}, "hello " + request.path});
//   });
//   server.start();

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// One request as it arrived, whole: its header and its body.
struct Request {
    std::string method;  // "GET", "POST", "HEAD", ...
    std::string target;  // as sent: the path and the query
    std::string path;    // the target's path, percent-decoded ("/summary")
    std::string query;   // the raw query after '?', empty when there is none
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in the order sent
    std::string body;
    std::string clientAddress;  // the peer's IP address as text ("127.0.0.1", "::1")
    bool secure = false;        // came over TLS

    // A header's value, its name compared without case; a header sent more than once gives its
    // values joined by ", ", as HTTP reads them.
    std::optional<std::string> header(std::string_view name) const;
    // A cookie's value from the Cookie header(s), surrounding double quotes removed; not decoded.
    std::optional<std::string> cookie(std::string_view name) const;
    // The first value of a query parameter, percent-decoded with '+' as a space. A parameter
    // without '=' has the empty value; one that does not decode counts as absent.
    std::optional<std::string> queryValue(std::string_view name) const;
    // The same for a field of an application/x-www-form-urlencoded body; absent when the body
    // has another type.
    std::optional<std::string> formValue(std::string_view name) const;
};

// What the handler answers. The server adds Content-Length, Date and Connection itself, and no
// Server header naming the software; it drops the handler's own values of those three and of
// Transfer-Encoding. A status outside 200-599 or a header that is not a plain field (a line
// break in it, a name that is not a token) makes it a 500.
struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The one answer to one request. Copies share it: the first call answers, later calls do nothing,
// and when the last copy goes uncalled the request is answered 500. It may be called from any
// thread; the response is written on the connection's own I/O strand. If the connection has gone
// meanwhile (closed by the client, timed out, the server stopped or destroyed) the response is
// dropped. A default-constructed Responder answers nothing.
class Responder {
  public:
    struct State;  // the server's own

    Responder() = default;
    explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void operator()(Response response) const;

  private:
    std::shared_ptr<State> state_;
};

// Called on an I/O thread with each request; must not block. An exception it throws is caught,
// and the responder it let go answers 500.
using Handler = std::function<void(Request, Responder)>;

struct Limits {
    std::size_t maxHeaderBytes = 8 * 1024;     // the request line and the header; beyond: 431, then close
    std::size_t maxBodyBytes = 64 * 1024;      // beyond: 413, then close
    std::chrono::seconds requestTimeout{10};   // the whole request (header and body) must arrive within
                                               // it, and the TLS handshake too: slow clients are cut off
    std::chrono::seconds idleTimeout{60};      // keep-alive between requests; also the time a client
                                               // has to take a response
    std::chrono::seconds handlerTimeout{120};  // a handler that never answers: 503, then close
    int maxConnections = 256;                  // beyond: a new connection is closed at once
    int maxConnectionsPerAddress = 32;         // the same per client address
    int ioThreads = 2;
};

// The server's certificate chain (its own first) and its private key, as PEM text in memory: the
// caller reads and checks the files. The key must not be encrypted.
struct Tls {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

class Server {
  public:
    // Listens on host:port (port 0: any free one) at once, so that port() is known before
    // start(). Without `tls` the listener speaks plain HTTP, which is refused with
    // platform::Exception unless host is a loopback address (127.0.0.0/8, ::1, or a name such as
    // "localhost" that resolves to one). With it: TLS 1.2 or 1.3 only, and a certificate or a key
    // that cannot be read, or a key not matching the certificate, is refused with
    // platform::Exception naming which. An address that cannot be bound is refused the same way.
    Server(std::string host, std::uint16_t port, std::optional<Tls> tls, Limits limits, Handler handler);
    // Stops.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts the I/O threads; connections are taken from then on. Once only.
    void start();
    // No new connections, open ones closed, handlers' later answers dropped, the I/O threads
    // joined. It waits for handlers running at that moment (they must not block) and no longer,
    // so it must not be called from a handler. A stopped server stays stopped.
    void stop();

    std::uint16_t port() const;   // the bound port
    std::string address() const;  // the bound address and port: "127.0.0.1:8443", "[::1]:8443"
    bool secure() const;          // speaks TLS
    int openConnections() const;  // admitted and not yet closed

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
