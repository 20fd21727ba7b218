#pragma once

#include "uimodel/Dialogs.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace platform {

// Loads Qt's own translations for `locale` (Debian's qt6-translations-l10n), so that Qt's dialogs
// (files, printing) speak the user's language beside the Chinese window. The translator installed,
// owned by the application, or nothing when there are none for the locale.
QTranslator* loadQtTranslations(QCoreApplication& application, const QLocale& locale);

// The application object: the toolkit, the application title, the boxes, and the message loop.
// A failure that escapes an event handler goes to the default failure handler instead of
// crossing the event loop.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    ~Application() override;

    const QString& title() const { return title_; }
    Dialogs& dialogs() { return *dialogs_; }

    // Shows the main window and dispatches events until it is closed.
    int run(QWidget& mainWindow);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    QString title_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<QAbstractNativeEventFilter> blockedClose_;
};

}  // namespace platform
