/*
 * Checks how a platform::SpinBox changes its text when it is set, stepped, typed into or left, and
 * how many change events that raises. A table drives most of it: each row gives bounds, a starting
 * text and one action, which a helper performs on a fresh box through its buttons, keys or events.
 * Separate tests cover changing the bounds, the Enter keys, change events of a platform::TextBox,
 * and which side gets a key that is both a window shortcut and an editing key.
 */
#include "support/GTestPrinters.h"
#include "support/RecordingDialogs.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using platform::SpinBox;

namespace {

enum class Action { Set, StepUpButton, StepDownButton, UpKey, DownKey, Leave, Type };

struct Case {
    const char* name;
    qint32 min, max;
    const char* start;  // text before the action
    Action action;
    // Left empty for the actions that need no input.
    const char* argument;  // the value to set, or the keys to type
    const char* text;      // text after the action
    // Typing raises one for each accepted key, so typing 99 into an empty box counts 2.
    int changes;           // change events raised by the action
};

void act(SpinBox& box, const Case& c) {
    // Children are listed in the order they were added, and the switch relies on the up button
    // coming first.
    QList<QToolButton*> buttons = box.findChildren<QToolButton*>();
    switch (c.action) {
        case Action::Set:
            box.setValue(QString::fromLatin1(c.argument).toInt());
            break;
        case Action::StepUpButton:
            buttons[0]->click();
            break;
        case Action::StepDownButton:
            buttons[1]->click();
            break;
        case Action::UpKey:
            QTest::keyClick(box.editor(), Qt::Key_Up);
            break;
        case Action::DownKey:
            QTest::keyClick(box.editor(), Qt::Key_Down);
            break;
        case Action::Leave: {
            // Leaving is simulated by sending the event directly, so the box needs neither a shown
            // window nor real focus. The event can live on the stack because sendEvent delivers it
            // before returning.
            QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box.editor(), &leaving);
            break;
        }
        case Action::Type:
            QTest::keyClicks(box.editor(), QString::fromUtf8(c.argument));
            break;
    }
}

}  // namespace

// Bounds 1..53 are the stored ones; 1..0 and 1..1 are the week box after a start-up in calendar
// week 1 and week 2.
TEST(SpinBox, SetStepLeaveAndTypeFollowTheBoxRules) {
    // The rows with crossed bounds 1..0 fit one check per action: below the minimum gives the
    // minimum, otherwise above the maximum gives the maximum. So 1 becomes 0 on leaving, and 0
    // becomes 1. Checking both in turn would always end at 0. Equal bounds switch clamping off,
    // but a step still stops at the limits of the type.
    const Case cases[] = {
        {"set clamps below", 1, 53, "5", Action::Set, "0", "1", 1},
        {"set clamps above", 1, 53, "5", Action::Set, "99", "53", 1},
        {"set same text raises nothing", 1, 53, "5", Action::Set, "5", "5", 0},
        {"set equal bounds does not clamp", 1, 1, "1", Action::Set, "-4", "-4", 1},
        {"set crossed bounds gives maximum", 1, 0, "1", Action::Set, "1", "0", 1},
        {"button up", 1, 53, "5", Action::StepUpButton, "", "6", 1},
        {"button down at minimum", 1, 53, "1", Action::StepDownButton, "", "1", 0},
        {"key up at maximum", 1, 53, "53", Action::UpKey, "", "53", 0},
        {"key down", 1, 53, "7", Action::DownKey, "", "6", 1},
        {"week 1: up gives 0", 1, 0, "1", Action::UpKey, "", "0", 1},
        {"week 1: up from 0 gives 0", 1, 0, "0", Action::UpKey, "", "0", 0},
        {"week 1: down gives 1", 1, 0, "1", Action::DownKey, "", "1", 0},
        {"week 1: down from 0 gives 1", 1, 0, "0", Action::DownKey, "", "1", 1},
        {"week 1: leaving turns 1 into 0", 1, 0, "1", Action::Leave, "", "0", 1},
        {"week 1: leaving turns 0 into 1", 1, 0, "0", Action::Leave, "", "1", 1},
        {"week 2: up goes free", 1, 1, "1", Action::StepUpButton, "", "2", 1},
        {"week 2: down goes free", 1, 1, "0", Action::DownKey, "", "-1", 1},
        {"week 2: leaving changes nothing", 1, 1, "9", Action::Leave, "", "9", 0},
        {"stepping up at the top of the type stays there", 5, 5, "2147483647", Action::UpKey, "",
         "2147483647", 0},
        {"stepping down at the bottom of the type stays there", 5, 5, "-2147483648", Action::StepDownButton,
         "", "-2147483648", 0},
        {"stepping up to the top of the type", 5, 5, "2147483646", Action::StepUpButton, "", "2147483647", 1},
        {"stepping within the widest bounds", INT32_MIN, INT32_MAX, "2147483647", Action::UpKey, "",
         "2147483647", 0},
        {"leaving clamps a typed value", 1, 53, "77", Action::Leave, "", "53", 1},
        {"leaving keeps a value inside", 1, 53, "7", Action::Leave, "", "7", 0},
        {"leaving keeps text that is no number", 1, 53, "-", Action::Leave, "", "-", 0},
        {"typing is not clamped", 1, 53, "", Action::Type, "99", "99", 2},
        {"typing takes signs and the separator", 1, 53, "", Action::Type, "+-.", "+-.", 3},
        {"typing refuses letters and blanks", 1, 53, "", Action::Type, "a1 b", "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinBox box(nullptr);
        box.setMinimum(c.min);
        box.setMaximum(c.max);
        // Set before the counter is connected, so the starting text is not counted.
        box.setText(QString::fromLatin1(c.start));
        int changes = 0;
        QObject::connect(&box, &SpinBox::textChanged, [&] { ++changes; });
        act(box, c);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
        // Also catches a rewrite of the same text or a change made in two stages, which the final
        // text alone would not show.
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(SpinBox, BoundsNeverClampTheValue) {
    SpinBox box(nullptr);
    box.setMinimum(1);
    box.setMaximum(53);
    box.setValue(40);
    // This and the next call leave the bounds crossed, 20..10, with 40 above both. The value must
    // survive each step.
    box.setMaximum(10);
    box.setMinimum(20);
    EXPECT_EQ(box.text(), QStringLiteral("40"));
    EXPECT_EQ(box.value(), 40);
}

TEST(SpinBox, EnterIsRefused) {
    SpinBox box(nullptr);
    box.setText(QStringLiteral("12"));
    int changes = 0;
    QObject::connect(&box, &SpinBox::textChanged, [&] { ++changes; });
    QTest::keyClick(box.editor(), Qt::Key_Return);
    // Return is the main key and Enter the one on the keypad. Qt gives them different codes, so
    // both are tried.
    QTest::keyClick(box.editor(), Qt::Key_Enter);
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    EXPECT_EQ(changes, 0);
}

TEST(EditBox, SettingTheTextRaisesOneChangeOnlyWhenItDiffers) {
    platform::TextBox edit(nullptr);
    int changes = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
    edit.setText(QStringLiteral("2026"));
    edit.setText(QStringLiteral("2026"));
    EXPECT_EQ(changes, 1);
    // A null string counts as empty text, so it differs from 2026 and raises the second change.
    edit.setText(QString());
    EXPECT_EQ(changes, 2);
}

// A window's own shortcut works while the focus is in an edit or spin box, even one the box would
// take as an editing key (Ctrl+A selects all in every keyboard scheme; Ctrl+E ends the line in
// some); a key no action takes stays the box's.
TEST(EditBox, TheWindowsShortcutsWinOverEditingKeys) {
    // Declared before the window that is given it, and so destroyed after it.
    RecordingDialogs dialogs;
    platform::GuardedWindow window(dialogs);
    auto* text = new platform::TextBox(&window);
    auto* spin = new SpinBox(&window);
    // Moved down so that the two boxes do not lie on top of each other.
    spin->move(0, 40);
    int triggered = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    window.addAction(action);
    window.show();
    window.activateWindow();
    // A window shortcut fires only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spin box is represented by its editor, which is the line edit that receives the keys.
    for (QLineEdit* box : {static_cast<QLineEdit*>(text), spin->editor()}) {
        box->setText(QStringLiteral("12"));
        box->setFocus();
        triggered = 0;
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(triggered, 1);
        // Without this check the key could both trigger the action and select the text.
        EXPECT_FALSE(box->hasSelectedText());
        // Disabled, the action leaves the key to the box.
        action->setEnabled(false);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // Still 1 from the first key press, so the disabled action did not fire.
        EXPECT_EQ(triggered, 1);
        EXPECT_TRUE(box->hasSelectedText());
        // Enabled again for the next box in the loop.
        action->setEnabled(true);
    }
}
