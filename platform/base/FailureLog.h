#pragma once

#include <QString>

namespace platform {

// Where every failure the user meets is written with its cause, since the boxes do not say it:
// one line each, to standard error and to the log file in the user's state folder,
// $XDG_STATE_HOME/salesstats/salesstats.log (~/.local/state/salesstats/salesstats.log by default).
// The file is rotated before it passes kMaxBytes: the older lines move to salesstats.log.1.
// Messages reach here as the engines give them, secrets already removed.
class FailureLog {
  public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // Writes "<time> <operation>[ (<context>)]: <message>"; line breaks in the message become " | ".
    // Never fails: a log that cannot be written still leaves the line on standard error.
    static void write(const QString& operation, const QString& message, const QString& context = {});

    // The log file in use.
    static QString path();
    // For tests: another file, or the default again with an empty path.
    static void setPath(const QString& path);
};

}  // namespace platform
