#include "db/odbc/FreeTdsConfiguration.h"

#include "base/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::unique_ptr<QTemporaryDir> folder;
    QStringList sections;
};

State& state() {
    static State s;
    return s;
}

// The user's runtime folder when it is one of the user's own that nobody else can enter, as the
// base directories promise; the temporary folder otherwise.
QString baseFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return QFile::decodeName(runtime);
    }
    return QDir::tempPath();
}

}  // namespace

namespace {

// Writes the file with `sections`, in place only when complete.
void write(const QString& path, const QStringList& sections) {
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(sections.join(u'\n').toUtf8()) >= 0 && file.commit();
    if (!written) {
        throw DatabaseError(QStringLiteral("Cannot write the FreeTDS settings file %1: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

// The file's path, the folder and the empty file made and named in FREETDSCONF the first time.
// With the state's mutex held.
QString filePath(State& s) {
    if (!s.folder) {
        // QTemporaryDir makes the folder with mode 0700 under a name nobody can guess beforehand.
        auto folder =
            std::make_unique<QTemporaryDir>(QDir(baseFolder()).filePath(QStringLiteral("salesstats-XXXXXX")));
        if (!folder->isValid()) {
            throw DatabaseError(QStringLiteral("Cannot make a private folder for the FreeTDS settings in %1: %2")
                                    .arg(QDir::toNativeSeparators(baseFolder()), folder->errorString()));
        }
        const QString path = folder->filePath(QStringLiteral("freetds.conf"));
        write(path, {});
        // Set once, before the first connection that needs it, and never changed: FreeTDS reads the
        // variable at every connection.
        qputenv("FREETDSCONF", QFile::encodeName(path));
        s.folder = std::move(folder);
    }
    return s.folder->filePath(QStringLiteral("freetds.conf"));
}

}  // namespace

void FreeTdsConfiguration::prepare() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    filePath(s);
}

void FreeTdsConfiguration::add(const QString& section) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.sections.contains(section)) return;
    const QString path = filePath(s);
    QStringList sections = s.sections;
    sections << section;
    write(path, sections);
    s.sections = sections;
}

}  // namespace platform
