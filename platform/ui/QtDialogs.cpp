#include "ui/QtDialogs.h"

#include "uimodel/Captions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// The boxes' buttons say what the system's boxes have always said, whatever language Qt's own
// dialogs speak.
void addOk(QMessageBox& box) {
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
}

// A box sized for its text alone can be narrower than its caption, which the title bar then cuts
// to "..": the box is made wide enough for the caption beside the title bar's icon and buttons.
// QMessageBox sets its own size, so the width is claimed by an empty item across its layout.
void fitCaption(QMessageBox& box) {
    constexpr int kTitleBarRoom = 140;  // the window icon and the close, minimise, maximise buttons
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

void run(QMessageBox& box) {
    fitCaption(box);
    box.exec();
}

}  // namespace

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::NoButton);
    addOk(box);
    run(box);
}

void QtDialogs::warningIgnore(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton);
    box.addButton(QStringLiteral("&Ignore"), QMessageBox::AcceptRole);
    run(box);
}

void QtDialogs::messageBox(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton);
    addOk(box);
    box.setEscapeButton(
        static_cast<QAbstractButton*>(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole)));
    run(box);
}

void QtDialogs::showFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, title_, failureText(message), QMessageBox::NoButton);
    addOk(box);
    run(box);
}

bool QtDialogs::confirm(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton);
    QPushButton* yes = box.addButton(QCoreApplication::translate("platform::QtDialogs", "是"), QMessageBox::YesRole);
    box.setDefaultButton(box.addButton(QCoreApplication::translate("platform::QtDialogs", "否"), QMessageBox::NoRole));
    run(box);
    return box.clickedButton() == yes;
}

QString QtDialogs::askSavePath(const QString& caption, const QString& suggestedPath, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedPath, filter);
}

QString QtDialogs::askOpenPath(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, folder, filter);
}

}  // namespace platform
