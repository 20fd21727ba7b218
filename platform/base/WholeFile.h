#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Files the user saves appear complete or not at all: the content is written beside the target
// and renamed over it only when all of it is there, so a failure leaves neither a partial file nor
// a lost old one. Failures throw platform::Exception naming the file.

// Writes `bytes` as `path`.
void writeWholeFile(const QString& path, const QByteArray& bytes);

// The same for a path given as the system's bytes (a command line's), which need not be text in
// any encoding: the file is written under exactly those bytes.
void writeWholeFileAt(const QByteArray& nativePath, const QByteArray& bytes);

// For a writer that wants a file name of its own (a library, a printer): `produce` writes to the
// path it is given, in a private temporary folder, and the result is put in place as `path`. The
// target is checked first, so an unwritable one fails before the work.
void writeWholeFileThrough(const QString& path, const std::function<void(const QString& workPath)>& produce);

}  // namespace platform
