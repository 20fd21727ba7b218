#include "uimodel/Dialogs.h"

#include "base/Exception.h"
#include "base/FailureLog.h"

namespace platform {

bool guard(Dialogs& dialogs, const std::function<void()>& body, const std::function<QString()>& operation) {
    QString message;
    try {
        body();
        return true;
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    FailureLog::write(operation ? operation() : QStringLiteral("event"), message);
    dialogs.showFailure(message);
    return false;
}

}  // namespace platform
