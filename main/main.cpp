#include "base/FailureLog.h"
#include "base/ProcessSecrets.h"
#include "cli/CommandLine.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The folder this program was started from, found without Qt's application object.
std::string programFolder() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The window and the browser face are programs of their own, so that the command line and the
// batch service never load the window toolkit or the web's TLS: beside this one in a build, in the
// package's libexec folder when installed. `program` takes this process's place, with `arguments`.
int handOver(const char* program, char** arguments) {
    const std::string folder = programFolder();
    for (const std::string& path :
         {folder + "/" + program, folder + "/" SALESSTATS_LIBEXEC_FROM_BIN "/" + program}) {
        if (::access(path.c_str(), X_OK) != 0) continue;
        ::execv(path.c_str(), arguments);
        platform::FailureLog::write(QStringLiteral("start-up"),
                                    QStringLiteral("The program %1 could not be started: %2")
                                        .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno))));
        return cli::kJobFailed;
    }
    platform::FailureLog::write(QStringLiteral("start-up"),
                                QStringLiteral("The program %1 is not installed beside %2")
                                    .arg(QLatin1String(program), QString::fromStdString(folder)));
    return cli::kJobFailed;
}

}  // namespace

// The program: the command line when there are arguments (--serve: the browser face), else the
// window.
int main(int argc, char** argv) {
    // Before the password is read.
    if (const QString problem = platform::keepSecretsInProcess(); !problem.isEmpty())
        platform::FailureLog::write(QStringLiteral("start-up"), QStringLiteral("Core dumps stay possible: ") + problem);
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return handOver("salesstats-web", argv);
    // Any other argument is for the command line, which runs without a display.
    if (argc > 1) return cli::run(argc, argv);
    if (!cli::hasDisplay()) return cli::withoutDisplay();
    char* arguments[] = {argv[0], nullptr};
    return handOver("salesstats-window", arguments);
}
