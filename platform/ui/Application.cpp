/*
 * Sets up the Qt application: the title comes from the program's path, the dialogs are built with
 * that title, then Qt's translations are loaded and the native event filter is installed. After
 * that run() shows the window and enters the event loop, whose events pass through notify() and
 * its guard.
 */
#include "ui/Application.h"

#include "ui/BlockedClose.h"
#include "ui/QtDialogs.h"
#include "uimodel/Captions.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

namespace platform {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(applicationTitle(QCoreApplication::applicationFilePath())),
      dialogs_(std::make_unique<QtDialogs>(title_)) {
    setApplicationName(title_);
    setQuitOnLastWindowClosed(true);
    loadQtTranslations(*this, QLocale::system());
    // A close asked of a window while a box blocks it reaches the window (see BlockedCloseFilter).
    blockedClose_ = std::make_unique<BlockedCloseFilter>();
    installNativeEventFilter(blockedClose_.get());
}

QTranslator* loadQtTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Reached when the load or the install fails; deleting the translator also takes it off
        // its parent, the application.
        delete translator;
        return nullptr;
    }
    return translator;
}

Application::~Application() = default;

int Application::run(QWidget& mainWindow) {
    mainWindow.show();
    return exec();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // `handled` stays false when the handler throws, because the assignment is never reached.
    guard(*dialogs_, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace platform
