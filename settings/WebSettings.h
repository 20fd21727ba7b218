#pragma once

// Section [Web] of salesstats.ini: where the browser face (salesstats --serve) listens, the
// certificate and key it speaks TLS with, and its sessions' limits. The file is the deployment
// settings' own, under the same ownership rules; the private key lives in a file of its own that
// only its owner can read, never in the settings.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace settings {

struct WebSettings {
    QString host = QStringLiteral("127.0.0.1");  // from Listen=host:port, default 127.0.0.1:8443
    quint16 port = 8443;
    QString certificateFile;    // Certificate= (PEM chain); empty when not set
    QString privateKeyFile;     // PrivateKey= (PEM); empty when not set
    QByteArray certificatePem;  // the files' contents, read and checked by readWebSettings
    QByteArray privateKeyPem;
    int sessionIdleMinutes = 30;  // SessionIdleMinutes=, 1..1440
    int maxSessions = 50;         // MaxSessions=, 1..1000
    // MaxConnectionsPerAddress=, 1..10000: the connections one client address may hold at once (a
    // browser opens up to six; an office behind one address opens as many per desk).
    int maxConnectionsPerAddress = 256;
    // MaxReadsWaiting=, 0..10000: the reads that may wait for the database beside those running;
    // past it a request gets the busy page.
    int maxReadsWaiting = 200;
    bool loopback() const;        // host is 127.0.0.0/8, ::1 or "localhost"
};

struct WebSettingsReading {
    WebSettings web;          // the defaults when the file sets no [Web] or has a problem
    bool sectionSet = false;  // the file sets one of the keys of [Web]; others there are ignored
    QString problem;          // a key missing or bad, named with the file; empty when none
};

// A certificate chain or a key is a few kilobytes; a larger file is refused rather than read.
inline constexpr qint64 kMaxWebPemBytes = 512 * 1024;

// Reads section [Web] of the settings file at `filePath`; relative files from its folder.
// `plainAllowed`: whether the site may speak plain HTTP (the embedded engine on a loopback
// listener). Without it, Certificate and PrivateKey are required. The problem never quotes the
// files' contents.
WebSettingsReading readWebSettings(const QString& filePath, bool plainAllowed);

}  // namespace settings
