#pragma once

// Section [Mail] of salesstats.ini: where the batch mails the weekly summary. The file is the
// deployment settings' own, under the same ownership rules; the password lives in a file of its
// own that only its owner can read, never in the settings.

#include <QString>
#include <QStringList>
#include <optional>

namespace settings {

struct MailSettings {
    QString host;
    int port = 587;
    QString from;
    QStringList to;
    bool startTls = true;           // "no" sends in clear, with a warning at every send
    QString certificateAuthority;   // a PEM file; empty: the system's trust store
    QString user;                   // empty: no login
    QString passwordFile;           // with user
};

struct MailSettingsReading {
    std::optional<MailSettings> mail;  // nothing when the file sets no [Mail]
    QString problem;                   // a key missing or bad, named; empty when none
};

// Reads section [Mail] of the settings file at `filePath`. Relative files are taken from the
// settings file's folder.
MailSettingsReading readMailSettings(const QString& filePath);

// The longest mail password the program takes, in bytes.
inline constexpr qsizetype kLongestMailPassword = 4096;

// The password in `passwordFile`: its first line. Throws platform::Exception naming the file when
// it cannot be read, can be read or changed by anyone but its owner (chmod 0600), or holds a
// password longer than kLongestMailPassword.
QByteArray readMailPassword(const QString& passwordFile);

}  // namespace settings
