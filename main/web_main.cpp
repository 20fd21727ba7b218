#include "base/FailureLog.h"
#include "base/ProcessSecrets.h"
#include "web/Serve.h"

// The browser face, which salesstats --serve starts.
int main(int argc, char** argv) {
    // Before any password passes through the process.
    if (const QString problem = platform::keepSecretsInProcess(); !problem.isEmpty())
        platform::FailureLog::write(QStringLiteral("start-up"), QStringLiteral("Core dumps stay possible: ") + problem);
    return web::serve(argc, argv);
}
