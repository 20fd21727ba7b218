/*
 * Holds the building blocks of the program's windows: fonts, labels, edit boxes, a spin box, a
 * pick list, an OK button and a grid. The boxes find their GuardedWindow through window(): Enter
 * in one presses that window's default button, and a key that belongs to one of the window's
 * actions is left to the action. The spin box puts its line edit behind an event filter and keeps
 * numbers in range through its rule. The grid shows a model whose row 0 and column 0 are headings,
 * so its sizing and its corner painting count cells differently from the table view.
 */
#include "ui/Controls.h"

#include "ui/SpinBoxAccessible.h"
#include "uimodel/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

namespace platform {

QFont windowFont() {
    // "MS Sans Serif" where it is installed, else Liberation Sans, a sans font of about its width
    // that keeps the layout. Only the installed one is named: for a missing family Qt asks
    // fontconfig for substitutes, once for the family and once more for each script the window
    // writes in, and each search costs start-up about as much as loading a font. Chinese
    // characters come from the fallback font that fontconfig finds for the family, as before.
    const QStringList installed = QFontDatabase::families();
    // If neither family is installed both names stay in the list, and Qt looks for a substitute.
    QStringList families{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            families = QStringList{family};
            break;
        }
    }
    QFont font(families.front());
    font.setFamilies(families);
    // Set in pixels, so that the text keeps its proportion to the pixel sizes used for the
    // controls whatever the screen's resolution.
    font.setPixelSize(11);
    return font;
}

QFont largeFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    return font;
}

// ---------------------------------------------------------------------------------------------

GuardedWindow::GuardedWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {}

bool GuardedWindow::guard(const std::function<void()>& body,
                          const std::function<QString()>& operation) const {
    // The qualifier is needed: inside the class the plain name finds the member, which would call
    // itself.
    return platform::guard(dialogs_, body, operation);
}

void GuardedWindow::pressDefaultButton() {
    // findChildren lists the controls depth first in the order they were created.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // A disabled default button is passed over and the search goes on; with none enabled,
        // Enter does nothing.
        if (button->isDefault() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

namespace {

// Enter in a box goes to its window's default button.
void pressDefaultButtonOf(QWidget* box) {
    if (auto* window = qobject_cast<GuardedWindow*>(box->window())) window->pressDefaultButton();
}

// A key one of the window's own actions takes, whose shortcuts work wherever the focus is in the
// window: an edit box leaves it to the action instead of taking it as an editing key (Ctrl+E moves
// to the line's end where the toolkit follows Emacs).
bool takenByWindowAction(const QWidget& box, const QKeyEvent& key) {
    // Compares the one key just pressed, modifiers included, with whole shortcuts, so a shortcut
    // of several strokes does not match. Only actions added to the window itself are looked at,
    // not those of its child widgets.
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : box.window()->actions())
        if (action->isEnabled() && action->shortcuts().contains(pressed)) return true;
    return false;
}

}  // namespace

// Limits a size to the window's screen, less a margin for the frame. With 1024 x 768 available the
// limit is 1004 x 728, so a wanted 1200 x 700 becomes 1004 x 700. Without a screen the size is
// returned unchanged.
QSize sizeWithinScreen(const QSize& wanted, const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return wanted;
    constexpr int kFrame = 40;
    const QRect room = screen->availableGeometry();
    return wanted.boundedTo(QSize(room.width() - kFrame / 2, room.height() - kFrame));
}

void GuardedWindow::maximize() {
    // Adds the flag to the present state instead of replacing it, so the other state flags
    // survive.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// ---------------------------------------------------------------------------------------------

ButtonFacePanel::ButtonFacePanel(QWidget* parent) : QWidget(parent) {
    // Without the fill a child widget shows its parent's background and the role below has no
    // visible effect.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

ResizeBar::ResizeBar(QWidget* parent, QWidget* resized) : QWidget(parent), resized_(resized) {
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(2);
}

void ResizeBar::mousePressEvent(QMouseEvent* event) {
    // Measured on the screen, not in the bar: the bar can move as the resized widget grows, which
    // would shift its own coordinates during the drag.
    pressY_ = event->globalPosition().toPoint().y();
    startHeight_ = resized_ ? resized_->height() : 0;
}

void ResizeBar::mouseMoveEvent(QMouseEvent* event) {
    if (!resized_ || !(event->buttons() & Qt::LeftButton)) return;
    // The height is worked out from the start of the drag, so rounding or lost moves do not add
    // up. Pressed at y 300 with a height of 120, the pointer at 340 gives 160; at 150 it gives
    // -30, raised to 0.
    const int height = std::max(0, startHeight_ + event->globalPosition().toPoint().y() - pressY_);
    resized_->setFixedHeight(height);
}

QLabel* placedLabel(QWidget* parent, const QString& caption, const QFont& font, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setFont(font);
    // Comes after the font is set, since the size is taken from the caption in that font.
    label->adjustSize();
    label->move(left, top);
    return label;
}

FittedLabel::FittedLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height)
    : QLabel(caption, parent) {
    setFont(windowFont());
    setGeometry(left, top, width, height);
    setFocusPolicy(Qt::NoFocus);
    // Fits the size to the caption; the position from setGeometry() stays, as it does in
    // setFittedText().
    adjustSize();
}

void FittedLabel::setFittedText(const QString& text) {
    setText(text);
    adjustSize();
}

// ---------------------------------------------------------------------------------------------

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::returnPressed, this, [this] { pressDefaultButtonOf(this); });
}

// Qt asks with ShortcutOverride whether the focused widget wants a key for itself. QLineEdit would
// accept its editing keys, so the event is ignored and kept from it, which lets the shortcut fire.
bool TextBox::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && takenByWindowAction(*this, *static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Typing takes digits, "+", "-", the decimal separator and control keys only.
class SpinValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Judges single characters, not the number as a whole: empty text passes, and so does a value
    // out of range, which leave() corrects later. Invalid makes the line edit refuse the change.
    State validate(QString& input, int&) const override {
        for (QChar c : input) {
            if (!SpinRule::acceptsTyped(c)) return Invalid;
        }
        return Acceptable;
    }
};

}  // namespace

SpinBox::SpinBox(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    edit_->setValidator(new SpinValidator(edit_));
    // Set before textChanged is connected below, so the initial text is not reported as a change.
    edit_->setText(QStringLiteral("0"));
    edit_->installEventFilter(this);
    // Focus given to the spin box goes to the line edit. The arrow buttons take none, so clicking
    // them does not cause the FocusOut that runs leave().
    setFocusProxy(edit_);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { stepDown(); });
    // Fires for text set by code as well as typed text, so every change of the text is reported to
    // accessibility first and to the listeners next.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        reportValueChange(*this);
        emit textChanged(text);
    });
    exposeToAccessibility(*this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(up_);
    buttons->addWidget(down_);
    layout->addLayout(buttons);
}

QString SpinBox::text() const {
    return edit_->text();
}

void SpinBox::setText(const QString& text) {
    // Setting the same text again would move the cursor to the end and clear the undo history.
    if (text != edit_->text()) edit_->setText(text);
}

void SpinBox::setValue(qint32 v) {
    setText(QString::number(rule_.clamp(v)));
}

// Runs when the edit loses the focus, so that a number can be out of range while it is being
// typed. Text whose value the rule accepts is left as typed; otherwise the clamped number replaces
// it.
void SpinBox::leave() {
    const qint32 current = value();
    if (rule_.clamp(current) != current) setValue(current);
}

// Sees the line edit's events before the edit does. Returning true keeps a key from it; focus
// events are only noted and go on to the edit, which needs them for its cursor and selection.
bool SpinBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::ShortcutOverride &&
            takenByWindowAction(*this, *static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up) {
                stepUp();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                stepDown();
                return true;
            }
            // Enter types nothing; it goes to the form's default button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                pressDefaultButtonOf(this);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            reportFocus(*this);
        } else if (event->type() == QEvent::FocusOut) {
            leave();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

PickList::PickList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

void PickList::appendItem(const QString& text) {
    const int selected = currentIndex();
    QComboBox::addItem(text);
    // QComboBox selects the first item added to an empty list, moving the index from -1 to 0. This
    // puts it back to -1, so filling the list chooses nothing. Listeners to the index still see
    // both changes.
    if (currentIndex() != selected) setCurrentIndex(selected);
}

namespace {

QIcon checkMarkGlyph() {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before the tick is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return QIcon(pixmap);
}

}  // namespace

OkButton::OkButton(QWidget* parent) : QPushButton(QStringLiteral("OK"), parent) {
    setIcon(checkMarkGlyph());
    // This flag is what pressDefaultButton() looks for when Enter is pressed in a box.
    setDefault(true);
}

// ---------------------------------------------------------------------------------------------

StringGrid::StringGrid(QWidget* parent, GridCellsModel& cells) : QTableView(parent), model_(&cells) {
    // The view does not take ownership of the model, which must stay alive while the grid uses it.
    setModel(model_);
    setFont(windowFont());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalHeader()->setDefaultSectionSize(64);
    horizontalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumSectionSize(16);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(64);
    horizontalHeader()->setFixedHeight(24);
    // The corner shows cell (0, 0), the heading of the fixed column.
    if (auto* corner = findChild<QAbstractButton*>()) {
        corner->installEventFilter(this);
        // The corner is a button and not part of either header, so it is repainted here when a
        // heading changes. The connection ends with the corner.
        connect(model_, &QAbstractItemModel::headerDataChanged, corner, [corner] { corner->update(); });
    }
}

// Sizes each column to its widest text, heading included, by measuring every row, so the cost
// grows with the number of cells. `maximumWidth` must not be below the header's minimum section
// size of 16, as std::clamp requires.
void StringGrid::fitColumnsToContents(int maximumWidth) {
    const QFontMetrics cells(font());
    const QFontMetrics headings(horizontalHeader()->font());
    constexpr int kPadding = 12;  // the cell's margins and grid line
    auto widthOf = [&](int column) {
        int width = headings.horizontalAdvance(model_->cell(column, 0));
        for (int row = 1; row < model_->gridRowCount(); ++row)
            width = std::max(width, cells.horizontalAdvance(model_->cell(column, row)));
        // With a maximum of 200, a widest text of 50 pixels gives 62, one of 230 gives 200, and an
        // empty column gives 12, raised to 16.
        return std::clamp(width + kPadding, horizontalHeader()->minimumSectionSize(), maximumWidth);
    };
    // Column 0 is the vertical header, at least 64 wide even if the maximum is smaller. The other
    // columns lie one lower in the horizontal header: grid column 3 is section 2.
    verticalHeader()->setFixedWidth(std::max(64, widthOf(0)));
    for (int column = 1; column < model_->gridColumnCount(); ++column)
        horizontalHeader()->resizeSection(column - 1, widthOf(column));
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    // The corner button draws no text of its own, so the style paints it as a header section with
    // the text of cell (0, 0). Returning true stops the button from painting over it.
    if (corner && event->type() == QEvent::Paint) {
        QPainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = model_->cell(0, 0);
        option.textAlignment = Qt::AlignCenter;
        corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace platform
