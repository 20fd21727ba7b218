#include "base/ProcessSecrets.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace platform {

QString keepSecretsInProcess() {
    QString problems;
    // Not dumpable: no core file, and only root may attach or read the process's memory.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        problems += QStringLiteral("PR_SET_DUMPABLE: %1; ").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // And no core file even for a handler that turns dumping on again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        problems += QStringLiteral("RLIMIT_CORE: %1; ").arg(QString::fromLocal8Bit(std::strerror(errno)));
    problems.chop(2);
    return problems;
}

}  // namespace platform
