#include "db/odbc/FreeTdsConfiguration.h"

#include "base/Exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    int fd = -1;  // the file FREETDSCONF names, through /proc/self/fd
    QStringList sections;
};

State& state() {
    static State s;
    return s;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A new anonymous file holding `text`, closed on exec; throws when it cannot be made.
int memoryFile(const QByteArray& text) {
    const int fd = ::memfd_create("salesstats-freetds.conf", MFD_CLOEXEC);
    if (fd < 0) {
        throw DatabaseError(
            QStringLiteral("Cannot make the FreeTDS settings in memory: %1").arg(systemError(errno)));
    }
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw DatabaseError(QStringLiteral("Cannot write the FreeTDS settings: %1").arg(systemError(error)));
        }
        written += n;
    }
    return fd;
}

QByteArray procPath(int fd) { return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd); }

// Earlier versions kept the file in a folder "salesstats-XXXXXX" of the user's runtime folder or
// the temporary folder, which a killed process left behind. Such a folder of this user's that holds
// nothing but freetds.conf is removed; links are never followed.
void removeEarlierFolders() {
    QStringList bases{QDir::tempPath()};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) bases << QFile::decodeName(runtime);
    for (const QString& base : bases) {
        const QByteArray basePath = QFile::encodeName(base);
        DIR* dir = ::opendir(basePath.constData());
        if (!dir) continue;
        const int baseFd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (!name.startsWith("salesstats-") || name.size() != 17) continue;
            struct stat st {};
            if (::fstatat(baseFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            const int folder = ::openat(baseFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0) continue;
            DIR* inside = ::fdopendir(folder);
            if (!inside) {
                ::close(folder);
                continue;
            }
            bool onlyTheFile = true;
            while (const dirent* e = ::readdir(inside)) {
                const QByteArray n(e->d_name);
                if (n != "." && n != ".." && n != "freetds.conf") onlyTheFile = false;
            }
            if (onlyTheFile) {
                ::unlinkat(::dirfd(inside), "freetds.conf", 0);
                ::unlinkat(baseFd, name.constData(), AT_REMOVEDIR);
            }
            ::closedir(inside);
        }
        ::closedir(dir);
    }
}

// The file's descriptor, made, checked and named in FREETDSCONF the first time. With the state's
// mutex held.
int fileFd(State& s) {
    if (s.fd >= 0) return s.fd;
    removeEarlierFolders();
    const int fd = memoryFile({});
    // FreeTDS opens the file by its name: the name must lead back to it.
    const int check = ::open(procPath(fd).constData(), O_RDONLY | O_CLOEXEC);
    if (check < 0) {
        const int error = errno;
        ::close(fd);
        throw DatabaseError(QStringLiteral("Cannot hand FreeTDS its settings through %1 (is /proc mounted?): %2")
                                .arg(QString::fromLatin1(procPath(fd)), systemError(error)));
    }
    ::close(check);
    // Set once, before the first connection that needs it, and never changed: FreeTDS reads the
    // variable at every connection.
    qputenv("FREETDSCONF", procPath(fd));
    s.fd = fd;
    return fd;
}

}  // namespace

void FreeTdsConfiguration::prepare() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    fileFd(s);
}

void FreeTdsConfiguration::add(const QString& section) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.sections.contains(section)) return;
    const int fd = fileFd(s);
    QStringList sections = s.sections;
    sections << section;
    // The new text in a file of its own, which then takes the old one's descriptor in one step.
    const int next = memoryFile(sections.join(u'\n').toUtf8());
    const bool replaced = ::dup3(next, fd, O_CLOEXEC) >= 0;
    const int error = errno;
    ::close(next);
    if (!replaced)
        throw DatabaseError(QStringLiteral("Cannot write the FreeTDS settings: %1").arg(systemError(error)));
    s.sections = sections;
}

QString FreeTdsConfiguration::path() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.fd < 0 ? QString() : QString::fromLatin1(procPath(s.fd));
}

}  // namespace platform
