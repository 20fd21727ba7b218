#include "ui/QtDialogs.h"

#include "uimodel/Captions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// The boxes' buttons say what the system's boxes have always said, whatever language Qt's own
// dialogs speak.
void addOk(QMessageBox& box) {
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
}

}  // namespace

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::NoButton);
    addOk(box);
    box.exec();
}

void QtDialogs::warningIgnore(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton);
    box.addButton(QStringLiteral("&Ignore"), QMessageBox::AcceptRole);
    box.exec();
}

void QtDialogs::messageBox(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton);
    addOk(box);
    box.setEscapeButton(
        static_cast<QAbstractButton*>(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole)));
    box.exec();
}

void QtDialogs::showFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, title_, failureText(message), QMessageBox::NoButton);
    addOk(box);
    box.exec();
}

QString QtDialogs::askSavePath(const QString& caption, const QString& suggestedPath, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedPath, filter);
}

}  // namespace platform
