#pragma once

#include "uimodel/GridModel.h"
#include "uimodel/SpinRule.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#include <functional>

class QToolButton;

namespace platform {

class Dialogs;

using Handler = std::function<void()>;

// The two fonts of the main window.
QFont windowFont();  // "MS Sans Serif" where installed, else Liberation Sans; 11 pixels
QFont largeFont();   // "Times New Roman", 16 pixels

// A form: a top-level window whose event handlers are guarded, so that a failure in any of them
// reaches the default failure handler and no exception crosses the event loop.
class TForm : public QWidget {
  public:
    explicit TForm(Dialogs& dialogs, QWidget* parent = nullptr);

    Dialogs& dialogs() const { return dialogs_; }
    // Runs `body`; a failure it raises is logged under the operation `operation` names and goes
    // to the default failure handler.
    void guard(const Handler& body, const std::function<QString()>& operation) const;
    // The same, for binding the handler `name` to an event.
    Handler guarded(Handler body, const QString& name) const;

    void maximize();
    bool maximized() const { return windowState().testFlag(Qt::WindowMaximized); }

    // Enter in an edit or spin box presses the form's default button: of the buttons marked
    // default, the first that the form created, as the Windows toolkit picks it when a form has
    // several. Does nothing when no button is marked.
    void pressDefaultButton();

  private:
    Dialogs& dialogs_;
};

class TPanel : public QWidget {
  public:
    explicit TPanel(QWidget* parent);
};

// A bar that resizes the control above it by dragging.
class TSplitter : public QWidget {
  public:
    TSplitter(QWidget* parent, QWidget* resized);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QWidget* resized_;
    int pressY_ = 0;
    int startHeight_ = 0;
};

class TLabel : public QLabel {
  public:
    TLabel(QWidget* parent, const QString& caption, const QFont& font, int left, int top);
};

// Static text that sizes itself to its text.
class TStaticText : public QLabel {
  public:
    TStaticText(QWidget* parent, const QString& caption, int left, int top, int width, int height);
    QString Text() const { return text(); }
    void setCaption(const QString& text);
};

// An edit box. Setting the text raises the change event once, only when the text differs.
class TEdit : public QLineEdit {
  public:
    explicit TEdit(QWidget* parent);
    QString Text() const { return text(); }
    void setTextChecked(const QString& text);
    Handler OnChange;
};

// A spin box: an edit box holding a whole number with plain bounds (see SpinRule).
class TSpinEdit : public QWidget {
  public:
    explicit TSpinEdit(QWidget* parent);

    qint32 MinValue() const { return rule_.minimum; }
    qint32 MaxValue() const { return rule_.maximum; }
    void setMinValue(qint32 v) { rule_.minimum = v; }
    void setMaxValue(qint32 v) { rule_.maximum = v; }

    qint32 Value() const { return rule_.valueOf(text()); }
    void setValue(qint32 v);  // clamped; a change event follows when the text differs
    QString text() const;
    void setText(const QString& text);  // unclamped; a change event when the text differs

    void stepUp() { setText(QString::number(rule_.step(Value(), +1))); }
    void stepDown() { setText(QString::number(rule_.step(Value(), -1))); }
    // Leaving the box sets again a value that clamping would change.
    void leave();

    QLineEdit* editor() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    Handler OnChange;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SpinRule rule_{0, 100};
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

// A drop-down list from which the user picks and cannot type.
class TComboBox : public QComboBox {
  public:
    explicit TComboBox(QWidget* parent);
    // Adding never selects: a list without a selection keeps none, unlike QComboBox's default.
    void addItem(const QString& text);
    int itemCount() const { return count(); }
    QString item(int index) const { return itemText(index); }
    void setItemIndex(int index) { setCurrentIndex(index); }
    int itemIndex() const { return currentIndex(); }
};

// The toolkit's OK button: a check-mark glyph and the caption "OK".
class TBitBtn : public QPushButton {
  public:
    explicit TBitBtn(QWidget* parent);
    Handler OnClick;
};

class TPageControl : public QTabWidget {
  public:
    explicit TPageControl(QWidget* parent);
    int ActivePageIndex() const { return currentIndex(); }
};

// A string grid over a GridModel; the fixed row and column show as headings.
class TStringGrid : public QTableView {
  public:
    TStringGrid(QWidget* parent, int columns, int rows);
    GridModel& cells() { return *model_; }
    const GridModel& cells() const { return *model_; }
    int RowCount() const { return model_->gridRowCount(); }
    void setRowCount(int count) { model_->setGridRowCount(count); }
    QString cell(int column, int row) const { return model_->cell(column, row); }
    void setCell(int column, int row, const QString& text) { model_->setCell(column, row, text); }
    void clearRow(int row) { model_->clearRow(row); }

    // Fits every column, the fixed one too, to its heading and its cells, none wider than
    // `maximumWidth` pixels; the user can still drag each wider or narrower.
    void fitColumnsToContents(int maximumWidth);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    GridModel* model_;
};

}  // namespace platform
