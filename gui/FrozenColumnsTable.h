#pragma once

// A table whose first columns (code and name) stay in view while the others scroll sideways: a
// second view of the same model and selection lies over them, as wide as they are.

#include <QTableView>

namespace gui {

class FrozenColumnsTable : public QTableView {
    Q_OBJECT

  public:
    explicit FrozenColumnsTable(int frozenColumns, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The view that shows the frozen columns.
    QTableView* frozenView() const { return frozen_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  private:
    void placeFrozenView();
    int frozenWidth() const;

    int frozenColumns_;
    QTableView* frozen_;
};

}  // namespace gui
