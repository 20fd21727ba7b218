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

// What refused the message, for the caller's exit status.
enum class MailFailure { None, Connection, Security, Login, Sender, Recipient, Other };

struct MailResult {
    MailFailure failure = MailFailure::None;
    QString message;  // what went wrong, as libcurl and the server say it; never the password
};

MailResult sendMail(const SmtpServer& server, const MailMessage& message);

// A header's text as RFC 2047 words where it is not plain ASCII: "=?UTF-8?B?...?=".
QByteArray encodedHeaderText(const QString& text);

}  // namespace platform
