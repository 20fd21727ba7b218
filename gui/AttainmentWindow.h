#pragma once

// The attainment view of a sales summary: per salesperson the annual target, the year quantity,
// the per cent attained and whether that keeps pace with the year, as a table and a bar chart.

#include "gui/FrozenColumnsTable.h"
#include "report/Attainment.h"
#include "report/Summary.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace platform {
class Dialogs;
}

namespace gui {

class AttainmentWindow : public QWidget {
    Q_OBJECT

  public:
    // Table columns.
    enum Column { Code, Name, Target, YearQuantity, Percent, Status, Due, Shortfall, Basis, ColumnCount };

    // A top-level window (no parent: the caller owns it) on `summary`; the pace counts to the day
    // its year figures were computed, or to `today` when they carry no date, and follows the year's
    // month targets (`yearTargets`, may be null) or the profile, as report::computeAttainment()
    // says, and fails with platform::Exception as it does. The save button asks `dialogs` where to
    // save the chart; a failure to save it is shown there and logged.
    AttainmentWindow(const report::Summary& summary, const QDate& today, platform::Dialogs& dialogs,
                     const targets::YearTargets* yearTargets = nullptr,
                     const std::optional<report::MonthShares>& profile = std::nullopt, QWidget* parent = nullptr);
    ~AttainmentWindow() override;

    const report::AttainmentReport& attainment() const { return report_; }
    // The heading above the table: the period, the pace date and how the pace is made.
    QLabel* heading() const { return heading_; }

    QTableView* tableView() const { return table_; }
    // The table sorted by attainment; rows without a target stay last either way.
    void sortByAttainment(Qt::SortOrder order);
    // The texts of a column top to bottom, as the table shows them now.
    QStringList columnTexts(Column column) const;

    QChartView* chartView() const { return chartView_; }
    // The team's total under the table.
    QLabel* teamTotalLine() const { return teamTotalLine_; }

    // The chart's bars: one category per salesperson with a target, in the table's order (the
    // summary's until the table is sorted), the first at the top; at most kChartBars of them, so
    // that the bars, their names, the axis and the legend stay in view together on a laptop screen.
    static constexpr int kChartBars = 12;
    QStringList chartCategories() const { return categories_; }
    QBarSet* targetBars() const { return targetBars_; }
    QBarSet* actualBars() const { return actualBars_; }  // bars behind pace are the selected ones
    QBarSet* paceBars() const { return paceBars_; }      // the target's share of the elapsed days
    // The bar sets hold the categories bottom up: the value of the category at `index` (top down).
    static double barValue(const QBarSet* bars, int index);
    static QColor onPaceColor();
    static QColor behindColor();

    // The chart as a PNG file at `path`, in place only when complete; fails with
    // platform::Exception naming the file.
    void savePng(const QString& path);
    // What the save button does: asks for a path, saves there, shows and logs a failure.
    void saveChart();
    QPushButton* saveButton() const { return saveButton_; }

  private:
    void buildTable();
    void buildChart();
    // The bars of the salespeople with a target, in the table's order.
    void drawBars();
    QString teamTotalText() const;

    report::SummaryTitle title_;
    report::AttainmentReport report_;
    platform::Dialogs& dialogs_;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    FrozenColumnsTable* table_ = nullptr;
    QChartView* chartView_ = nullptr;
    QBarSet* targetBars_ = nullptr;
    QBarSet* actualBars_ = nullptr;
    QBarSet* paceBars_ = nullptr;
    QBarCategoryAxis* categoryAxis_ = nullptr;
    QStringList categories_;
    QLabel* heading_ = nullptr;
    QLabel* teamTotalLine_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace gui
