#pragma once

#include "uimodel/Dialogs.h"

#include "support/GTestPrinters.h"

#include <QString>
#include <QStringList>
#include <functional>

// Records every box instead of showing it, as "kind|caption|text" lines; an optional hook runs
// while a box would be open.
class RecordingDialogs : public platform::Dialogs {
  public:
    QStringList shown;
    std::function<void(const QString& line)> onShow;
    // The answer to the next questions where to save a file; empty: the user cancels.
    QString savePath;
    // The path the last such question suggested.
    QString suggestedPath;
    // The answer to the next questions which file to open; empty: the user cancels.
    QString openPath;
    // The answer to the next yes-or-no questions.
    bool confirmation = false;

    void showMessage(const QString& text) override { record(QStringLiteral("message||") + text); }
    void warningIgnore(const QString& text) override { record(QStringLiteral("warning|Warning|") + text); }
    void messageBox(const QString& text, const QString& caption) override {
        record(QStringLiteral("box|") + caption + u'|' + text);
    }
    void showFailure(const QString& message) override { record(QStringLiteral("failure||") + message); }
    bool confirm(const QString& text, const QString& caption) override {
        record(QStringLiteral("confirm|") + caption + u'|' + text);
        return confirmation;
    }
    QString askSavePath(const QString& caption, const QString& suggested, const QString& filter) override {
        suggestedPath = suggested;
        record(QStringLiteral("save|") + caption + u'|' + filter);
        return savePath;
    }
    QString askOpenPath(const QString& caption, const QString&, const QString& filter) override {
        record(QStringLiteral("open|") + caption + u'|' + filter);
        return openPath;
    }

  private:
    void record(const QString& line) {
        shown << line;
        if (onShow) onShow(line);
    }
};
