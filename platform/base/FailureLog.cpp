#include "base/FailureLog.h"

#include "base/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

QMutex mutex;
QString chosenPath;  // empty: the default

QString defaultPath() {
    return QDir(userFolder("XDG_STATE_HOME", QStringLiteral(".local/state")))
        .filePath(QStringLiteral("salesstats/salesstats.log"));
}

void toStandardError(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// One line, whatever the message holds: line breaks as " | ", every other control character as
// \xNN, so that a value read from a file (a NUL, an escape sequence) cannot break the log or a
// terminal showing it.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;  // the \n follows
        if (c == u'\n' || c == u'\r') {
            out += QStringLiteral(" | ");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    return out;
}

// Appends a line to the log file, rotating it first when the line would take it past the limit,
// under a lock on the file that every writing process takes, so that two rotating at once lose
// nothing. The file is created readable by its owner only (a message may name the user's servers),
// and a symbolic link in its place is refused, never followed.
void appendToFile(const QString& file, const QByteArray& line) {
    const QByteArray path = QFile::encodeName(file);
    const QByteArray older = QFile::encodeName(file + QStringLiteral(".1"));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ELOOP) {
                toStandardError("salesstats: the failure log " + path +
                                " is a symbolic link, which is not followed; nothing was written to it\n");
            }
            return;
        }
        struct stat opened {
        }, named{};
        const bool locked = ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0;
        // Another writer may have rotated the file while this one waited for the lock.
        if (!locked || ::lstat(path.constData(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        if (opened.st_size > 0 && opened.st_size + line.size() > FailureLog::kMaxBytes) {
            ::rename(path.constData(), older.constData());
            ::close(fd);
            continue;
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
        static_cast<void>(written);  // the line is on standard error in any case
        ::close(fd);
        return;
    }
}

}  // namespace

void FailureLog::write(const QString& operation, const QString& message, const QString& context) {
    QString line = QStringLiteral("%1 %2%3: %4")
                       .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), escaped(operation),
                            context.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(escaped(context)),
                            escaped(message));
    if (line.size() > kMaxLineChars) {
        qsizetype cut = kMaxLineChars;
        if (line[cut - 1].isHighSurrogate()) --cut;
        line = line.left(cut) + QStringLiteral(" [... cut at %1 characters]").arg(kMaxLineChars);
    }
    const QByteArray utf8 = (line + u'\n').toUtf8();
    toStandardError(utf8);

    QMutexLocker lock(&mutex);
    const QString file = chosenPath.isEmpty() ? defaultPath() : chosenPath;
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return;
    appendToFile(file, utf8);
}

QString FailureLog::path() {
    QMutexLocker lock(&mutex);
    return chosenPath.isEmpty() ? defaultPath() : chosenPath;
}

void FailureLog::setPath(const QString& path) {
    QMutexLocker lock(&mutex);
    chosenPath = path;
}

}  // namespace platform
