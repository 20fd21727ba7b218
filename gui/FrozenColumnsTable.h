#pragma once

// A table whose first columns (code and name) stay in view while the others scroll sideways: a
// second view of the same model and selection lies over them, as wide as they are. Sideways the
// table scrolls by whole columns, so that no column lies half under the frozen ones; a click on a
// frozen cell selects as one on the table would (rows when the table selects rows).

#include <QTableView>
#include <vector>

namespace gui {

class FrozenColumnsTable : public QTableView {
    Q_OBJECT

  public:
    explicit FrozenColumnsTable(int frozenColumns, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The view that shows the frozen columns.
    QTableView* frozenView() const { return frozen_; }

    // The sideways scroll positions at which a scrolled column begins right beside the frozen ones,
    // smallest first: 0, then each scrolled column's width added.
    std::vector<int> columnStops() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  private:
    void placeFrozenView();
    int frozenWidth() const;
    // Moves a sideways scroll position that lies within a column to that column's start (`up`:
    // the next one, past it).
    void snapSideways(int value, bool up);

    int sideways_ = 0;  // the last sideways position, always one of columnStops()
    bool snapping_ = false;

    int frozenColumns_;
    QTableView* frozen_;
};

}  // namespace gui
