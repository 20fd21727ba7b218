#include "Application.h"

#include "Exception.h"
#include "QtDialogs.h"
#include "Text.h"

#include <QWidget>

namespace platform {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(applicationTitle(QCoreApplication::applicationFilePath())),
      dialogs_(std::make_unique<QtDialogs>(title_)) {
    setApplicationName(title_);
    setQuitOnLastWindowClosed(true);
}

Application::~Application() = default;

int Application::run(QWidget& mainWindow) {
    mainWindow.show();
    return exec();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        dialogs_->showFailure(e.message());
    } catch (const std::exception& e) {
        dialogs_->showFailure(QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace platform
