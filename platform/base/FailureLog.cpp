#include "base/FailureLog.h"

#include "base/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>

namespace platform {
namespace {

QMutex mutex;
QString chosenPath;  // empty: the default

QString defaultPath() {
    return QDir(userFolder("XDG_STATE_HOME", QStringLiteral(".local/state")))
        .filePath(QStringLiteral("salesstats/salesstats.log"));
}

// Moves a full log aside so that the two files together stay under twice the limit.
void rotate(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() || info.size() < FailureLog::kMaxBytes) return;
    const QString older = file + QStringLiteral(".1");
    QFile::remove(older);
    QFile::rename(file, older);
}

}  // namespace

void FailureLog::write(const QString& operation, const QString& message, const QString& context) {
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(u'\n', QStringLiteral(" | "));
    const QString line = QStringLiteral("%1 %2%3: %4\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), operation,
                                  context.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(context), text);
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fflush(stderr);

    QMutexLocker lock(&mutex);
    const QString file = chosenPath.isEmpty() ? defaultPath() : chosenPath;
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return;
    rotate(file);
    QFile log(file);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    // The user's own state: readable by them only, since a message may name their servers.
    log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    log.write(utf8);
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
