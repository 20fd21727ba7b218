#pragma once

#include "uimodel/Dialogs.h"

#include <QApplication>
#include <memory>

namespace platform {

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
};

}  // namespace platform
