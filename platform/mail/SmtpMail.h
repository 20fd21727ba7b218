#pragma once

// One mail message sent over SMTP with libcurl: its SMTP client and its MIME builder (curl_mime),
// no protocol of our own. STARTTLS is required unless switched off, and the server's certificate
// and name are verified, against a given authority or the system's trust store.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

struct SmtpServer {
    QString host;
    int port = 587;
    bool startTls = true;
    QString certificateAuthority;  // a PEM file; empty: the system's trust store
    QString user;                  // empty: no login
    QByteArray password;
    int timeoutSeconds = 120;      // for the whole exchange, closing included; connecting gets 30 of them
};

struct MailMessage {
    QString from;
    QStringList to;
    QString subject;
    QString text;  // text/plain
    QString html;  // text/html, the alternative; empty: none
    QString attachmentName;
    QByteArray attachment;  // empty: none
    QByteArray attachmentType;
};

// What refused the message, for the caller's exit status. TlsRequired: STARTTLS is off
// (SmtpServer::startTls) and the server takes no mail without it.
enum class MailFailure { None, Connection, Security, TlsRequired, Login, Sender, Recipient, Other };

struct MailResult {
    MailFailure failure = MailFailure::None;
    // What went wrong, as libcurl and the server say it: a refused sender or recipient with its
    // address and the server's reply; never the password.
    QString message;
};

MailResult sendMail(const SmtpServer& server, const MailMessage& message);

// The longest line of a header the message has, its name included.
inline constexpr int kLongestHeaderLine = 76;

// A header's text as RFC 2047 words where it is not plain ASCII or would not fit its line:
// "=?UTF-8?B?...?=", folded so that each line holds kLongestHeaderLine characters at most, the
// first after the `firstLineTaken` its line holds already ("Subject: ").
QByteArray encodedHeaderText(const QString& text, int firstLineTaken = 0);

}  // namespace platform
