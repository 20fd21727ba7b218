#include "mail/SmtpMail.h"

#include <QDateTime>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

curl_slist* append(curl_slist* list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list, line.constData());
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

MailResult sendMail(const SmtpServer& server, const MailMessage& message) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return {MailFailure::Other, QStringLiteral("libcurl cannot start")};
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // smtp:// and STARTTLS; the host is a name or a bracketed address, checked by the settings.
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(server.host).arg(server.port).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(server.startTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authority = server.certificateAuthority.toLocal8Bit();
    if (!authority.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, authority.constData());
    const QByteArray user = server.user.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.constData());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);

    const QByteArray from = "<" + message.from.toUtf8() + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, CurlDeleter> recipients;
    for (const QString& to : message.to) recipients.reset(append(recipients.release(), "<" + to.toUtf8() + ">"));
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    std::unique_ptr<curl_slist, CurlDeleter> headers;
    const auto header = [&](const QByteArray& line) { headers.reset(append(headers.release(), line)); };
    header("From: " + message.from.toUtf8());
    header("To: " + message.to.join(QStringLiteral(", ")).toUtf8());
    header("Subject: " + encodedHeaderText(message.subject));
    header("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    header("MIME-Version: 1.0");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // multipart/mixed: a multipart/alternative of the text and the HTML, then the attachment.
    std::unique_ptr<curl_mime, CurlDeleter> mime(curl_mime_init(h));
    std::unique_ptr<curl_slist, CurlDeleter> alternativeHeaders;
    {
        curl_mime* alternative = curl_mime_init(h);
        const QByteArray text = message.text.toUtf8();
        curl_mimepart* part = curl_mime_addpart(alternative);
        curl_mime_data(part, text.constData(), static_cast<size_t>(text.size()));
        curl_mime_type(part, "text/plain; charset=UTF-8");
        curl_mime_encoder(part, "quoted-printable");
        if (!message.html.isEmpty()) {
            const QByteArray html = message.html.toUtf8();
            part = curl_mime_addpart(alternative);
            curl_mime_data(part, html.constData(), static_cast<size_t>(html.size()));
            curl_mime_type(part, "text/html; charset=UTF-8");
            curl_mime_encoder(part, "quoted-printable");
        }
        part = curl_mime_addpart(mime.get());
        curl_mime_subparts(part, alternative);  // the part owns it now
        curl_mime_type(part, "multipart/alternative");
        alternativeHeaders.reset(append(nullptr, "Content-Disposition: inline"));
        curl_mime_headers(part, alternativeHeaders.get(), 0);
    }
    if (!message.attachment.isEmpty()) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, message.attachment.constData(), static_cast<size_t>(message.attachment.size()));
        curl_mime_type(part, message.attachmentType.constData());
        curl_mime_filename(part, message.attachmentName.toUtf8().constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) return {};
    const QByteArray detail = error[0] ? QByteArray(error) : QByteArray(curl_easy_strerror(code));
    return {failureOf(code, detail),
            QStringLiteral("The mail to %1 through %2:%3 was not sent: %4")
                .arg(message.to.join(QStringLiteral(", ")), server.host)
                .arg(server.port)
                .arg(QString::fromUtf8(detail))};
}

}  // namespace platform
