/*
 * Replaces a file by writing the new content under a temporary name and renaming that over the
 * target. Two of the functions leave this to QSaveFile and its commit(); writeWholeFileAt() takes
 * the same steps with system calls, on the path's raw bytes. Failures found here end in
 * cannotWrite(), which throws.
 */
#include "base/WholeFile.h"

#include "base/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

void writeWholeFileAt(const QByteArray& nativePath, const QByteArray& bytes) {
    const QString shown = QFile::decodeName(nativePath);
    const qsizetype slash = nativePath.lastIndexOf('/');
    // The temporary file shares the target's folder because rename() cannot cross file systems:
    // "a/b.txt" gives "a/", and "b.txt" gives ".".
    const QByteArray folder = slash < 0 ? QByteArray(".") : nativePath.left(slash + 1);
    QByteArray work = folder + (folder.endsWith('/') ? "" : "/") + ".salesstats-XXXXXX";
    const int fd = ::mkstemp(work.data());
    if (fd < 0) cannotWrite(shown, QString::fromLocal8Bit(std::strerror(errno)));
    // The error code comes in as an argument, read before close() and unlink() can change errno.
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(work.constData());
        cannotWrite(shown, QString::fromLocal8Bit(std::strerror(error)));
    };
    // The mode a new file gets, as QSaveFile gives it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp() made the file 0600; a mask of 022 turns that into 0644.
    if (::fchmod(fd, 0666 & ~mask) != 0) failWith(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
        }
        // write() may take fewer bytes than asked, so the loop goes on from there.
        done += n;
    }
    // Content must reach the disk before the name does, or a crash could leave the new name on
    // incomplete data.
    if (::fsync(fd) != 0) failWith(errno);
    if (::rename(work.constData(), nativePath.constData()) != 0) failWith(errno);
    ::close(fd);
}

void writeWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) cannotWrite(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit()) cannotWrite(path, file.errorString());
}

void writeWholeFileThrough(const QString& path, const std::function<void(const QString& workPath)>& produce) {
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) cannotWrite(path, target.errorString());
    QTemporaryDir work;
    if (!work.isValid()) cannotWrite(path, QStringLiteral("no temporary folder: ") + work.errorString());
    const QString workPath = work.filePath(QFileInfo(path).fileName().isEmpty() ? QStringLiteral("file")
                                                                                : QFileInfo(path).fileName());
    // If this throws, the target is never committed and the old file stays.
    produce(workPath);
    QFile produced(workPath);
    if (!produced.open(QIODevice::ReadOnly)) cannotWrite(path, produced.errorString());
    const QByteArray bytes = produced.readAll();
    if (target.write(bytes) != bytes.size() || !target.commit()) cannotWrite(path, target.errorString());
}

}  // namespace platform
