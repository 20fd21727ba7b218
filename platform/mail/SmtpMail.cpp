#include "mail/SmtpMail.h"

#include <QDateTime>

#include <curl/curl.h>
#include <dlfcn.h>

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
    X(curl_mime_encoder) X(curl_mime_filename) X(curl_mime_subparts) X(curl_mime_headers)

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

QByteArray encodedHeaderText(const QString& text) {
    bool plain = true;
    for (QChar c : text) plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain) return text.toLatin1();
    // Words of at most 45 bytes of UTF-8 (60 of base64), cut between characters.
    QByteArray out;
    QByteArray word;
    const auto flush = [&] {
        if (word.isEmpty()) return;
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (char32_t u : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&u, 1).toUtf8();
        if (word.size() + bytes.size() > 45) flush();
        word += bytes;
    }
    flush();
    return out;
}

namespace {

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

    const QByteArray from = "<" + message.from.toUtf8() + ">";
    c.curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, CurlDeleter> recipients(nullptr, deleter);
    for (const QString& to : message.to) recipients.reset(append(c, recipients.release(), "<" + to.toUtf8() + ">"));
    c.curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    std::unique_ptr<curl_slist, CurlDeleter> headers(nullptr, deleter);
    const auto header = [&](const QByteArray& line) { headers.reset(append(c, headers.release(), line)); };
    header("From: " + message.from.toUtf8());
    header("To: " + message.to.join(QStringLiteral(", ")).toUtf8());
    header("Subject: " + encodedHeaderText(message.subject));
    header("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    header("MIME-Version: 1.0");
    c.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // multipart/mixed: a multipart/alternative of the text and the HTML, then the attachment.
    std::unique_ptr<curl_mime, CurlDeleter> mime(c.curl_mime_init(h), deleter);
    std::unique_ptr<curl_slist, CurlDeleter> alternativeHeaders(nullptr, deleter);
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
        c.curl_mime_type(part, "multipart/alternative");
        alternativeHeaders.reset(append(c, nullptr, "Content-Disposition: inline"));
        c.curl_mime_headers(part, alternativeHeaders.get(), 0);
    }
    if (!message.attachment.isEmpty()) {
        curl_mimepart* part = c.curl_mime_addpart(mime.get());
        c.curl_mime_data(part, message.attachment.constData(), static_cast<size_t>(message.attachment.size()));
        c.curl_mime_type(part, message.attachmentType.constData());
        c.curl_mime_filename(part, message.attachmentName.toUtf8().constData());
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
    return {failureOf(code, detail),
            QStringLiteral("The mail to %1 through %2:%3 was not sent: %4")
                .arg(message.to.join(QStringLiteral(", ")), server.host)
                .arg(server.port)
                .arg(QString::fromUtf8(detail))};
}

}  // namespace platform
