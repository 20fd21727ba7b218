#include "http/Server.h"

#include "base/Exception.h"
#include "http/PercentDecoding.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace wire = boost::beast::http;
using tcp = net::ip::tcp;

// How long a connection being closed waits for its peer: the TLS close_notify, then the peer's
// end of the stream while what it still sends is read and thrown away. Closing a socket with
// unread bytes makes the kernel reset the connection, and a reset can destroy a 413 or 431
// before the client has read it.
constexpr std::chrono::seconds kClosingTime{2};
// What a closing connection reads and throws away at most before it closes regardless.
constexpr std::size_t kMaxDrainedBytes = 1024 * 1024;
// After a failed accept (out of file descriptors, say), the listener waits this long before the
// next, rather than spinning.
constexpr std::chrono::milliseconds kAcceptPause{100};

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// RFC 9110's token characters, which a header name is made of.
bool isToken(std::string_view text) {
    constexpr std::string_view kPunctuation = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kPunctuation.find(c) != std::string_view::npos;
    });
}

// A header value without line breaks or other control characters but the tab: a handler's value
// can never start another header or the body.
bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// The headers the server writes itself.
bool isServersOwn(std::string_view name) {
    const std::string lower = lowerCase(name);
    return lower == "content-length" || lower == "transfer-encoding" || lower == "date" ||
           lower == "connection";
}

// The IMF-fixdate of now, "Sun, 06 Nov 1994 08:49:37 GMT", in English whatever the locale.
std::string httpDate() {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays.at(utc.tm_wday),
                  utc.tm_mday, kMonths.at(utc.tm_mon), utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text.data();
}

// The short plain-text answer to a request the server refuses or cannot get answered.
Response plainText(int status, std::string text) {
    return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(text) + "\n"};
}

// An IPv4 peer on a dual-stack socket shows as ::ffff:a.b.c.d; it is named as the IPv4 address.
net::ip::address plainAddress(const net::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address;
}

// OpenSSL's queued errors as one text, the queue emptied.
std::string openSslErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        std::array<char, 256> line{};
        ERR_error_string_n(code, line.data(), line.size());
        if (!text.empty()) text += "; ";
        text += line.data();
    }
    return text.empty() ? std::string("no detail") : text;
}

[[noreturn]] void fail(const std::string& message) {
    throw Exception(QString::fromStdString(message));
}

// Whether the server still takes answers. Closed by stop() before the I/O threads end, so that no
// answer from another thread reaches a connection while the connections are destroyed.
struct Gate {
    std::mutex mutex;
    bool open = true;
};

// The connections open, in all and per client address, against the limits.
class Admission {
  public:
    Admission(int maxConnections, int maxPerAddress) : max_(maxConnections), maxPerAddress_(maxPerAddress) {}

    bool admit(const std::string& address) {
        const std::lock_guard lock(mutex_);
        int& fromAddress = perAddress_[address];
        if (open_ >= max_ || fromAddress >= maxPerAddress_) {
            if (fromAddress == 0) perAddress_.erase(address);
            return false;
        }
        ++open_;
        ++fromAddress;
        return true;
    }
    void release(const std::string& address) {
        const std::lock_guard lock(mutex_);
        --open_;
        if (const auto it = perAddress_.find(address); it != perAddress_.end() && --it->second <= 0)
            perAddress_.erase(it);
    }
    int open() const {
        const std::lock_guard lock(mutex_);
        return open_;
    }

  private:
    const int max_;
    const int maxPerAddress_;
    mutable std::mutex mutex_;
    int open_ = 0;
    std::unordered_map<std::string, int> perAddress_;
};

// One admitted connection's place in the count, given back when the connection goes.
class Ticket {
  public:
    Ticket(Admission& admission, std::string address)
        : admission_(&admission), address_(std::move(address)) {}
    Ticket(Ticket&& other) noexcept
        : admission_(std::exchange(other.admission_, nullptr)), address_(std::move(other.address_)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket() {
        if (admission_) admission_->release(address_);
    }
    const std::string& address() const { return address_; }

  private:
    Admission* admission_;
    std::string address_;
};

// What every connection of one server reads. It belongs to the server, which destroys its
// connections (with its io_context) before it.
struct Shared {
    Limits limits;
    Handler handler;
    bool secure = false;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Admission admission{limits.maxConnections, limits.maxConnectionsPerAddress};
};

// The side of a connection a Responder sees.
class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    virtual ~Exchange() = default;
    // From any thread: the answer to the connection's request number `sequence`.
    virtual void answer(std::uint64_t sequence, Response response) = 0;
};

}  // namespace

struct Responder::State {
    State(std::shared_ptr<Gate> gate_, std::weak_ptr<Exchange> exchange_, std::uint64_t sequence_)
        : gate(std::move(gate_)), exchange(std::move(exchange_)), sequence(sequence_) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (!answered.exchange(true)) deliver(plainText(500, "Internal server error"));
    }

    // The connection is locked only with the gate held, and let go before it is released: so
    // stop(), which closes the gate before it destroys the connections, never races a thread
    // that holds one.
    void deliver(Response response) {
        const std::lock_guard lock(gate->mutex);
        if (!gate->open) return;
        if (const std::shared_ptr<Exchange> connection = exchange.lock())
            connection->answer(sequence, std::move(response));
    }

    const std::shared_ptr<Gate> gate;
    const std::weak_ptr<Exchange> exchange;
    const std::uint64_t sequence;
    std::atomic<bool> answered{false};
};

void Responder::operator()(Response response) const {
    if (state_ && !state_->answered.exchange(true)) state_->deliver(std::move(response));
}

namespace {

// One connection, plain (beast::tcp_stream) or TLS (beast::ssl_stream over one). All its work
// runs on its own strand, one request at a time: the TLS handshake, the request, the handler's
// call, the answer from whichever thread, the response, and the next request or the close. The
// pending operations hold it; when none is left it is gone and its ticket given back.
template <class Stream>
class Connection final : public Exchange {
  public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... StreamArguments>
    Connection(Shared& shared, Ticket ticket, StreamArguments&&... streamArguments)
        : shared_(shared),
          ticket_(std::move(ticket)),
          stream_(std::forward<StreamArguments>(streamArguments)...),
          strand_(stream_.get_executor()),
          handlerTimer_(strand_) {}

    void start() {
        net::dispatch(strand_, [self = self()] { self->handshake(); });
    }

    void answer(std::uint64_t sequence, Response response) override {
        net::post(strand_, [self = self(), sequence, response = std::move(response)]() mutable {
            self->respond(sequence, std::move(response));
        });
    }

  private:
    std::shared_ptr<Connection> self() { return std::static_pointer_cast<Connection>(shared_from_this()); }
    beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
    const Limits& limits() const { return shared_.limits; }

    void handshake() {
        if constexpr (kTls) {
            tcp().expires_after(limits().requestTimeout);
            stream_.async_handshake(net::ssl::stream_base::server, [self = self()](beast::error_code error) {
                if (error) return self->abort();
                self->readRequest(true);
            });
        } else {
            readRequest(true);
        }
    }

    // A connection's first request must start arriving within the request time-out; a later one
    // within the idle time-out, after which it has the request time-out to arrive whole.
    void readRequest(bool first) {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(
            std::min<std::size_t>(limits().maxHeaderBytes, std::numeric_limits<std::uint32_t>::max())));
        parser_->body_limit(static_cast<std::uint64_t>(limits().maxBodyBytes));
        if (first || buffer_.size() > 0) return readHeader();
        tcp().expires_after(limits().idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = self()](beast::error_code error, std::size_t n) {
                                    if (error) return self->abort();
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        tcp().expires_after(limits().requestTimeout);
        wire::async_read_header(stream_, buffer_, *parser_,
                                [self = self()](beast::error_code error, std::size_t) {
                                    if (error) return self->refuseOrClose(error);
                                    self->readBody();
                                });
    }

    // A client that asks first (Expect: 100-continue, as curl does for larger bodies) is told to
    // go on; a body too large was refused with the header already.
    void readBody() {
        if (parser_->is_done()) return call();
        const auto& header = parser_->get();
        if (header.version() == 11 && beast::iequals(header[wire::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                             [self = self()](beast::error_code error, std::size_t) {
                                 if (error) return self->abort();
                                 self->readRest();
                             });
        } else {
            readRest();
        }
    }

    void readRest() {
        wire::async_read(stream_, buffer_, *parser_, [self = self()](beast::error_code error, std::size_t) {
            if (error) return self->refuseOrClose(error);
            self->call();
        });
    }

    // A request that breaks a limit or HTTP is answered and the connection closed; a peer that
    // goes away or too slowly is closed without a word.
    void refuseOrClose(beast::error_code error) {
        if (error == wire::error::header_limit) return refuse(431, "Request header too large");
        if (error == wire::error::body_limit) return refuse(413, "Request body too large");
        const bool brokenHttp =
            error.category() == wire::make_error_code(wire::error::bad_method).category() &&
            error != wire::error::end_of_stream && error != wire::error::partial_message;
        if (brokenHttp) return refuse(400, "Bad request");
        abort();
    }

    // Hands the request to the handler; the answer comes back through respond(), from any thread.
    void call() {
        wire::request<wire::string_body> message = parser_->release();
        parser_.reset();
        version_ = message.version();
        keepAlive_ = message.keep_alive();
        head_ = message.method() == wire::verb::head;

        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // Only the origin form, "/path?query", is served.
        const std::string_view target = request.target;
        const std::size_t question = target.find('?');
        const std::optional<std::string> path = percentDecoded(target.substr(0, question), false);
        if (!target.starts_with('/') || !path || path->find('\0') != std::string::npos)
            return refuse(400, "Bad request");
        request.path = *path;
        if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
        for (const auto& field : message)
            request.headers.emplace_back(lowerCase(field.name_string()), field.value());
        request.body = std::move(message.body());
        request.clientAddress = ticket_.address();
        request.secure = kTls;

        ++sequence_;
        awaiting_ = true;
        handlerTimer_.expires_after(limits().handlerTimeout);
        handlerTimer_.async_wait([self = self(), sequence = sequence_](beast::error_code error) {
            if (error || !self->awaiting_ || sequence != self->sequence_) return;
            self->awaiting_ = false;
            self->refuse(503, "No answer in time");
        });
        Responder responder(std::make_shared<Responder::State>(shared_.gate, weak_from_this(), sequence_));
        try {
            shared_.handler(std::move(request), std::move(responder));
        } catch (...) {
            // The handler's copy of the responder has gone with the exception, so unless it kept
            // another, the request is answered 500 already.
        }
    }

    void respond(std::uint64_t sequence, Response answer) {
        if (!awaiting_ || sequence != sequence_) return;  // timed out and answered 503 meanwhile
        awaiting_ = false;
        handlerTimer_.cancel();
        write(std::move(answer), keepAlive_);
    }

    void refuse(int status, std::string text) {
        head_ = false;
        write(plainText(status, std::move(text)), false);
    }

    void write(Response answer, bool keepAlive) {
        const bool wellFormed =
            answer.status >= 200 && answer.status <= 599 &&
            std::all_of(answer.headers.begin(), answer.headers.end(),
                        [](const auto& field) { return isToken(field.first) && isFieldValue(field.second); });
        if (!wellFormed) answer = plainText(500, "Internal server error");

        response_ = {};
        response_.version(version_);
        response_.result(static_cast<unsigned>(answer.status));
        for (const auto& [name, value] : answer.headers)
            if (!isServersOwn(name)) response_.insert(name, value);
        response_.set(wire::field::date, httpDate());
        response_.keep_alive(keepAlive);
        // A 204 or 304 has no body and says nothing of its length; HEAD gets the length GET would.
        if (answer.status != 204 && answer.status != 304) {
            response_.content_length(answer.body.size());
            if (!head_) response_.body() = std::move(answer.body);
        }

        tcp().expires_after(limits().idleTimeout);
        wire::async_write(stream_, response_,
                          [self = self(), keepAlive](beast::error_code error, std::size_t) {
                              if (error) return self->abort();
                              if (keepAlive) return self->readRequest(false);
                              self->close();
                          });
    }

    // The orderly close: the TLS close_notify, the end of our side of the stream, and what the
    // peer still sends read and thrown away until it closes too or kClosingTime has passed.
    void close() {
        if constexpr (kTls) {
            tcp().expires_after(kClosingTime);
            stream_.async_shutdown([self = self()](beast::error_code) { self->linger(); });
        } else {
            linger();
        }
    }

    void linger() {
        beast::error_code ignored;
        tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
        tcp().expires_after(kClosingTime);
        drain();
    }

    void drain() {
        tcp().async_read_some(net::buffer(drained_), [self = self()](beast::error_code error, std::size_t n) {
            self->drainedBytes_ += n;
            if (error || self->drainedBytes_ > kMaxDrainedBytes) return self->abort();
            self->drain();
        });
    }

    void abort() {
        handlerTimer_.cancel();
        tcp().close();
    }

    Shared& shared_;
    const Ticket ticket_;
    Stream stream_;
    // The connection's strand; copied once, so that answer() may read it from any thread.
    const net::any_io_executor strand_;
    net::steady_timer handlerTimer_;
    beast::flat_buffer buffer_;
    std::optional<wire::request_parser<wire::string_body>> parser_;
    wire::response<wire::string_body> response_;
    std::uint64_t sequence_ = 0;  // the requests handed to the handler so far
    bool awaiting_ = false;       // the handler's answer to request sequence_
    unsigned version_ = 11;
    bool keepAlive_ = false;
    bool head_ = false;
    std::array<char, 4096> drained_{};
    std::size_t drainedBytes_ = 0;
};

using PlainConnection = Connection<beast::tcp_stream>;
using TlsConnection = Connection<beast::ssl_stream<beast::tcp_stream>>;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const std::string& text) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) throw std::bad_alloc();
    return bio;
}

// OpenSSL's default would ask for a pass phrase on the terminal; an encrypted key is refused.
int noPassPhrase(char*, int, int, void*) {
    return 0;
}

// The TLS the browser face speaks: 1.2 with ECDHE and AEAD ciphers only, or 1.3; the server's
// order of ciphers; no compression (CRIME) and no renegotiation. The certificate chain and the
// key are read here, so that a wrong one is named at start-up, not at the first handshake.
net::ssl::context tlsContext(const Tls& tls) {
    net::ssl::context context(net::ssl::context::tls_server);
    SSL_CTX* handle = context.native_handle();
    ERR_clear_error();
    SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION);
    SSL_CTX_set_options(handle,
                        SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (SSL_CTX_set_cipher_list(handle, "ECDHE+AESGCM:ECDHE+CHACHA20") != 1)
        fail("The TLS 1.2 ciphers cannot be set: " + openSslErrors());

    const auto certificates = memoryBio(tls.certificateChainPem);
    std::unique_ptr<X509, X509Free> certificate(
        PEM_read_bio_X509_AUX(certificates.get(), nullptr, noPassPhrase, nullptr));
    if (!certificate) fail("The TLS certificate cannot be read: " + openSslErrors());
    if (SSL_CTX_use_certificate(handle, certificate.get()) != 1)
        fail("The TLS certificate cannot be used: " + openSslErrors());
    // The rest of the chain, the intermediate authorities, up to the end of the text.
    while (X509* intermediate = PEM_read_bio_X509(certificates.get(), nullptr, noPassPhrase, nullptr)) {
        if (SSL_CTX_add0_chain_cert(handle, intermediate) != 1) {
            X509_free(intermediate);
            fail("The TLS certificate chain cannot be used: " + openSslErrors());
        }
    }
    const unsigned long end = ERR_peek_last_error();
    if (ERR_GET_LIB(end) == ERR_LIB_PEM && ERR_GET_REASON(end) == PEM_R_NO_START_LINE)
        ERR_clear_error();
    else if (end != 0)
        fail("The TLS certificate chain cannot be read: " + openSslErrors());

    const auto keyText = memoryBio(tls.privateKeyPem);
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PrivateKey(keyText.get(), nullptr, noPassPhrase, nullptr));
    if (!key) fail("The TLS private key cannot be read: " + openSslErrors());
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        fail("The TLS private key does not match the certificate");
    }
    if (SSL_CTX_use_PrivateKey(handle, key.get()) != 1 || SSL_CTX_check_private_key(handle) != 1)
        fail("The TLS private key cannot be used: " + openSslErrors());
    return context;
}

}  // namespace

struct Server::Impl {
    Impl(Limits limits, Handler handler, bool secure)
        : shared{limits, std::move(handler), secure}, io(std::in_place, std::max(1, limits.ioThreads)) {}

    void accept() {
        acceptor->async_accept(net::make_strand(*io), [this](beast::error_code error, tcp::socket socket) {
            if (error == net::error::operation_aborted) return;
            if (error) {
                acceptPause->expires_after(kAcceptPause);
                acceptPause->async_wait([this](beast::error_code waited) {
                    if (!waited) accept();
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
    }

    // A connection beyond the limits is closed as it goes: answering it, let alone a TLS
    // handshake, is the work the limits are there to spare.
    void admit(tcp::socket socket) {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error) return;
        std::string address = plainAddress(peer.address()).to_string();
        if (!shared.admission.admit(address)) return;
        Ticket ticket(shared.admission, std::move(address));
        socket.set_option(tcp::no_delay(true), error);
        if (tls) {
            std::make_shared<TlsConnection>(shared, std::move(ticket), std::move(socket), *tls)->start();
        } else {
            std::make_shared<PlainConnection>(shared, std::move(ticket), std::move(socket))->start();
        }
    }

    Shared shared;
    std::optional<net::ssl::context> tls;
    // The connections live in the pending operations of `io`: destroying it, in stop(), closes
    // and destroys them, so it goes before what they use and after what uses it.
    std::optional<net::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptPause;
    tcp::endpoint endpoint;
    std::vector<std::thread> threads;
    std::mutex lifecycle;
    bool started = false;
    bool stopped = false;
};

Server::Server(std::string host, std::uint16_t port, std::optional<Tls> tls, Limits limits, Handler handler)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), tls.has_value())) {
    beast::error_code error;
    tcp::resolver resolver(*impl_->io);
    const auto endpoints = resolver.resolve(host, std::to_string(port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || endpoints.empty())
        fail("The address to listen on, " + host + ", cannot be resolved: " + error.message());
    const tcp::endpoint endpoint = *endpoints.begin();
    if (!tls && !plainAddress(endpoint.address()).is_loopback())
        fail("Plain HTTP is served on a loopback address only, not on " + host + "; elsewhere it needs TLS");
    if (tls) impl_->tls.emplace(tlsContext(*tls));

    impl_->acceptPause.emplace(*impl_->io);
    tcp::acceptor& acceptor = impl_->acceptor.emplace(*impl_->io);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (!error) impl_->endpoint = acceptor.local_endpoint(error);
    if (error) fail("Cannot listen on " + host + " port " + std::to_string(port) + ": " + error.message());
}

Server::~Server() {
    stop();
}

void Server::start() {
    const std::lock_guard lock(impl_->lifecycle);
    if (impl_->started || impl_->stopped) return;
    impl_->started = true;
    impl_->accept();
    for (int i = 0; i < std::max(1, impl_->shared.limits.ioThreads); ++i)
        impl_->threads.emplace_back([this] { impl_->io->run(); });
}

void Server::stop() {
    const std::lock_guard lock(impl_->lifecycle);
    if (impl_->stopped) return;
    impl_->stopped = true;
    {
        const std::lock_guard gate(impl_->shared.gate->mutex);
        impl_->shared.gate->open = false;
    }
    impl_->io->stop();
    for (std::thread& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    // No thread runs the connections now, and no answer can reach them: they are destroyed with
    // the operations that hold them, their sockets closed, without waiting for any peer.
    impl_->acceptPause.reset();
    impl_->acceptor.reset();
    impl_->io.reset();
}

std::uint16_t Server::port() const {
    return impl_->endpoint.port();
}

std::string Server::address() const {
    const net::ip::address address = impl_->endpoint.address();
    const std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return text + ":" + std::to_string(impl_->endpoint.port());
}

bool Server::secure() const {
    return impl_->shared.secure;
}

int Server::openConnections() const {
    return impl_->shared.admission.open();
}

}  // namespace platform::http
