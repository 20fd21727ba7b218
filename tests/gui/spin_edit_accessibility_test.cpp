/*
 * Checks what a platform::SpinBox reports to assistive technology and what can be done to it
 * through Qt's accessible interfaces. The tests ask Qt for the interface of a box, use its value,
 * text, action and child parts, and compare the outcome with the box's own text and value. Events
 * travel another way: the fixture installs a recorder for the length of each test, which appends
 * to one file-wide list, and two helpers pick out the entries of one box. That list is emptied
 * before each test, and again inside a test where earlier steps have already reported.
 */
#include "support/WindowOnDatabases.h"
#include "ui/Controls.h"
#include "ui/SpinBoxAccessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <vector>

using platform::SpinBox;

namespace {

// The limits of the box's 32-bit value. They also serve as expected bounds: a box whose minimum
// equals its maximum is unclamped, so it must report this whole range.
constexpr qint32 kLowest = std::numeric_limits<qint32>::min();
constexpr qint32 kHighest = std::numeric_limits<qint32>::max();

// A report the boxes made to assistive technology.
struct Report {
    QAccessible::Event type;
    // Used for comparing addresses only. An entry can outlast its box, since the table tests
    // create a new box for each row, so it must not be dereferenced later.
    QObject* object;
    QVariant value;  // the new value of a value change
};
// Shared by the recorder and the helpers, because the recorder is a plain function and has no
// fixture to write to.
std::vector<Report> reports;

void record(QAccessibleEvent* event) {
    // Stays an invalid QVariant for events other than value changes.
    QVariant value;
    // Only a value change event has a value to read, so the type must be checked before the
    // downcast.
    if (event->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    // The fields are copied because the event belongs to the caller and may be gone once this
    // returns.
    reports.push_back({event->type(), event->object(), value});
}

// Returns the values in the order they were reported, so a test can compare a whole sequence and
// notice a missing, extra or misplaced report.
std::vector<QVariant> valueReports(const QObject* box) {
    std::vector<QVariant> values;
    for (const Report& r : reports) {
        if (r.type == QAccessible::ValueChanged && r.object == box) values.push_back(r.value);
    }
    return values;
}

int focusReports(const QObject* box) {
    int count = 0;
    // The conditional operator binds more loosely than &&, so an entry counts only if both the
    // type and the object match.
    for (const Report& r : reports) count += r.type == QAccessible::Focus && r.object == box ? 1 : 0;
    return count;
}

// The reports go to the recorder for the test: Qt hands events to an update handler only while a
// platform bridge is active, which it never is on the offscreen platform.
class SpinEditAccessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        // Entries left by the preceding test would otherwise be counted, and a new box may even
        // have the address of an old one.
        reports.clear();
        // The call hands back the receiver that was in place, which TearDown needs.
        previous_ = platform::setAccessibilityReports(&record);
    }
    void TearDown() override { platform::setAccessibilityReports(previous_); }

    // Qt creates the interface at the first request and keeps it until the object is destroyed.
    // Callers therefore never delete it, and asking again for the same object gives the same
    // pointer, which the tests comparing interface pointers rely on.
    static QAccessibleInterface* interfaceOf(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }

  private:
    platform::AccessibilityReports previous_ = nullptr;
};

TEST_F(SpinEditAccessibility, IsOneSpinBoxNamedByItsNameOrElseItsLabel) {
    QWidget window;
    // Declared after the window, so it is destroyed first and leaves the window's child list. The
    // window then deletes only the heap-allocated boxes.
    QLabel label(QStringLiteral("週："), &window);
    auto* named = new SpinBox(&window);
    named->setAccessibleName(QStringLiteral("月"));
    auto* labelled = new SpinBox(&window);
    // This box gets no accessible name, so the buddy label is the only source for one. Its text is
    // expected unchanged, with the full-width colon.
    label.setBuddy(labelled);

    QAccessibleInterface* box = interfaceOf(named);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::SpinBox);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("月"));
    EXPECT_NE(box->valueInterface(), nullptr);
    EXPECT_NE(box->textInterface(), nullptr);
    EXPECT_NE(box->editableTextInterface(), nullptr);
    EXPECT_TRUE(box->state().focusable);
    EXPECT_TRUE(box->state().editable);
    EXPECT_EQ(box->parent()->object(), &window);
    // indexOfChild gives -1 for a stranger, so this checks that the parent knows the box as well
    // as the box its parent.
    EXPECT_GE(box->parent()->indexOfChild(box), 0);

    QAccessibleInterface* other = interfaceOf(labelled);
    EXPECT_EQ(other->role(), QAccessible::SpinBox);
    EXPECT_EQ(other->text(QAccessible::Name), QStringLiteral("週："));
    const auto labels = other->relations(QAccessible::Label);
    // Must stop the test here on failure, because front() on an empty list is undefined.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), &label);
}

// Bounds 1..53 are the window's; 1..1 and 1..0 are the week box's after a start-up in calendar
// weeks 2 and 1.
TEST_F(SpinEditAccessibility, ValueAndBoundsAreTheBoxRules) {
    // The last three numbers are what the value interface must report. They differ from the bounds
    // set on the box only for equal bounds: 1..1 is reported as the full 32-bit range, while
    // crossed bounds 1..0 come back unchanged.
    struct Case {
        const char* name;
        qint32 min, max;
        const char* text;
        qint32 value, minimum, maximum;
    } cases[] = {
        {"inside the bounds", 1, 53, "5", 5, 1, 53},
        {"typed above the maximum, not clamped", 1, 53, "99", 99, 1, 53},
        {"empty text reads as the minimum", 1, 53, "", 1, 1, 53},
        {"a sign alone reads as the minimum", 1, 53, "-", 1, 1, 53},
        {"equal bounds do not clamp: the whole range", 1, 1, "9", 9, kLowest, kHighest},
        {"crossed bounds as they are", 1, 0, "0", 0, 1, 0},
        {"the widest bounds", kLowest, kHighest, "-2147483648", kLowest, kLowest, kHighest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinBox box(nullptr);
        box.setMinimum(c.min);
        box.setMaximum(c.max);
        box.setText(QString::fromLatin1(c.text));
        QAccessibleInterface* iface = interfaceOf(&box);
        QAccessibleValueInterface* value = iface->valueInterface();
        // Ends the test before the pointer is used if the box offers no value interface.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), c.value);
        EXPECT_EQ(value->minimumValue().toInt(), c.minimum);
        EXPECT_EQ(value->maximumValue().toInt(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toInt(), 1);
        // The text is reported as typed, whereas the number is interpreted: for an empty box with
        // minimum 1 the text is empty and the current value is 1.
        EXPECT_EQ(iface->text(QAccessible::Value), QString::fromLatin1(c.text));
    }
}

TEST_F(SpinEditAccessibility, FollowsBoundsAndTextAsTheyChange) {
    SpinBox box(nullptr);
    // Fetched once, before the bounds are set, so the later checks pass only if the interface
    // reads the box each time instead of keeping a copy.
    QAccessibleValueInterface* value = interfaceOf(&box)->valueInterface();
    box.setMinimum(1);
    box.setMaximum(53);
    box.setValue(40);
    EXPECT_EQ(value->currentValue().toInt(), 40);
    box.setMaximum(10);  // bounds never clamp the value
    EXPECT_EQ(value->maximumValue().toInt(), 10);
    EXPECT_EQ(value->currentValue().toInt(), 40);
    box.stepUp();  // a step clamps: 40 is above the maximum
    EXPECT_EQ(value->currentValue().toInt(), 10);
    // Two entries for five calls: setValue(40) and the step to 10. Changing the bounds reports no
    // value, even when the maximum drops below 40.
    EXPECT_EQ(valueReports(&box), (std::vector<QVariant>{40, 10}));
}

TEST_F(SpinEditAccessibility, SettingTheValueFollowsTheSetRule) {
    struct Case {
        const char* name;
        qint32 min, max;
        const char* start;
        // A QVariant, because the interface accepts one and the caller may pass an integer, a
        // fraction, a text or nothing at all.
        QVariant set;
        const char* text;  // after setting
        int changes;       // change events of the box
    } cases[] = {
        {"inside", 1, 53, "5", 7, "7", 1},
        {"below clamps to the minimum", 1, 53, "5", 0, "1", 1},
        {"above clamps to the maximum", 1, 53, "5", 99, "53", 1},
        {"the same text changes nothing", 1, 53, "5", 5, "5", 0},
        {"equal bounds do not clamp", 1, 1, "1", -4, "-4", 1},
        {"crossed bounds give the maximum", 1, 0, "1", 1, "0", 1},
        {"a fraction is rounded", 1, 53, "5", 12.6, "13", 1},
        {"a number beyond 32 bits stops at the type's limit", 5, 5, "0", 1e12, "2147483647", 1},
        {"a number in a text", 1, 53, "5", QStringLiteral("12"), "12", 1},
        {"no number is ignored", 1, 53, "5", QStringLiteral("twelve"), "5", 0},
        {"not a number is ignored", 1, 53, "5", std::nan(""), "5", 0},
        {"nothing is ignored", 1, 53, "5", QVariant(), "5", 0},
    };
    // The row with 1e12 uses equal bounds 5..5 on purpose: they do not clamp, so the result shows
    // the limit of the type, 2147483647, and not a bound of the box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinBox box(nullptr);
        box.setMinimum(c.min);
        box.setMaximum(c.max);
        box.setText(QString::fromLatin1(c.start));
        int changes = 0;
        // Connected after the starting text is set, so that only changes made through the
        // interface are counted.
        QObject::connect(&box, &SpinBox::textChanged, [&] { ++changes; });
        // Setting the starting text has itself reported a value, which must not count towards this
        // row.
        reports.clear();
        interfaceOf(&box)->valueInterface()->setCurrentValue(c.set);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(changes, c.changes);
        // One value report for each change, carrying the new value.
        const std::vector<QVariant> values = valueReports(&box);
        // An ignored or unchanged value must report nothing, so the expected number is 0 in those
        // rows and back() below needs its guard.
        ASSERT_EQ(values.size(), static_cast<size_t>(c.changes));
        if (!values.empty()) {
            EXPECT_EQ(values.back().toInt(), box.value());
        }
    }
}

TEST_F(SpinEditAccessibility, ReportsTheValueWheneverTheTextChanges) {
    SpinBox box(nullptr);
    box.setMinimum(1);
    box.setMaximum(53);
    box.setText(QStringLiteral("52"));
    QTest::keyClick(box.editor(), Qt::Key_Up);              // 53
    QTest::keyClick(box.editor(), Qt::Key_Up);              // stays 53: no change
    box.downButton()->click();                              // 52
    box.editor()->clear();                                  // empty reads as the minimum
    // Each key is judged by itself here: x is dropped and the 0 after it still arrives. Text
    // inserted through the accessible interface is instead refused as a whole.
    QTest::keyClicks(box.editor(), QStringLiteral("7x0"));  // the letter is refused: 7, 70
    QTest::keyClick(box.editor(), Qt::Key_Return);          // types nothing
    box.setText(QStringLiteral("70"));                      // the same text: no change
    // In order: the starting text 52, Up to 53, the down button to 52, clearing read as 1, then
    // the keys 7 and 0. The second Up, the letter, Return and the repeated text add no entry.
    EXPECT_EQ(valueReports(&box), (std::vector<QVariant>{52, 53, 52, 1, 7, 70}));
}

TEST_F(SpinEditAccessibility, ChildrenAreTheTwoNamedStepButtons) {
    SpinBox box(nullptr);
    box.setMinimum(1);
    box.setMaximum(53);
    box.setText(QStringLiteral("5"));
    QAccessibleInterface* iface = interfaceOf(&box);
    ASSERT_EQ(iface->childCount(), 2);
    struct Child {
        QToolButton* button;
        const char* name;
        // The presses build on each other: the up button turns 5 into 6, and the down button then
        // turns 6 back into 5. Reordering the rows breaks the expected texts.
        const char* text;  // after pressing it
    } children[] = {{box.upButton(), "增加", "6"}, {box.downButton(), "減少", "5"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(children[i].name);
        QAccessibleInterface* child = iface->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->object(), children[i].button);
        EXPECT_EQ(child->role(), QAccessible::Button);
        // The names are not Latin-1, so the literals must be decoded as UTF-8.
        EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(children[i].name));
        EXPECT_FALSE(child->text(QAccessible::Description).isEmpty());
        EXPECT_FALSE(child->state().focusable);
        EXPECT_EQ(child->parent(), iface);
        // The index must lead back to the same child, up button first and down button second.
        EXPECT_EQ(iface->indexOfChild(child), i);
        QAccessibleActionInterface* actions = child->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(box.text(), QString::fromLatin1(children[i].text));
    }
    // One past the last child yields null. The editor is a real child widget but is not exposed as
    // one, as the box itself stands for it.
    EXPECT_EQ(iface->child(2), nullptr);
    EXPECT_EQ(iface->indexOfChild(interfaceOf(box.editor())), -1);
}

TEST_F(SpinEditAccessibility, ActionsStepByTheStepRule) {
    struct Case {
        const char* name;
        qint32 min, max;
        const char* start;
        bool increase;
        const char* text;
    } cases[] = {
        {"increase", 1, 53, "5", true, "6"},
        {"decrease", 1, 53, "5", false, "4"},
        {"increase at the maximum stays", 1, 53, "53", true, "53"},
        {"decrease at the minimum stays", 1, 53, "1", false, "1"},
        {"equal bounds step freely", 1, 1, "1", true, "2"},
        {"week 1: increase gives 0", 1, 0, "1", true, "0"},
        {"the top of the type stays", 5, 5, "2147483647", true, "2147483647"},
    };
    // With bounds 1..0 an increase from 1 aims at 2, which is above the maximum, and so ends at 0.
    // At 2147483647 the equal bounds do not clamp, yet the step must not overflow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinBox box(nullptr);
        box.setMinimum(c.min);
        box.setMaximum(c.max);
        box.setText(QString::fromLatin1(c.start));
        QAccessibleActionInterface* actions = interfaceOf(&box)->actionInterface();
        ASSERT_NE(actions, nullptr);
        // Compares the entire list, so an added, missing or reordered action fails.
        EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::increaseAction(),
                                                       QAccessibleActionInterface::decreaseAction(),
                                                       QAccessibleActionInterface::setFocusAction()}));
        actions->doAction(c.increase ? QAccessibleActionInterface::increaseAction()
                                     : QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
    }
}

TEST_F(SpinEditAccessibility, EditingThroughAccessibilityIsTyping) {
    enum class Edit { Insert, Replace, Delete };
    struct Case {
        const char* name;
        const char* start;
        Edit edit;
        // Positions count characters, and the end is exclusive: replacing 1 to 2 of 123 with 9
        // gives 193, and deleting 0 to 2 leaves 3. Inserting uses only the first position.
        int from, to;
        const char* text;
        const char* result;
    } cases[] = {
        {"digits are inserted", "5", Edit::Insert, 1, 1, "12", "512"},
        {"inserted text is not clamped", "5", Edit::Insert, 0, 0, "99", "995"},
        {"a sign and the separator are typed", "5", Edit::Insert, 0, 0, "-.", "-.5"},
        {"a letter refuses the whole text", "5", Edit::Insert, 1, 1, "1a", "5"},
        {"a blank refuses the whole text", "5", Edit::Replace, 0, 1, " 7", "5"},
        {"digits replace", "123", Edit::Replace, 1, 2, "9", "193"},
        {"deleting", "123", Edit::Delete, 0, 2, "", "3"},
    };
    // A refusal covers the whole text: inserting 1a into 5 leaves 5, not 51. The bounds 1..53 play
    // no part, so 512 and 995 are accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinBox box(nullptr);
        box.setMinimum(1);
        box.setMaximum(53);
        box.setText(QString::fromLatin1(c.start));
        QAccessibleInterface* iface = interfaceOf(&box);
        QAccessibleEditableTextInterface* editing = iface->editableTextInterface();
        ASSERT_NE(editing, nullptr);
        const QString text = QString::fromLatin1(c.text);
        switch (c.edit) {
            case Edit::Insert:
                editing->insertText(c.from, text);
                break;
            case Edit::Replace:
                editing->replaceText(c.from, c.to, text);
                break;
            case Edit::Delete:
                editing->deleteText(c.from, c.to);
                break;
        }
        EXPECT_EQ(box.text(), QString::fromLatin1(c.result));
        QAccessibleTextInterface* reading = iface->textInterface();
        // What is read back must match the box after an edit and after a refusal alike.
        EXPECT_EQ(reading->characterCount(), box.text().size());
        EXPECT_EQ(reading->text(0, reading->characterCount()), box.text());
    }
}

// The editor keeps the keyboard focus; the buttons never take it, and the box is reported as the
// focus once the editor has it.
TEST_F(SpinEditAccessibility, ButtonsStayOutOfTheTabOrderAndTheBoxTakesTheFocus) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* month = new SpinBox(&window);
    auto* week = new SpinBox(&window);
    auto* year = new QLineEdit(&window);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* w :
         {static_cast<QWidget*>(month), static_cast<QWidget*>(week), static_cast<QWidget*>(year)})
        layout->addWidget(w);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only in an active window, so nothing below is meaningful until this
    // holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (SpinBox* box : {month, week}) {
        EXPECT_EQ(box->upButton()->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(box->downButton()->focusPolicy(), Qt::NoFocus);
    }
    // Tab goes from editor to editor, past the buttons, and round.
    month->setFocus(Qt::TabFocusReason);
    // Focus set on a box lands in its editor, so editors are expected here, not boxes. The third
    // Tab wraps from the last field to the first.
    QWidget* expected[] = {week->editor(), year, month->editor()};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, since each Tab moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    ASSERT_EQ(QApplication::focusWidget(), month->editor());

    // Focus reports arrive through the event loop. Those still waiting from the round above must
    // be delivered before the list is cleared, or they would be counted below.
    QCoreApplication::processEvents();
    reports.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), week->editor());
    EXPECT_EQ(focusReports(week), 0) << "reported before Qt reports the editor";
    QCoreApplication::processEvents();
    // Exactly one: the report was held back until the event loop ran, and it must not be repeated.
    EXPECT_EQ(focusReports(week), 1);
    EXPECT_EQ(focusReports(month), 0);
    QAccessibleInterface* iface = interfaceOf(week);
    EXPECT_TRUE(iface->state().focused);
    EXPECT_FALSE(interfaceOf(month)->state().focused);
    // The box names itself as the focused element, because the editor that really has the focus is
    // not among its accessible children.
    EXPECT_EQ(iface->focusChild(), iface);

    // Setting focus through accessibility puts the caret in the editor.
    interfaceOf(month)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(QApplication::focusWidget(), month->editor());
}

// What sighted users see and what the rules do is as before: the same controls, no tooltip,
// arrows without text, and the editor as the box's focus.
TEST_F(SpinEditAccessibility, LeavesTheBoxAsItWas) {
    SpinBox box(nullptr);
    // The result is dropped on purpose: creating the interface is the step under test, and the
    // checks below show that it altered nothing in the box.
    interfaceOf(&box);
    EXPECT_EQ(box.focusProxy(), box.editor());
    const QList<QWidget*> widgets = box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Exact lists, so an extra helper widget fails here. The next check searches at all depths, so
    // a tool button nested deeper fails too.
    EXPECT_EQ(widgets, (QList<QWidget*>{box.editor(), box.upButton(), box.downButton()}));
    EXPECT_EQ(box.findChildren<QToolButton*>(), (QList<QToolButton*>{box.upButton(), box.downButton()}));
    struct Arrow {
        QToolButton* button;
        Qt::ArrowType arrow;
    } arrows[] = {{box.upButton(), Qt::UpArrow}, {box.downButton(), Qt::DownArrow}};
    for (const Arrow& a : arrows) {
        EXPECT_EQ(a.button->arrowType(), a.arrow);
        EXPECT_TRUE(a.button->text().isEmpty());
        EXPECT_TRUE(a.button->toolTip().isEmpty());
        EXPECT_TRUE(a.button->autoRepeat());
    }
    EXPECT_TRUE(box.toolTip().isEmpty());
    EXPECT_TRUE(box.editor()->toolTip().isEmpty());
}

// The window's month and week boxes, named after their labels.
TEST_F(SpinEditAccessibility, TheWindowsPeriodBoxesAreNamedAfterTheirLabels) {
    WindowOnDatabases w;
    w.addWeek(12, QStringLiteral("20260315"), QStringLiteral("20260321"));
    // The start date lies within the week added above.
    w.start(QDate(2026, 3, 18));
    struct Box {
        SpinBox* box;
        const char* name;
    } boxes[] = {{w.controls->monthBox, "月"}, {w.controls->weekBox, "週"}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        QAccessibleInterface* iface = interfaceOf(b.box);
        EXPECT_EQ(iface->role(), QAccessible::SpinBox);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(b.name));
        EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), b.box->value());
        EXPECT_EQ(iface->childCount(), 2);
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        // The relation hands out a plain QObject, and the cast gives null if it is not a label.
        const auto* label = qobject_cast<QLabel*>(labels.front().first->object());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), b.box);
        // The label ends in a full-width colon and the box's name does not, so here the name is
        // not simply the label's text, unlike the box in the first test that has only a buddy.
        EXPECT_EQ(label->text(), QString::fromUtf8(b.name) + QStringLiteral("："));
    }
}

}  // namespace
