/*
 * Runs an action and turns a std::exception from it into a log line, then a failure box;
 * operation() is called only after such a failure.
 */
#include "Dialogs.h"

#include "Exception.h"
#include "FailureLog.h"

namespace platform {

void guard(Dialogs& dialogs, const std::function<void()>& body, const std::function<QString()>& operation) {
    QString message;
    try {
        body();
        return;
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    FailureLog::write(operation ? operation() : QStringLiteral("event"), message);
    dialogs.showFailure(message);
}

}  // namespace platform
