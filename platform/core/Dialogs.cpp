#include "Dialogs.h"

#include "Exception.h"

namespace platform {

void guard(Dialogs& dialogs, const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        dialogs.showFailure(e.message());
    } catch (const std::exception& e) {
        dialogs.showFailure(QString::fromUtf8(e.what()));
    }
}

}  // namespace platform
