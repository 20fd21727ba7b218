/*
 * Opens the real message boxes of QtDialogs and checks their captions, texts, icons, buttons and
 * widths, with and without Qt's Chinese translations. Each call goes through inspect, which reads
 * the box from inside its own event loop and closes it, so no test waits for a user. The
 * translation test changes the shared application object and undoes that at its end.
 */
#include "support/GTestPrinters.h"
#include "ui/Application.h"
#include "ui/QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    int width = 0;
    int captionWidth = 0;  // the caption's text in the box's font
};

// Shows a box through `show`, reads it while it is open, and closes it.
template <class Show>
Seen inspect(Show show) {
    Seen seen;
    // The shot is queued before show() is called, because show() blocks while the modal box is
    // open; the box's event loop then runs the lambda. Capturing seen by reference works for the
    // same reason: inspect is still waiting in show().
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without an active message box, seen keeps its defaults: empty texts, no buttons and
        // width 0.
        if (!box) return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        seen.width = box->width();
        seen.captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        // Closing the box ends its event loop, which lets show() return. No button is pressed, so
        // the tests say nothing about the answers.
        box->done(0);
    });
    show();
    return seen;
}

}  // namespace

TEST(QtDialogs, EachBoxHasItsCaptionIconAndButtons) {
    platform::QtDialogs dialogs(QStringLiteral("salesstats"));
    const Seen message = inspect([&] { dialogs.showMessage(QStringLiteral("W101")); });
    EXPECT_EQ(message.title, QStringLiteral("salesstats"));
    EXPECT_EQ(message.text, QStringLiteral("W101"));
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.buttons, QStringList{QStringLiteral("OK")});

    const Seen warning = inspect([&] { dialogs.warningIgnore(QStringLiteral("查無此資料")); });
    EXPECT_EQ(warning.title, QStringLiteral("Warning"));
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.buttons, QStringList{QStringLiteral("&Ignore")});

    // The text comes first and the caption second.
    const Seen box = inspect(
        [&] { dialogs.messageBox(QStringLiteral("資料發生錯誤,資料無法新增"), QStringLiteral("錯誤")); });
    EXPECT_EQ(box.title, QStringLiteral("錯誤"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    // The order of the buttons depends on the platform's style, so only their number and presence
    // are checked.
    EXPECT_EQ(box.buttons.size(), 2);
    EXPECT_TRUE(box.buttons.contains(QStringLiteral("OK")));
    EXPECT_TRUE(box.buttons.contains(QStringLiteral("Cancel")));

    const Seen failure =
        inspect([&] { dialogs.showFailure(QStringLiteral("Invalid variant type conversion")); });
    EXPECT_EQ(failure.title, QStringLiteral("salesstats"));
    // The box adds the full stop: the text passed in ends in "conversion" without one.
    EXPECT_EQ(failure.text, QStringLiteral("Invalid variant type conversion."));
    EXPECT_EQ(failure.icon, QMessageBox::Critical);
    EXPECT_EQ(failure.buttons, QStringList{QStringLiteral("OK")});

    // A short text does not make a box too narrow for its caption, which the title bar would cut.
    for (const Seen& seen : {message, warning, box, failure}) {
        SCOPED_TRACE(seen.title.toStdString());
        // The 100 pixels leave room beside the caption in the title bar. The caption is measured
        // in the box's font, so this is a margin and not an exact fit.
        EXPECT_GE(seen.width, seen.captionWidth + 100);
    }
}

// Qt's own dialogs speak the user's language: for zh_TW the translations Debian ships are loaded.
// The system's boxes keep their specified buttons whatever language is loaded.
TEST(QtDialogs, QtsDialogsSpeakTraditionalChineseAndTheBoxesKeepTheirButtons) {
    QTranslator* translator = platform::loadQtTranslations(*QCoreApplication::instance(),
                                                           QLocale(QLocale::Chinese, QLocale::Taiwan));
    ASSERT_NE(translator, nullptr) << "no Qt translations for zh_TW (qt6-translations-l10n)";
    // translate returns the source text when it finds no translation, so a different result proves
    // that the catalogue is loaded and covers this context.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Save"));
    EXPECT_NE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));

    platform::QtDialogs dialogs(QStringLiteral("salesstats"));
    // Standard button texts go through the installed translations, so these checks must run while
    // the translator is still in place.
    EXPECT_EQ(inspect([&] { dialogs.showMessage(QStringLiteral("W101")); }).buttons,
              QStringList{QStringLiteral("OK")});
    EXPECT_EQ(inspect([&] { dialogs.warningIgnore(QStringLiteral("查無此資料")); }).buttons,
              QStringList{QStringLiteral("&Ignore")});
    const QStringList box =
        inspect([&] {
            dialogs.messageBox(QStringLiteral("資料發生錯誤,資料無法新增"), QStringLiteral("錯誤"));
        }).buttons;
    EXPECT_EQ(box.size(), 2);
    EXPECT_TRUE(box.contains(QStringLiteral("OK")) && box.contains(QStringLiteral("Cancel")));
    // The application object outlives this test, so the translator is taken out before it is
    // deleted; otherwise later tests would run with Chinese texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
