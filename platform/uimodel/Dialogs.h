#pragma once

#include <QString>
#include <functional>

namespace platform {

// Every box the system shows goes through this interface; the window receives one, and tests
// hand it a recorder so that no modal box ever blocks them. Each call returns when the box is
// closed; no caller uses the answer of the system's own boxes.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A text, the application title as caption, one button "OK", no icon.
    virtual void showMessage(const QString& text) = 0;
    // A text, caption "Warning", the warning icon and one single button "&Ignore"; centred on
    // the screen.
    virtual void warningIgnore(const QString& text) = 0;
    // A text, a caption, the buttons OK and Cancel, no icon.
    virtual void messageBox(const QString& text, const QString& caption) = 0;
    // The default failure handler: the failure's message as failureText() gives it, the
    // application title, the error icon and OK.
    virtual void showFailure(const QString& message) = 0;
    // A question with a caption and the buttons Yes and No, No the default; whether Yes was chosen.
    virtual bool confirm(const QString& text, const QString& caption) = 0;
    // Asks where to save a file: a caption, the suggested path and the file type's filter (as
    // "Excel (*.xlsx)"). The path chosen, or the empty text when the user cancels.
    virtual QString askSavePath(const QString& caption, const QString& suggestedPath,
                                const QString& filter) = 0;
    // Asks which file to open: a caption, the folder it starts in and the file types' filter (as
    // "Targets (*.xlsx *.csv)"). The path chosen, or the empty text when the user cancels.
    virtual QString askOpenPath(const QString& caption, const QString& folder, const QString& filter) = 0;
};

// Runs `body`; a failure it raises is written to the failure log under the operation that
// `operation` names when asked, then goes to the default failure handler of `dialogs` and no
// further. The one place where a failure is caught and shown. Whether `body` ran without one.
bool guard(Dialogs& dialogs, const std::function<void()>& body,
           const std::function<QString()>& operation = {});

}  // namespace platform
