#include "ui/QtDialogs.h"

#include "uimodel/Captions.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::Ok);
    box.exec();
}

void QtDialogs::warningIgnore(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton);
    box.addButton(QStringLiteral("&Ignore"), QMessageBox::AcceptRole);
    box.exec();
}

void QtDialogs::messageBox(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.exec();
}

void QtDialogs::showFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, title_, failureText(message), QMessageBox::Ok);
    box.exec();
}

QString QtDialogs::askSavePath(const QString& caption, const QString& suggestedPath, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedPath, filter);
}

}  // namespace platform
