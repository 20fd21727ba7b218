#include "base/WholeFile.h"

#include "base/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace platform {
namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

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
    produce(workPath);
    QFile produced(workPath);
    if (!produced.open(QIODevice::ReadOnly)) cannotWrite(path, produced.errorString());
    const QByteArray bytes = produced.readAll();
    if (target.write(bytes) != bytes.size() || !target.commit()) cannotWrite(path, target.errorString());
}

}  // namespace platform
