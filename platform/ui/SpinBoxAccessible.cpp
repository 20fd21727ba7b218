/*
 * Answers a screen reader's questions about a SpinBox by asking the box and its inner editor anew
 * at each call, keeping no copy of value or text. A factory hands Qt one interface object per box,
 * and exposeToAccessibility must have installed it before Qt first asks about a box. Value and
 * actions go to the box's own setters and steps, while text and caret calls are forwarded to the
 * editor's interface. In the other direction, changes of value and focus leave through one
 * replaceable function pointer shared by all boxes.
 */
#include "ui/SpinBoxAccessible.h"

#include "ui/Controls.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Holds a function at all times: setAccessibilityReports puts the default back when it is given
// null, so report calls it unchecked.
AccessibilityReports reportsTarget = &QAccessible::updateAccessibility;

void report(QAccessibleEvent& event) {
    // The events are locals of the reporting functions, so a target must copy what it wants to
    // keep before it returns.
    reportsTarget(&event);
}

// The box's interface for a SpinBox; other objects go to the next factory. A SpinBox has no
// meta-object of its own, so Qt asks under the class name "QWidget"; the factory installed last is
// asked first, before Qt's own one for plain widgets.
QAccessibleInterface* spinEditFactory(const QString&, QObject* object) {
    // The object's type decides and the class name is ignored. Qt's interface cache owns and later
    // deletes what is returned here; null passes the object on to the next factory.
    if (auto* box = dynamic_cast<SpinBox*>(object)) return new SpinBoxAccessible(box);
    return nullptr;
}

// Whether typing could give this text: each character one that the editor's validator takes.
bool typeable(const QString& text) {
    // One refused character refuses the whole text. An empty text passes, so replaceText can still
    // replace a range with nothing.
    for (QChar c : text) {
        if (!SpinRule::acceptsTyped(c)) return false;
    }
    return true;
}

}  // namespace

SpinBoxAccessible::SpinBoxAccessible(SpinBox* box) : QAccessibleWidget(box, QAccessible::SpinBox) {}

SpinBox* SpinBoxAccessible::box() const {
    // The cast needs no check, since the constructor takes nothing but a SpinBox.
    return static_cast<SpinBox*>(widget());
}

// While the box is being destroyed, Qt takes its interface for invalid (QAccessibleWidget::isValid),
// so these are asked only while the box holds its children.
QList<QWidget*> SpinBoxAccessible::stepButtons() const {
    // This order fixes the child indexes, up 0 and down 1, for childCount, child and indexOfChild
    // alike.
    return {box()->upButton(), box()->downButton()};
}

QAccessibleInterface* SpinBoxAccessible::editorInterface() const {
    return QAccessible::queryAccessibleInterface(box()->editor());
}

// Each base has its own address within the object, and void* forgets the type, so the cast to the
// very interface asked for must come first; returning plain `this` would give callers a wrong
// pointer. Actions are left to the base class, which is itself the action interface.
void* SpinBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
    }
}

QString SpinBoxAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) return box()->text();
    return QAccessibleWidget::text(type);
}

// The box itself takes no focus: its editor does, and the box has it while the editor has it.
QAccessible::State SpinBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = box()->editor()->focusPolicy() != Qt::NoFocus;
    state.editable = !box()->editor()->isReadOnly();
    return state;
}

int SpinBoxAccessible::childCount() const {
    return static_cast<int>(stepButtons().size());
}

QAccessibleInterface* SpinBoxAccessible::child(int index) const {
    const QList<QWidget*> buttons = stepButtons();
    // Indexes 0 and 1 give a button; -1 or 2, say, gives null.
    return index >= 0 && index < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[index])
                                                : nullptr;
}

int SpinBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    // An interface whose object is no widget casts to null, which the list does not hold, so it
    // gives -1, as the editor's interface does.
    return static_cast<int>(stepButtons().indexOf(qobject_cast<QWidget*>(child->object())));
}

// --- value ---------------------------------------------------------------------------------------

QVariant SpinBoxAccessible::currentValue() const {
    // While the text is no whole number this gives the minimum, though text() still gives what is
    // written.
    return box()->value();
}

// Assistive technology sends a number of its own kind (AT-SPI a double): it is rounded to a whole
// number within 32 bits, then set as the program sets a value. Anything that is no number is
// ignored.
void SpinBoxAccessible::setCurrentValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A NaN would pass through the clamp unchanged, and turning it into an integer is undefined.
    if (!ok || !std::isfinite(number)) return;
    // Clamping comes before the cast because a double beyond 32 bits has no defined conversion:
    // 3e9 becomes 2147483647. Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    // The box's own bounds are applied afterwards, by setValue.
    const double within =
        std::clamp(std::round(number), static_cast<double>(std::numeric_limits<qint32>::min()),
                   static_cast<double>(std::numeric_limits<qint32>::max()));
    box()->setValue(static_cast<qint32>(within));
}

QVariant SpinBoxAccessible::minimumValue() const {
    // With bounds 5 and 5, reporting them as they are would say that 5 is the only possible value;
    // this reports -2147483648 instead, and maximumValue 2147483647.
    if (box()->minimum() == box()->maximum()) return std::numeric_limits<qint32>::min();
    return box()->minimum();
}

QVariant SpinBoxAccessible::maximumValue() const {
    if (box()->minimum() == box()->maximum()) return std::numeric_limits<qint32>::max();
    return box()->maximum();
}

QVariant SpinBoxAccessible::minimumStepSize() const {
    return 1;
}

// --- actions -------------------------------------------------------------------------------------

QStringList SpinBoxAccessible::actionNames() const {
    // A disabled box offers nothing, in step with doAction, which then does nothing.
    if (!box()->isEnabled()) return {};
    return {increaseAction(), decreaseAction(), setFocusAction()};
}

void SpinBoxAccessible::doAction(const QString& actionName) {
    // Calls from assistive technology do not pass through the events that Qt withholds from a
    // disabled widget, so the state is checked here.
    if (!box()->isEnabled()) return;
    if (actionName == increaseAction()) {
        // The step starts from value(), hence from the minimum when the text is no number.
        box()->stepUp();
    } else if (actionName == decreaseAction()) {
        box()->stepDown();
    } else if (actionName == setFocusAction()) {
        box()->setFocus(Qt::OtherFocusReason);
    }
}

QStringList SpinBoxAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == increaseAction()) return {QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText)};
    if (actionName == decreaseAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    // Setting the focus has no key of its own, and an unknown action gets the same empty answer.
    return {};
}

// --- text: the editor's --------------------------------------------------------------------------

namespace {

// Null when the editor has no interface or that interface offers no text; each caller then falls
// back to an empty or neutral answer.
QAccessibleTextInterface* textOf(QAccessibleInterface* editor) {
    return editor ? editor->textInterface() : nullptr;
}

}  // namespace

// Both offsets are written before the editor is asked, so the caller reads an empty range rather
// than garbage when there is no text interface.
void SpinBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (auto* t = textOf(editorInterface())) t->selection(selectionIndex, startOffset, endOffset);
}

int SpinBoxAccessible::selectionCount() const {
    auto* t = textOf(editorInterface());
    return t ? t->selectionCount() : 0;
}

void SpinBoxAccessible::addSelection(int startOffset, int endOffset) {
    if (auto* t = textOf(editorInterface())) t->addSelection(startOffset, endOffset);
}

void SpinBoxAccessible::removeSelection(int selectionIndex) {
    if (auto* t = textOf(editorInterface())) t->removeSelection(selectionIndex);
}

void SpinBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (auto* t = textOf(editorInterface())) t->setSelection(selectionIndex, startOffset, endOffset);
}

int SpinBoxAccessible::cursorPosition() const {
    auto* t = textOf(editorInterface());
    return t ? t->cursorPosition() : 0;
}

void SpinBoxAccessible::setCursorPosition(int position) {
    if (auto* t = textOf(editorInterface())) t->setCursorPosition(position);
}

QString SpinBoxAccessible::text(int startOffset, int endOffset) const {
    auto* t = textOf(editorInterface());
    return t ? t->text(startOffset, endOffset) : QString();
}

// Offsets of -1 stand for no range found, and remain when the editor cannot be asked; the two
// methods below do the same.
QString SpinBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    auto* t = textOf(editorInterface());
    return t ? t->textBeforeOffset(offset, boundaryType, startOffset, endOffset) : QString();
}

QString SpinBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    auto* t = textOf(editorInterface());
    return t ? t->textAfterOffset(offset, boundaryType, startOffset, endOffset) : QString();
}

QString SpinBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    auto* t = textOf(editorInterface());
    return t ? t->textAtOffset(offset, boundaryType, startOffset, endOffset) : QString();
}

int SpinBoxAccessible::characterCount() const {
    auto* t = textOf(editorInterface());
    return t ? t->characterCount() : 0;
}

// Qt's text interfaces speak in screen coordinates, here and in offsetAtPoint, so nothing is
// mapped between editor and box.
QRect SpinBoxAccessible::characterRect(int offset) const {
    auto* t = textOf(editorInterface());
    return t ? t->characterRect(offset) : QRect();
}

int SpinBoxAccessible::offsetAtPoint(const QPoint& point) const {
    auto* t = textOf(editorInterface());
    return t ? t->offsetAtPoint(point) : -1;
}

void SpinBoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
    if (auto* t = textOf(editorInterface())) t->scrollToSubstring(startIndex, endIndex);
}

// Without a text interface the answer is an empty range at the offset asked about, with no
// attributes.
QString SpinBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    auto* t = textOf(editorInterface());
    return t ? t->attributes(offset, startOffset, endOffset) : QString();
}

// --- editing: typing -----------------------------------------------------------------------------

namespace {

QAccessibleEditableTextInterface* editingOf(QAccessibleInterface* editor) {
    return editor ? editor->editableTextInterface() : nullptr;
}

}  // namespace

// Needs no check of characters, as it brings none in. If what is left is no number, value() gives
// the minimum.
void SpinBoxAccessible::deleteText(int startOffset, int endOffset) {
    if (auto* e = editingOf(editorInterface())) e->deleteText(startOffset, endOffset);
}

void SpinBoxAccessible::insertText(int offset, const QString& text) {
    // QLineEdit holds keyboard input to its validator but not text set by a program, so the check
    // is made before the editor gets the text.
    if (!typeable(text)) return;
    if (auto* e = editingOf(editorInterface())) e->insertText(offset, text);
}

void SpinBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (!typeable(text)) return;
    if (auto* e = editingOf(editorInterface())) e->replaceText(startOffset, endOffset, text);
}

// -------------------------------------------------------------------------------------------------

void exposeToAccessibility(SpinBox& box) {
    QAccessible::installFactory(&spinEditFactory);  // a factory already installed is not added again
    // Names are spoken at every visit, so they are short and in the window's language; the
    // descriptions say the step in both languages, as the window's other descriptions do.
    box.upButton()->setAccessibleName(QStringLiteral("增加"));
    box.upButton()->setAccessibleDescription(QStringLiteral("數值加一 (increase the value by one)"));
    box.downButton()->setAccessibleName(QStringLiteral("減少"));
    box.downButton()->setAccessibleDescription(QStringLiteral("數值減一 (decrease the value by one)"));
}

// Carries the number, not the text: while the text is no whole number, the minimum is reported.
void reportValueChange(SpinBox& box) {
    QAccessibleValueChangeEvent event(&box, box.value());
    report(event);
}

void reportFocus(SpinBox& box) {
    // Queuing runs the report from the event loop, after the current focus handling is done. The
    // box is also the call's context object, so Qt drops the call if the box is destroyed first
    // and the captured reference is not used.
    QMetaObject::invokeMethod(
        &box,
        [&box] {
            // The focus may have moved on while the call was queued; reporting then would send the
            // reader back to a box already left.
            if (!box.hasFocus()) return;
            QAccessibleEvent event(&box, QAccessible::Focus);
            report(event);
        },
        Qt::QueuedConnection);
}

// Returning the old target lets a caller put it back when done; passing null restores Qt's own.
AccessibilityReports setAccessibilityReports(AccessibilityReports target) {
    AccessibilityReports previous = reportsTarget;
    reportsTarget = target ? target : &QAccessible::updateAccessibility;
    return previous;
}

}  // namespace platform
