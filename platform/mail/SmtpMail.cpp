#include "mail/SmtpMail.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// libcurl, loaded when the first mail is sent: with the two dozen libraries it brings it would
// double the start of every command that sends none.
#define SALESSTATS_CURL_FUNCTIONS(X)                                                              \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt)                \
    X(curl_easy_perform) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)        \
    X(curl_mime_init) X(curl_mime_free) X(curl_mime_addpart) X(curl_mime_data) X(curl_mime_type)  \
    X(curl_mime_encoder) X(curl_mime_subparts) X(curl_mime_headers)

struct Curl {
#define SALESSTATS_CURL_POINTER(name) decltype(&::name) name = nullptr;
    SALESSTATS_CURL_FUNCTIONS(SALESSTATS_CURL_POINTER)
#undef SALESSTATS_CURL_POINTER
};

// The library's functions, or why it cannot be used; loaded and initialised once per process.
const Curl* loadedCurl(QString& problem) {
    static Curl curl;
    static QString loadProblem;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            loadProblem = QStringLiteral("libcurl cannot be loaded: ") + QString::fromLocal8Bit(::dlerror());
            return;
        }
#define SALESSTATS_CURL_LOOKUP(name)                                                         \
    curl.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                \
    if (!curl.name) {                                                                        \
        loadProblem = QStringLiteral("libcurl has no %1").arg(QLatin1String(#name));         \
        return;                                                                              \
    }
        SALESSTATS_CURL_FUNCTIONS(SALESSTATS_CURL_LOOKUP)
#undef SALESSTATS_CURL_LOOKUP
        if (curl.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) loadProblem = QStringLiteral("libcurl cannot start");
    });
    problem = loadProblem;
    return loadProblem.isEmpty() ? &curl : nullptr;
}

struct CurlDeleter {
    const Curl* api;
    void operator()(CURL* handle) const { api->curl_easy_cleanup(handle); }
    void operator()(curl_mime* mime) const { api->curl_mime_free(mime); }
    void operator()(curl_slist* list) const { api->curl_slist_free_all(list); }
};

curl_slist* append(const Curl& api, curl_slist* list, const QByteArray& line) {
    curl_slist* longer = api.curl_slist_append(list, line.constData());
    if (!longer) throw std::bad_alloc();
    return longer;
}

MailFailure failureOf(CURLcode code, const QByteArray& detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return MailFailure::Connection;
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return MailFailure::Security;
        case CURLE_LOGIN_DENIED:
        case CURLE_AUTH_ERROR:
            return MailFailure::Login;
        default:
            break;
    }
    // libcurl says which command the server refused.
    if (detail.startsWith("MAIL failed")) return MailFailure::Sender;
    if (detail.startsWith("RCPT failed")) return MailFailure::Recipient;
    return MailFailure::Other;
}

}  // namespace

QByteArray encodedHeaderText(const QString& text, int firstLineTaken) {
    bool plain = true;
    for (QChar c : text) plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain && firstLineTaken + text.size() <= kLongestHeaderLine) return text.toLatin1();
    // Words of whole characters, each on a line of its own within kLongestHeaderLine: the first
    // after what its line holds already, the others after the folding blank. 3 bytes of UTF-8 are
    // 4 of base64, and a word adds 12 ("=?UTF-8?B?" and "?="); a character is never split.
    const auto bytesWithin = [](int room) { return std::max(1, (room - 12) / 4) * 3; };
    QByteArray out;
    QByteArray word;
    int limit = bytesWithin(kLongestHeaderLine - firstLineTaken);
    const auto flush = [&] {
        if (word.isEmpty()) return;
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
        word.clear();
        limit = bytesWithin(kLongestHeaderLine - 1);
    };
    for (char32_t u : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&u, 1).toUtf8();
        if (!word.isEmpty() && word.size() + bytes.size() > limit) flush();
        word += bytes;
    }
    flush();
    return out;
}

namespace {

// "Name: value", with the value on a folded line of its own when the two would not fit one.
QByteArray headerLine(const QByteArray& name, const QByteArray& value) {
    const QByteArray line = name + ": " + value;
    return line.size() <= kLongestHeaderLine ? line : name + ":\r\n " + value;
}

// A value libcurl writes after "Name: " itself (a part's Content-Type), folded the same way.
QByteArray foldedValue(const QByteArray& name, const QByteArray& value) {
    return name.size() + 2 + value.size() <= kLongestHeaderLine ? value : "\r\n " + value;
}

// A multipart's type, always on a line of its own: libcurl adds "; boundary=" and some 40
// characters of boundary to it.
QByteArray multipartType(const QByteArray& type) {
    return "\r\n " + type;
}

// "Fri, 18 Dec 2026 12:00:00 +0800": English names and the zone as a number, whatever the locale
// (Qt's RFC 2822 form leaves the day's name out).
QByteArray rfc5322Date(const QDateTime& at) {
    const int offset = at.offsetFromUtc() / 60;
    const int minutes = offset < 0 ? -offset : offset;
    return QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           (offset < 0 ? '-' : '+') + QByteArray::number(minutes / 60).rightJustified(2, '0') +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

// "To: a@example.com, b@example.com", folded between addresses.
QByteArray addressHeader(const QByteArray& name, const QStringList& addresses) {
    QByteArray out = name + ':';
    qsizetype lineLength = out.size();
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray address = addresses[i].toUtf8() + (i + 1 < addresses.size() ? "," : "");
        if (lineLength > 0 && lineLength + 1 + address.size() > kLongestHeaderLine) {
            out += "\r\n";
            lineLength = 0;
        }
        out += ' ' + address;
        lineLength += 1 + address.size();
    }
    return out;
}

// "<32 random hex digits@the sender's domain>": unique without a counter kept anywhere.
QByteArray messageId(const QString& from) {
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char*>(random.data()), sizeof random);
    return '<' + bytes.toHex() + '@' + from.mid(from.lastIndexOf(u'@') + 1).toUtf8() + '>';
}

// The attachment's Content-Disposition with its name as RFC 2231 writes any text: UTF-8,
// percent-encoded, in numbered segments of whole characters when one line would not hold it.
QByteArray attachmentDisposition(const QString& fileName) {
    std::vector<QByteArray> segments{"UTF-8''"};
    const auto segmentLine = [&](size_t n, qsizetype length) {
        // " filename*N*=" before, ";" after.
        return 1 + 9 + QByteArray::number(static_cast<qulonglong>(n)).size() + 2 + length + 1;
    };
    for (char32_t u : fileName.toUcs4()) {
        QByteArray encoded;
        for (char byte : QString::fromUcs4(&u, 1).toUtf8()) {
            const auto c = static_cast<unsigned char>(byte);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_')
                encoded += byte;
            else
                encoded += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        }
        QByteArray& last = segments.back();
        if (last.size() > (segments.size() == 1 ? 7 : 0) &&
            segmentLine(segments.size() - 1, last.size() + encoded.size()) > kLongestHeaderLine)
            segments.push_back(encoded);
        else
            last += encoded;
    }
    QByteArray out = "Content-Disposition: attachment";
    if (segments.size() == 1) return out + ";\r\n filename*=" + segments[0];
    for (size_t n = 0; n < segments.size(); ++n)
        out += ";\r\n filename*" + QByteArray::number(static_cast<qulonglong>(n)) + "*=" + segments[n];
    return out;
}

// The last command the server refused and its reply, from libcurl's trace of the exchange: what
// the caller names when the mail is not sent ("the recipient x@example.com", and the server's
// own words). Only the envelope's commands are kept whole; of every other line the client sends
// at most its command's name, so the login's lines (the password among them) are never kept.
// Both are bounded, whatever the server says.
struct Exchange {
    static constexpr qsizetype kLongest = 512;
    QByteArray command;       // the last command sent
    QByteArray reply;         // its reply so far, lines joined
    QByteArray refusedCommand;
    QByteArray refusal;       // the reply to it, "550 5.1.1 <x@example.com>: no such user"
    int refusalCode = 0;
};

// A line as the log may hold it: printable ASCII, at most `longest` bytes.
QByteArray shownLine(QByteArray line, qsizetype longest) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.size() > longest) line = line.left(longest) + "...";
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return line;
}

QByteArray commandOf(const QByteArray& line) {
    const QByteArray upper = line.left(10).toUpper();
    if (upper.startsWith("MAIL FROM:") || upper.startsWith("RCPT TO:")) return shownLine(line, Exchange::kLongest);
    for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "DATA", "QUIT", "RSET", "NOOP"}) {
        if (upper.startsWith(known)) return known;
    }
    return "AUTH";  // a line of the login's exchange
}

int traceExchange(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;  // the message, TLS
    auto* exchange = static_cast<Exchange*>(user);
    const QByteArray text(data, static_cast<qsizetype>(std::min<size_t>(size, 4096)));
    if (type == CURLINFO_HEADER_OUT) {
        exchange->command = commandOf(text);
        exchange->reply.clear();
    } else if (type == CURLINFO_HEADER_IN) {
        // A reply's lines: "250-..." go on, "550 ..." is the last.
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray shown = shownLine(line, Exchange::kLongest);
            if (shown.isEmpty()) continue;
            if (exchange->reply.size() < Exchange::kLongest) {
                if (!exchange->reply.isEmpty()) exchange->reply += ' ';
                exchange->reply += shown.size() > 4 && shown[3] == '-' ? shown.mid(4) : shown;
            }
            const int code = shown.left(3).toInt();
            const bool last = shown.size() == 3 || (shown.size() > 3 && shown[3] == ' ');
            if (last && code >= 400) {
                exchange->refusalCode = code;
                exchange->refusedCommand = exchange->command;
                exchange->refusal = exchange->reply;
            }
        }
    }
    return 0;
}

// The address of "MAIL FROM:<a@example.com>" or "RCPT TO:<a@example.com>".
QString envelopeAddress(const QByteArray& command) {
    const qsizetype open = command.indexOf('<');
    const qsizetype close = command.indexOf('>', open);
    return open >= 0 && close > open ? QString::fromLatin1(command.mid(open + 1, close - open - 1)) : QString();
}

// The whole exchange's end: libcurl asks this while it sends and while it waits for each answer,
// the QUIT after the message included, and a false answer ends the exchange there.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    bool passed = false;
};

int stopPastDeadline(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* deadline = static_cast<Deadline*>(data);
    if (std::chrono::steady_clock::now() < deadline->at) return 0;
    deadline->passed = true;
    return 1;
}

}  // namespace

MailResult sendMail(const SmtpServer& server, const MailMessage& message) {
    QString problem;
    const Curl* api = loadedCurl(problem);
    if (!api) return {MailFailure::Other, problem};
    const Curl& c = *api;
    const CurlDeleter deleter{api};
    std::unique_ptr<CURL, CurlDeleter> curl(c.curl_easy_init(), deleter);
    if (!curl) return {MailFailure::Other, QStringLiteral("libcurl cannot start")};
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    c.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // smtp:// and STARTTLS; the host is a name or a bracketed address, checked by the settings.
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(server.host).arg(server.port).toUtf8();
    c.curl_easy_setopt(h, CURLOPT_URL, url.constData());
    c.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    c.curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(server.startTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    c.curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    c.curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authority = server.certificateAuthority.toLocal8Bit();
    if (!authority.isEmpty()) c.curl_easy_setopt(h, CURLOPT_CAINFO, authority.constData());
    const QByteArray user = server.user.toUtf8();
    if (!user.isEmpty()) {
        c.curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        c.curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.constData());
    }
    // Every stage within timeoutSeconds in all: libcurl's transfer time-out leaves out the wait for
    // the answer to QUIT when the connection closes, which has a time-out of its own; the
    // connection is closed within the transfer (never kept for reuse and quit at clean-up) and
    // the deadline ends any wait that would outlast it.
    Deadline deadline{std::chrono::steady_clock::now() + std::chrono::seconds(server.timeoutSeconds)};
    c.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    c.curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    c.curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    c.curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    c.curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &stopPastDeadline);
    c.curl_easy_setopt(h, CURLOPT_XFERINFODATA, &deadline);
    c.curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    c.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    Exchange exchange;
    c.curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &traceExchange);
    c.curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    c.curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    const QByteArray from = "<" + message.from.toUtf8() + ">";
    c.curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, CurlDeleter> recipients(nullptr, deleter);
    for (const QString& to : message.to) recipients.reset(append(c, recipients.release(), "<" + to.toUtf8() + ">"));
    c.curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    std::unique_ptr<curl_slist, CurlDeleter> headers(nullptr, deleter);
    const auto header = [&](const QByteArray& line) { headers.reset(append(c, headers.release(), line)); };
    header(headerLine("From", message.from.toUtf8()));
    header(addressHeader("To", message.to));
    header("Subject: " + encodedHeaderText(message.subject, 9));
    header("Date: " + rfc5322Date(QDateTime::currentDateTime()));
    header(headerLine("Message-ID", messageId(message.from)));
    header("MIME-Version: 1.0");
    // The message's own type, which libcurl takes from here and writes with its boundary.
    header("Content-Type:" + multipartType("multipart/mixed"));
    c.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // multipart/mixed: a multipart/alternative of the text and the HTML, then the attachment.
    std::unique_ptr<curl_mime, CurlDeleter> mime(c.curl_mime_init(h), deleter);
    std::unique_ptr<curl_slist, CurlDeleter> alternativeHeaders(nullptr, deleter);
    std::unique_ptr<curl_slist, CurlDeleter> attachmentHeaders(nullptr, deleter);
    {
        curl_mime* alternative = c.curl_mime_init(h);
        const QByteArray text = message.text.toUtf8();
        curl_mimepart* part = c.curl_mime_addpart(alternative);
        c.curl_mime_data(part, text.constData(), static_cast<size_t>(text.size()));
        c.curl_mime_type(part, "text/plain; charset=UTF-8");
        c.curl_mime_encoder(part, "quoted-printable");
        if (!message.html.isEmpty()) {
            const QByteArray html = message.html.toUtf8();
            part = c.curl_mime_addpart(alternative);
            c.curl_mime_data(part, html.constData(), static_cast<size_t>(html.size()));
            c.curl_mime_type(part, "text/html; charset=UTF-8");
            c.curl_mime_encoder(part, "quoted-printable");
        }
        part = c.curl_mime_addpart(mime.get());
        c.curl_mime_subparts(part, alternative);  // the part owns it now
        const QByteArray alternativeType = multipartType("multipart/alternative");
        c.curl_mime_type(part, alternativeType.constData());
        alternativeHeaders.reset(append(c, nullptr, "Content-Disposition: inline"));
        c.curl_mime_headers(part, alternativeHeaders.get(), 0);
    }
    if (!message.attachment.isEmpty()) {
        curl_mimepart* part = c.curl_mime_addpart(mime.get());
        c.curl_mime_data(part, message.attachment.constData(), static_cast<size_t>(message.attachment.size()));
        const QByteArray type = foldedValue("Content-Type", message.attachmentType);
        c.curl_mime_type(part, type.constData());
        // libcurl would write the name as raw UTF-8 in quotes; the header is set here instead.
        attachmentHeaders.reset(append(c, nullptr, attachmentDisposition(message.attachmentName)));
        c.curl_mime_headers(part, attachmentHeaders.get(), 0);
        c.curl_mime_encoder(part, "base64");
    }
    c.curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    CURLcode code = c.curl_easy_perform(h);
    if (code == CURLE_OK) return {};
    QByteArray detail = error[0] ? QByteArray(error) : QByteArray(c.curl_easy_strerror(code));
    if (code == CURLE_ABORTED_BY_CALLBACK && deadline.passed) {
        code = CURLE_OPERATION_TIMEDOUT;
        detail = QStringLiteral("no end within %1 seconds").arg(server.timeoutSeconds).toUtf8();
    }
    MailFailure failure = failureOf(code, detail);
    QString why = QString::fromUtf8(detail);
    // A refused command is named, an envelope's with its address, and given the server's own
    // words; a connection that broke off or timed out after one keeps its own failure.
    const QString refusal = QString::fromLatin1(exchange.refusal);
    const QByteArray refused = exchange.refusedCommand.toUpper();
    const bool refusedHere =
        failure == MailFailure::Sender || failure == MailFailure::Recipient || failure == MailFailure::Other;
    if (exchange.refusalCode == 530 && !server.startTls &&
        refusal.contains(QLatin1String("STARTTLS"), Qt::CaseInsensitive)) {
        // 530 5.7.0 "Must issue a STARTTLS command first", to MAIL or to AUTH: a server that
        // takes mail only over TLS.
        failure = MailFailure::TlsRequired;
        why = QStringLiteral("the server requires STARTTLS, which is not used: %1").arg(refusal);
    } else if (refusedHere && refused.startsWith("RCPT TO:")) {
        failure = MailFailure::Recipient;
        why = QStringLiteral("the server refused the recipient %1: %2")
                  .arg(envelopeAddress(exchange.refusedCommand), refusal);
    } else if (refusedHere && refused.startsWith("MAIL FROM:")) {
        failure = MailFailure::Sender;
        why = QStringLiteral("the server refused the sender %1: %2")
                  .arg(envelopeAddress(exchange.refusedCommand), refusal);
    } else if (!refusal.isEmpty()) {
        why += QStringLiteral(" (the server's reply to %1: %2)")
                   .arg(QString::fromLatin1(exchange.refusedCommand), refusal);
    }
    return {failure, QStringLiteral("The mail to %1 through %2:%3 was not sent: %4")
                         .arg(message.to.join(QStringLiteral(", ")), server.host)
                         .arg(server.port)
                         .arg(why)};
}

}  // namespace platform
