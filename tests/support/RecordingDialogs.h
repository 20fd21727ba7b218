#pragma once

#include "Dialogs.h"

#include "QtPrinters.h"

#include <QString>
#include <QStringList>
#include <functional>

// Records every box instead of showing it, as "kind|caption|text" lines; an optional hook runs
// while a box would be open.
class RecordingDialogs : public platform::Dialogs {
  public:
    QStringList shown;
    std::function<void(const QString& line)> onShow;

    void showMessage(const QString& text) override { record(QStringLiteral("message||") + text); }
    void warningIgnore(const QString& text) override { record(QStringLiteral("warning|Warning|") + text); }
    void messageBox(const QString& text, const QString& caption) override {
        record(QStringLiteral("box|") + caption + u'|' + text);
    }
    void showFailure(const QString& message) override { record(QStringLiteral("failure||") + message); }

  private:
    void record(const QString& line) {
        shown << line;
        if (onShow) onShow(line);
    }
};
