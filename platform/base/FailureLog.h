#pragma once

#include <QString>

namespace platform {

// Where every failure the user meets is written with its cause, since the boxes do not say it:
// one line each, to standard error and to the log file in the user's state folder,
// $XDG_STATE_HOME/salesstats/salesstats.log (~/.local/state/salesstats/salesstats.log by default).
// The file is rotated before it passes kMaxBytes: the older lines move to salesstats.log.1, so
// the two files together stay within twice the limit. Several processes may write at once. The
// file is its owner's alone (0600), and a symbolic link in its place is refused.
// Messages reach here as the engines give them, secrets already removed.
class FailureLog {
  public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr qsizetype kMaxLineChars = 4000;  // a longer line is cut, with a mark

    // Writes "<time> <operation>[ (<context>)]: <message>" as one line: line breaks in the message
    // become " | ", other control characters \xNN. Never fails: a log that cannot be written still
    // leaves the line on standard error.
    static void write(const QString& operation, const QString& message, const QString& context = {});

    // The log file in use.
    static QString path();
    // For tests: another file, or the default again with an empty path.
    static void setPath(const QString& path);
};

}  // namespace platform
