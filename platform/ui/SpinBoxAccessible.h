#pragma once

#include <QAccessibleWidget>

namespace platform {

class SpinBox;

// What assistive technology sees of a SpinBox: one spin box, as Qt presents its own QSpinBox.
// The box is a plain widget holding an editor and two step buttons, so without this a screen
// reader meets a text field and two nameless buttons.
//
// - Role SpinBox; the name is the box's accessible name, or else its label's text (a QLabel whose
//   buddy is the box), as for any widget.
// - Value: the box's Value(), bounds MinValue() and MaxValue(); with equal bounds the box does not
//   clamp, so the whole 32-bit range is reported. Setting a value goes through setValue(), the
//   box's set rule: clamped, and a change event only when the text differs.
// - Text: the editor's text, caret and selection. Editing through accessibility is typing: text
//   with a character that typing refuses is refused whole, as the editor's validator refuses it.
// - Actions: increase and decrease take one step by the step rule (the Up and Down keys), and set
//   focus puts the caret in the editor.
// - Children: the two step buttons ("增加", "減少"), each pressed through its own action. The
//   editor is the box's inside, as QSpinBox's line edit is: not a child of its own.
class SpinBoxAccessible : public QAccessibleWidget,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit SpinBoxAccessible(SpinBox* box);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // QAccessibleValueInterface
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // QAccessibleTextInterface: the editor's
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface: typing
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

  private:
    SpinBox* box() const;
    QList<QWidget*> stepButtons() const;
    QAccessibleInterface* editorInterface() const;
};

// Called by each box as it is made: installs the interface factory (once), and names the step
// buttons for screen readers; they take no focus, so they stay out of the tab order.
void exposeToAccessibility(SpinBox& box);
// Reports the box's new value; the box calls it whenever its text changes.
void reportValueChange(SpinBox& box);
// Reports the box as the focus when its editor takes the keyboard focus. Qt reports the editor
// itself first, which is no object of the accessibility tree; this report comes after it.
void reportFocus(SpinBox& box);

// Where the reports go: QAccessible::updateAccessibility unless replaced; returns the target it
// replaces. Qt 6.4 hands events to an update handler only while a platform bridge (AT-SPI) is
// active, and the offscreen platform of the window tests has none, so the tests record the
// reports here.
using AccessibilityReports = void (*)(QAccessibleEvent* event);
AccessibilityReports setAccessibilityReports(AccessibilityReports target);

}  // namespace platform
