#include "ui/Application.h"

#include "ui/QtDialogs.h"
#include "uimodel/Captions.h"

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
    bool handled = false;
    guard(*dialogs_, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace platform
