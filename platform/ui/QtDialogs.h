/*
 * Puts each request of the Dialogs interface on screen and holds the caller until the user has
 * answered, so the answers of confirm and the two path questions come back as plain return values.
 */
#pragma once

#include "uimodel/Dialogs.h"

namespace platform {

// The boxes on screen, as modal Qt message boxes.
class QtDialogs final : public Dialogs {
  public:
    explicit QtDialogs(QString applicationTitle) : title_(std::move(applicationTitle)) {}
    void showMessage(const QString& text) override;
    void warningIgnore(const QString& text) override;
    void messageBox(const QString& text, const QString& caption) override;
    void showFailure(const QString& message) override;
    bool confirm(const QString& text, const QString& caption) override;
    QString askSavePath(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString askOpenPath(const QString& caption, const QString& folder, const QString& filter) override;

  private:
    // Captions showMessage and showFailure only.
    QString title_;
};

}  // namespace platform
