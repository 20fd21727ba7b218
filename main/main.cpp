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

// The window is a program of its own, so that the command line and the services never load the
// window toolkit: beside this one in a build, in the package's libexec folder when installed.
int openWindow(char* name) {
    const std::string folder = programFolder();
    for (const std::string& window :
         {folder + "/salesstats-window", folder + "/" SALESSTATS_WINDOW_FROM_BIN "/salesstats-window"}) {
        if (::access(window.c_str(), X_OK) != 0) continue;
        char* const arguments[] = {name, nullptr};
        ::execv(window.c_str(), arguments);
        platform::FailureLog::write(QStringLiteral("start-up"),
                                    QStringLiteral("The window program %1 could not be started: %2")
                                        .arg(QString::fromStdString(window), QString::fromLocal8Bit(std::strerror(errno))));
        return cli::kJobFailed;
    }
    platform::FailureLog::write(QStringLiteral("start-up"),
                                QStringLiteral("The window program salesstats-window is not installed beside %1")
                                    .arg(QString::fromStdString(folder)));
    return cli::kJobFailed;
}

}  // namespace

// The program: the command line when there are arguments, else the window.
int main(int argc, char** argv) {
    // Before the password is read.
    if (const QString problem = platform::keepSecretsInProcess(); !problem.isEmpty())
        platform::FailureLog::write(QStringLiteral("start-up"), QStringLiteral("Core dumps stay possible: ") + problem);
    // Any argument is for the command line, which runs without a display.
    if (argc > 1) return cli::run(argc, argv);
    if (!cli::hasDisplay()) return cli::withoutDisplay();
    return openWindow(argv[0]);
}
