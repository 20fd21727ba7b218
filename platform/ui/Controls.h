#pragma once

// The controls of the main window over Qt Widgets, each named by its role: what the system's
// window needs of its toolkit beyond what Qt gives as it is.

#include "uimodel/GridModel.h"
#include "uimodel/SpinRule.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>

class QToolButton;

namespace platform {

class Dialogs;

// The two fonts of the main window.
QFont windowFont();  // "MS Sans Serif" where installed, else Liberation Sans; 11 pixels
QFont largeFont();   // "Times New Roman", 16 pixels

// `wanted`, or less where the screen that shows `window` has less room once its frame and a task
// bar are taken off: a window that opens within a laptop's 1366 x 768 screen.
QSize sizeWithinScreen(const QSize& wanted, const QWidget& window);

// A top-level window whose event handlers are guarded, so that a failure in any of them reaches
// the default failure handler and no exception crosses the event loop, and in which Enter in an
// edit or spin box presses the default button.
class GuardedWindow : public QWidget {
    Q_OBJECT

  public:
    explicit GuardedWindow(Dialogs& dialogs, QWidget* parent = nullptr);

    Dialogs& dialogs() const { return dialogs_; }
    // Runs `body`; a failure it raises is logged under the operation `operation` names and goes
    // to the default failure handler. Whether `body` ran without one.
    bool guard(const std::function<void()>& body, const std::function<QString()>& operation) const;

    void maximize();
    bool maximized() const { return windowState().testFlag(Qt::WindowMaximized); }

    // Of the buttons marked default, presses the first that the window created, as the Windows
    // toolkit picks it when a window has several. Does nothing when no button is marked.
    void pressDefaultButton();

    // The window system asked to close this window while a modal box blocked it, which Qt drops
    // (see BlockedCloseFilter). A window that keeps something going under its boxes answers it
    // when the box has closed; by default nothing happens, as ever.
    virtual void closeAskedWhileBlocked() {}

  private:
    Dialogs& dialogs_;
};

// A panel in the system's button-face colour.
class ButtonFacePanel : public QWidget {
    Q_OBJECT

  public:
    explicit ButtonFacePanel(QWidget* parent);
};

// A bar two pixels high that resizes the control above it by dragging.
class ResizeBar : public QWidget {
    Q_OBJECT

  public:
    ResizeBar(QWidget* parent, QWidget* resized);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QWidget* resized_;
    int pressY_ = 0;
    int startHeight_ = 0;
};

// A caption in `font`, sized to its text, at a place of its parent.
QLabel* placedLabel(QWidget* parent, const QString& caption, const QFont& font, int left, int top);

// A label in the window font that takes no focus and sizes itself to each text it is given.
class FittedLabel : public QLabel {
    Q_OBJECT

  public:
    FittedLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height);
    void setFittedText(const QString& text);
};

// An edit box whose Enter presses its window's default button.
class TextBox : public QLineEdit {
    Q_OBJECT

  public:
    explicit TextBox(QWidget* parent);

  protected:
    bool event(QEvent* event) override;
};

// A spin box: an edit box holding a whole number with plain bounds (see SpinRule), and two step
// buttons.
class SpinBox : public QWidget {
    Q_OBJECT

  public:
    explicit SpinBox(QWidget* parent);

    qint32 minimum() const { return rule_.minimum; }
    qint32 maximum() const { return rule_.maximum; }
    // Plain values: setting a bound never clamps.
    void setMinimum(qint32 v) { rule_.minimum = v; }
    void setMaximum(qint32 v) { rule_.maximum = v; }

    // The text as a whole number, or the minimum when it is none.
    qint32 value() const { return rule_.valueOf(text()); }
    void setValue(qint32 v);  // clamped; textChanged follows when the text differs
    QString text() const;
    void setText(const QString& text);  // unclamped; textChanged when the text differs

    void stepUp() { setText(QString::number(rule_.step(value(), +1))); }
    void stepDown() { setText(QString::number(rule_.step(value(), -1))); }
    // Leaving the box sets again a value that clamping would change.
    void leave();

    QLineEdit* editor() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

  signals:
    // The text changed: typed, stepped or set.
    void textChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SpinRule rule_{0, 100};
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

// A drop-down list from which the user picks and cannot type. Adding an item never selects it: a
// list without a selection keeps none, unlike QComboBox's own.
class PickList : public QComboBox {
    Q_OBJECT

  public:
    explicit PickList(QWidget* parent);
    void appendItem(const QString& text);
};

// The toolkit's OK button: a check-mark glyph, the caption "OK", marked as a default button.
class OkButton : public QPushButton {
    Q_OBJECT

  public:
    explicit OkButton(QWidget* parent);
};

// A string grid showing the cells of a GridCellsModel, which whoever holds them keeps current; the
// fixed row and column show as headings.
class StringGrid : public QTableView {
    Q_OBJECT

  public:
    // `cells` outlives the grid.
    StringGrid(QWidget* parent, GridCellsModel& cells);
    const GridCellsModel& cells() const { return *model_; }

    // Fits every column, the fixed one too, to its heading and its cells, none wider than
    // `maximumWidth` pixels; the user can still drag each wider or narrower.
    void fitColumnsToContents(int maximumWidth);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    GridCellsModel* model_;
};

}  // namespace platform
