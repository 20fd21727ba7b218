#pragma once

#include "support/TestCertificates.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// A mail server for one test on loopback (tests/support/smtp_server.py, with Debian's
// python3-aiosmtpd): STARTTLS offered and required with the identity given, a login asked for
// when a user is given, one recipient refused when named. Every message it takes is read back as
// the server wrote it: its envelope, its texts, and how Python's strict parser reads it.
class SmtpTestServer {
  public:
    struct Options {
        const TestCertificates::Identity* identity = nullptr;  // none: no STARTTLS offered
        QString user, password;
        QString refuse;  // a recipient refused
    };

    // Throws std::runtime_error when the server does not start.
    explicit SmtpTestServer(const Options& options);
    ~SmtpTestServer();

    int port() const { return port_; }
    // The messages taken, in order.
    std::vector<QJsonObject> messages() const;
    // A file the server wrote: "1.eml", "1-<attachment's name>".
    QString file(const QString& name) const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
