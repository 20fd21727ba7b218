/*
 * Shows the salespeople's figures over a range of periods as a table that can be sorted and
 * filtered, with a line chart below it. A change of measure or range asks the database; the answer
 * is kept in trend_, fillTable rebuilds the model from it, and the subtotal, chart and exports
 * follow from the two. Source rows stand in the order of trend_->rows with the totals after them,
 * so a salesperson's source row is also an index into trend_->rows, and sorting and filtering
 * happen in the proxy alone. Questions are numbered in asked_ and answered_, so that an overtaken
 * answer is dropped.
 */
#include "gui/TrendWindow.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "gui/ChartLines.h"
#include "gui/ExportPrompt.h"
#include "gui/FrozenColumnsTable.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryPrint.h"
#include "session/SessionThread.h"
#include "ui/Controls.h"
#include "uimodel/Dialogs.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QShortcut>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace gui {
namespace {

// The value a cell sorts by: a number for figures, the text otherwise; nothing for an empty cell.
constexpr int kSortRole = Qt::UserRole + 1;
// Marks the rows below the salespeople, which stay last in this order and are never filtered out:
// the subtotal of the shown salespeople, then the team's totals.
constexpr int kTotalsRole = Qt::UserRole + 2;
// The values are ranks: in lessThan a higher one stands lower in the table. Salesperson has to be
// 0, which is also what a cell without the role reads as.
enum TotalsRow { Salesperson = 0, Subtotal = 1, TeamTotal = 2 };
// How many salespeople a chart draws, so that its legend stays legible.
constexpr size_t kChartLines = 10;
// How many periods the chart's bottom axis names at most.
constexpr int kChartLabels = 13;
// The ranges the window offers; the first of each kind's defaults is chosen at the start.
constexpr int kKindRole = Qt::UserRole;
// The same number as kSortRole, but this role is used on the range box and that one on the table,
// so the two do not meet.
constexpr int kCountRole = Qt::UserRole + 1;
constexpr int kWeekRanges[] = {4, 8, 13, 26, 52};
constexpr int kMonthRanges[] = {3, 6, 12, 24};
// The lists ascend, so checking the last entry covers the ones before it. A longer range must go
// at the end for this to hold.
static_assert(kWeekRanges[std::size(kWeekRanges) - 1] <= report::kMaxTrendWeeks);
static_assert(kMonthRanges[std::size(kMonthRanges) - 1] <= report::kMaxTrendMonths);

// Orders and filters the table without touching the model beneath it. Both overrides read the
// totals mark from column 0, the one column that carries it.
class TrendSortModel : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Shows the salespeople whose code or name holds `text`, without regard to case.
    void setFilterText(const QString& text) {
        filterText_ = text;
        invalidateFilter();
    }

  protected:
    // The proxy turns the result round for a descending sort, so whatever must keep its place
    // needs the opposite answer there. A salesperson (0) against the team's total (2) is "less"
    // when ascending and "not less" when descending, and stands above it both times.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const int leftTotals = left.siblingAtColumn(0).data(kTotalsRole).toInt();
        const int rightTotals = right.siblingAtColumn(0).data(kTotalsRole).toInt();
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        if (leftTotals != rightTotals) return ascending ? leftTotals < rightTotals : leftTotals > rightTotals;
        const QVariant l = left.data(kSortRole);
        const QVariant r = right.data(kSortRole);
        // Empty cells go after the figures whichever way the column is sorted.
        if (l.isValid() != r.isValid()) return ascending ? l.isValid() : !l.isValid();
        // Two empty cells count as equal; true here would make each come before the other, which a
        // sort cannot work with.
        if (!l.isValid()) return false;
        if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double)
            return l.toDouble() < r.toDouble();
        // Texts compare character by character and not by value, so the code "10" comes before
        // "9".
        return QString::compare(l.toString(), r.toString()) < 0;
    }
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex code = sourceModel()->index(row, 0, parent);
        if (code.data(kTotalsRole).toInt() != Salesperson) return true;
        if (filterText_.isEmpty()) return true;
        // Searches the texts as the table shows them, after platform::visibleText, in the code
        // first and then in the name.
        return code.data().toString().contains(filterText_, Qt::CaseInsensitive) ||
               sourceModel()
                   ->index(row, 1, parent)
                   .data()
                   .toString()
                   .contains(filterText_, Qt::CaseInsensitive);
    }

  private:
    QString filterText_;
};

QStandardItem* textItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    // An empty text is still a valid value, so an empty name sorts as a text and not with the
    // empty figures.
    item->setData(text, kSortRole);
    return item;
}

QStandardItem* numberItem(const QString& shown, std::optional<double> value) {
    auto* item = new QStandardItem(shown);
    item->setEditable(false);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Left unset without a value, which is how lessThan tells an empty cell from a zero.
    if (value) item->setData(*value, kSortRole);
    return item;
}

// A missing figure is drawn as 0. The double serves for drawing and sorting; the figures people
// read are formatted from the Decimal itself.
double chartValue(const std::optional<platform::Decimal>& figure) {
    return figure ? QString::fromStdString(figure->toString()).toDouble() : 0.0;
}

}  // namespace

// Keeps references to `database` and `dialogs`, which must outlive the window.
TrendWindow::TrendWindow(session::SessionThread& database, const report::SummaryTitle& title,
                         platform::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), database_(database), title_(title), dialogs_(dialogs) {
    // A window of the main window's: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("銷售趨勢 – %1").arg(report::titleText(title_)));
    // The table and the chart share the height of a laptop's screen.
    resize(platform::sizeWithinScreen(QSize(1100, 700), *this));

    measureBox_ = new QComboBox(this);
    for (report::TrendMeasure m :
         {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount})
        measureBox_->addItem(report::measureName(m), static_cast<int>(m));
    // Entry 1 is Amount, by the order of the list above.
    measureBox_->setCurrentIndex(1);
    measureBox_->setAccessibleName(tr("統計項目"));
    rangeBox_ = new QComboBox(this);
    const auto addRange = [this](calendar::PeriodKind kind, int count) {
        rangeBox_->addItem(kind == calendar::PeriodKind::Week ? tr("%1 週").arg(count) : tr("%1 個月").arg(count));
        rangeBox_->setItemData(rangeBox_->count() - 1, static_cast<int>(kind), kKindRole);
        rangeBox_->setItemData(rangeBox_->count() - 1, count, kCountRole);
    };
    for (int weeks : kWeekRanges) addRange(calendar::PeriodKind::Week, weeks);
    for (int months : kMonthRanges) addRange(calendar::PeriodKind::Month, months);
    // Weeks and months share no count in the two lists, so the count alone finds the entry. Were
    // one in both, the weeks would be found, as they were added first.
    rangeBox_->setCurrentIndex(rangeBox_->findData(report::kDefaultTrendWeeks, kCountRole));
    rangeBox_->setAccessibleName(tr("期間"));
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(tr("篩選業務（代號或名稱）"));
    filter_->setAccessibleName(tr("篩選業務"));
    filter_->setClearButtonEnabled(true);
    exportExcel_ = new QPushButton(tr("匯出 Excel…"), this);
    exportCsv_ = new QPushButton(tr("匯出 CSV…"), this);
    exportExcel_->setObjectName(QStringLiteral("exportExcel"));
    exportCsv_->setObjectName(QStringLiteral("exportCsv"));
    heading_ = new QLabel(this);
    heading_->setWordWrap(true);

    model_ = new QStandardItemModel(this);
    auto* proxy = new TrendSortModel(this);
    proxy_ = proxy;
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(kSortRole);
    table_ = new FrozenColumnsTable(2);
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Column -1 leaves the rows in the model's own order until a header is clicked.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move within it

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    // On the right, one line per name: a legend below the chart shortens the names to fit a row.
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setFont(summaryFont(9));
    // The axis numbers are grouped by the same locale as the table's changes.
    chart->setLocale(platform::groupingLocale());
    chart->setLocalizeNumbers(true);
    chartView_ = new QChartView(chart);
    chartView_->setRenderHint(QPainter::Antialiasing);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("項目"), this));
    controls->addWidget(measureBox_);
    controls->addWidget(new QLabel(tr("期間"), this));
    controls->addWidget(rangeBox_);
    controls->addWidget(filter_, 1);
    controls->addWidget(exportExcel_);
    controls->addWidget(exportCsv_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(chartView_);
    splitter->setSizes({380, 380});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(heading_);
    layout->addWidget(splitter, 1);

    // Connected after the boxes have their first choice, so filling them asks nothing; the
    // refresh() at the end asks the first question.
    connect(measureBox_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(rangeBox_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(filter_, &QLineEdit::textChanged, this, [this, proxy](const QString& text) {
        // The filter goes first: the subtotal adds up the rows the proxy shows, and the chart then
        // draws that subtotal.
        proxy->setFilterText(text.trimmed());
        showSubtotal();
        drawChart();
    });
    // setModel() above gives the table a new selection model, so this connection has to come after
    // it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { drawChart(); });
    // The chart follows the table's order.
    connect(proxy_, &QSortFilterProxyModel::layoutChanged, this, [this] { drawChart(); });
    // A double-click or Enter on a figure opens its orders; Esc closes the window.
    connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        platform::guard(
            dialogs_, [&] { showOrdersAt(index); },
            [] { return QStringLiteral("the orders behind a figure"); });
    });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    connect(exportExcel_, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("xlsx")); });
    connect(exportCsv_, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("csv")); });
    refresh();
}

TrendWindow::~TrendWindow() = default;

// Asks for the trend of the chosen measure and range and returns at once. The table shown so far
// stays in place until the answer arrives.
void TrendWindow::refresh() {
    const auto measure = static_cast<report::TrendMeasure>(measureBox_->currentData().toInt());
    // The boxes are read here, on the window's own thread, and the request goes along as a copy,
    // since widgets must not be touched from another thread.
    const report::TrendRequest request = report::trendRequestFor(
        measure, static_cast<calendar::PeriodKind>(rangeBox_->currentData(kKindRole).toInt()),
        rangeBox_->currentData(kCountRole).toInt(), title_.period);
    // When questions 1 and 2 are asked and 2 is answered first, answered_ becomes 2 and answer 1
    // is dropped. When 1 comes first it is shown, but the exports stay disabled because 1 is not
    // the last one asked.
    const quint64 number = ++asked_;
    const QString queuedBehind = database_.ask<report::TrendWithTargets>(
        this, QStringLiteral("銷售趨勢"),
        [request](session::Session& session) { return session.readTrendWithTargets(request); },
        [this, number](const session::Answer<report::TrendWithTargets>& answer) {
            if (number < answered_) return;  // a later question has been answered already
            answered_ = number;
            if (answer.failed()) {
                showWhatCanBeDone();
                // Thrown just so that guard() deals with a failed read as it does with other
                // failures.
                platform::guard(
                    dialogs_, [&] { throw platform::Exception(answer.failure()); },
                    [] { return QStringLiteral("trend"); });
                // trend_ still holds the last trend read, and filling the table again puts its
                // heading back in place of the waiting text, or empties the heading when nothing
                // was read yet. While a later question waits, its text is left alone.
                if (number == asked_) fillTable();
                return;
            }
            trend_ = answer.result().trend;
            yearTargets_ = answer.result().yearTargets;
            // Emptied before the attempt: if working out the targets fails, the table and chart
            // still appear, without the team's target line and without the targets of the trend
            // before.
            teamTargets_.clear();
            platform::guard(
                dialogs_, [&] { teamTargets_ = report::teamTrendTargets(*trend_, yearTargets_); },
                [] { return QStringLiteral("the team's targets"); });
            showWhatCanBeDone();
            fillTable();
        });
    if (!queuedBehind.isEmpty()) heading_->setText(tr("等候「%1」完成…").arg(queuedBehind));
    showWhatCanBeDone();
}

void TrendWindow::showWhatCanBeDone() {
    // The files hold the table shown: none while it is being read again.
    const bool shown = trend_.has_value() && answered_ == asked_;
    exportExcel_->setEnabled(shown);
    exportCsv_->setEnabled(shown);
}

// Needs trend_ to be set, which the callers check. The items belong to the caller until a model
// takes them.
QList<QStandardItem*> TrendWindow::rowItems(const report::TrendRow& row, int totals) const {
    const report::TrendTable& t = *trend_;
    // Places are taken over the whole table, so that the points line up down the columns and in
    // the totals too.
    const int places = report::figurePlaces(t);
    QList<QStandardItem*> items{textItem(platform::visibleText(row.code)), textItem(platform::visibleText(row.name))};
    // The figures are one per period and then the year-ago one: with 13 periods they fill columns
    // 2 to 14 and 15, and the change stands in 16.
    for (const auto& figure : row.figures)
        items << numberItem(figure ? platform::groupedNumber(*figure, places) : QString(),
                            figure ? std::optional<double>(chartValue(figure)) : std::nullopt);
    items << numberItem(row.change ? platform::groupingLocale().toString(*row.change, 'f', 1) : QString(), row.change);
    // Marked before the row enters the model, so the proxy never takes a totals row for a
    // salesperson and filters it out.
    items[0]->setData(totals, kTotalsRole);
    if (totals != Salesperson) {
        for (QStandardItem* item : items) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
    return items;
}

// Rebuilds the model from trend_. clear() takes the headers along with the rows, so both are set
// again.
void TrendWindow::fillTable() {
    model_->clear();
    // The subtotal's row went with clear(). Were this still set, showSubtotal would remove the row
    // at that place, which is now the team's total.
    subtotal_.reset();
    if (!trend_) {
        heading_->setText(QString());
        drawChart();
        return;
    }
    const report::TrendTable& t = *trend_;
    QString heading = report::trendTitle(t);
    if (const QString note = report::toDateNote(t); !note.isEmpty()) heading += u'\n' + note;
    if (t.rows.empty()) heading += tr("　查無此資料");
    heading_->setText(heading);
    model_->setHorizontalHeaderLabels(report::trendHeaders(t));
    // Appended in the order of t.rows: shownRows, drawChart and showOrdersAt use the source row as
    // an index into it.
    for (const report::TrendRow& row : t.rows) model_->appendRow(rowItems(row, Salesperson));
    model_->appendRow(rowItems(t.totals, TeamTotal));
    // Before the chart, which draws the subtotal and names it on the right axis.
    showSubtotal();
    drawChart();
}

// Indexes into trend_->rows, in the order the table shows them and without the totals rows. Rows
// A, B, C sorted to C, A, B with B filtered out give 2, 0.
std::vector<size_t> TrendWindow::shownRows() const {
    std::vector<size_t> rows;
    if (!trend_) return rows;
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const QModelIndex source = proxy_->mapToSource(proxy_->index(r, 0));
        if (source.data(kTotalsRole).toInt() == Salesperson) rows.push_back(static_cast<size_t>(source.row()));
    }
    return rows;
}

void TrendWindow::showSubtotal() {
    if (!trend_) return;
    const report::TrendTable& t = *trend_;
    // The rows below the salespeople: a subtotal of the shown ones under a filter, and the team's
    // totals, named as such beside it.
    const int salespeople = static_cast<int>(t.rows.size());
    // The subtotal stands right after the salespeople: with 5 of them it is source row 5 and
    // pushes the team's total to 6. The old one goes before a new one is put in, so there is at
    // most one.
    if (subtotal_) model_->removeRow(salespeople);
    subtotal_.reset();
    // Trimmed as for the proxy, so a filter of blanks alone counts as none and brings no subtotal.
    if (!filter_->text().trimmed().isEmpty()) subtotal_ = report::subtotalOf(t, shownRows());
    if (subtotal_) model_->insertRow(salespeople, rowItems(*subtotal_, Subtotal));
    // The last source row is the team's total, whether or not a subtotal stands before it.
    model_->item(model_->rowCount() - 1, 1)->setText(subtotal_ ? report::teamTotalName() : QString());
}

// Draws the chart anew from trend_, subtotal_, the targets, the selection and the table's order.
// It has to run after a change to any of them, since nothing is carried over from the chart
// before.
void TrendWindow::drawChart() {
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    // removeAllSeries() deletes the series, but removeAxis() hands the axis back to the caller, so
    // it is deleted here.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chartNote_.clear();
    if (!trend_) return;
    const report::TrendTable& t = *trend_;
    chart->setTitleFont(summaryFont(11, true));
    // The periods along the bottom, at most kChartLabels of them named: the chosen one and every
    // so many before it, so that a long range keeps its names legible.
    const int periods = static_cast<int>(t.periods.size());
    // For 52 periods this gives (52 + 12) / 13 = 4; the loop below then starts at 51 % 4 = 3 and
    // names 3, 7 and so on up to 51, 13 names that end on the chosen period.
    const int every = std::max(1, (periods + kChartLabels - 1) / kChartLabels);
    auto* categoryAxis = new QCategoryAxis;
    categoryAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a period of room on either side keeps the first and last points off the chart's edges.
    categoryAxis->setRange(-0.5, periods - 0.5);
    categoryAxis->setStartValue(-0.5);
    for (int c = (periods - 1) % every; c < periods; c += every)
        categoryAxis->append(report::chartPeriodLabel(t.request.kind, t.periods[static_cast<size_t>(c)]), c);
    categoryAxis->setLabelsFont(summaryFont(8));
    auto* peopleAxis = new QValueAxis;
    peopleAxis->setLabelFormat(QStringLiteral("%.0f"));
    peopleAxis->setTitleText(tr("業務（左軸）"));
    auto* totalsAxis = new QValueAxis;
    totalsAxis->setLabelFormat(QStringLiteral("%.0f"));
    totalsAxis->setTitleText(subtotal_ ? tr("小計與合計（右軸）") : tr("合計（右軸）"));
    // An axis must be in the chart before a series can be attached to it, so the axes are added
    // ahead of the lines.
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(peopleAxis, Qt::AlignLeft);
    chart->addAxis(totalsAxis, Qt::AlignRight);

    // The salespeople chosen in the table, in the table's order, or else the shown ones with the
    // largest figures of the chosen period; at most kChartLines of them.
    std::vector<size_t> people;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const QModelIndex source = proxy_->mapToSource(index);
        // Selected totals rows are passed over; with nothing else selected, the chart falls back
        // on the top salespeople.
        if (source.data(kTotalsRole).toInt() == Salesperson) people.push_back(static_cast<size_t>(source.row()));
    }
    // The selection need not come in the table's order, so the rows are compared by where the
    // proxy shows them.
    const auto tableOrder = [this](size_t a, size_t b) {
        const auto row = [this](size_t r) { return proxy_->mapFromSource(model_->index(static_cast<int>(r), 0)).row(); };
        return row(a) < row(b);
    };
    std::sort(people.begin(), people.end(), tableOrder);
    // Settled before the top ones are filled in, after which the two cases look alike.
    const bool chosen = !people.empty();  // in the table, rather than the top ones
    if (people.empty()) {
        const std::vector<size_t> shown = shownRows();
        // Taken from the shown rows, so a filter narrows the chart as well. With 25 shown, 10 are
        // drawn and the note says so; with 8 there is no note.
        people = report::topRows(t, shown, kChartLines);
        if (shown.size() > people.size())
            chartNote_ = tr("圖中是本期最高的 %1 位；選取表格的列可改畫所選的業務").arg(people.size());
    } else if (people.size() > kChartLines) {
        // Written before the list is cut, so that it still counts all that were selected, 14 for
        // example.
        chartNote_ = tr("圖中只畫所選的前 %1 位（共選 %2 位）").arg(kChartLines).arg(people.size());
        people.resize(kChartLines);
    }
    // Each line looks unlike the others; the last point of a period counted to date is hollow.
    const auto addLine = [&](const report::TrendRow& row, const QString& name, QValueAxis* axis,
                             const LineLook& look) {
        auto* series = new QLineSeries;
        series->setName(name);
        // A point's x is the index of its period, which the labels and hover notes rely on. The
        // loop follows the periods and so leaves out the year-ago figure at the end of
        // row.figures.
        for (size_t c = 0; c < t.periods.size(); ++c) series->append(static_cast<double>(c), chartValue(row.figures[c]));
        applyLook(*series, look);
        if (t.toDate && series->count() > 0) series->setPointSelected(series->count() - 1, true);
        chart->addSeries(series);
        series->attachAxis(categoryAxis);
        series->attachAxis(axis);
        // The row and name are captured as copies: trend_ and subtotal_ can be replaced while this
        // line is still on the chart.
        connect(series, &QXYSeries::hovered, this, [this, row, name](const QPointF& point, bool on) {
            if (on) showPointNote(row, name, qRound(point.x()));
            else QToolTip::hideText();
        });
    };
    // The look goes by the place in this list and not by the person, so a line can change its look
    // when the table is sorted another way.
    for (size_t i = 0; i < people.size(); ++i) {
        const report::TrendRow& row = t.rows[people[i]];
        addLine(row, report::salespersonLabel(row.code, row.name), peopleAxis, personLook(i));
    }
    // A target as a dashed line in pieces, one for each run of months with a target, named once in
    // the legend.
    const auto addTargets = [&](const report::TrendTargets& targets, const QString& name, QValueAxis* axis,
                                const LineLook& look) {
        bool first = true;
        // Targets for periods 0, 1 and 3 make two runs, 0 to 1 and 3 alone; a single line would
        // bridge period 2, which has no target.
        for (const auto& run : report::targetRuns(targets)) {
            auto* series = new QLineSeries;
            series->setName(name);
            for (const auto& [period, value] : run) series->append(static_cast<double>(period), value);
            applyLook(*series, look);
            chart->addSeries(series);
            series->attachAxis(categoryAxis);
            series->attachAxis(axis);
            // The later pieces share the first one's name, so their legend entries are hidden.
            // This comes after addSeries(), as the legend has no marker for a series outside the
            // chart.
            if (!first) {
                for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
            }
            first = false;
            connect(series, &QXYSeries::hovered, this, [this, targets, name](const QPointF& point, bool on) {
                if (on) showTargetNote(targets, name, qRound(point.x()));
                else QToolTip::hideText();
            });
        }
    };
    // A target line is drawn for exactly one row selected in the table; a single salesperson left
    // by the filter does not count. Its look derives from personLook(0), that of the person's own
    // line.
    if (chosen && people.size() == 1) {
        const report::TrendRow& row = t.rows[people.front()];
        addTargets(report::salespersonTrendTargets(t, yearTargets_, row.code),
                   tr("目標（%1）").arg(report::salespersonLabel(row.code, row.name)), peopleAxis,
                   targetLook(personLook(0)));
    }
    // The shown salespeople's subtotal, the team's target and the team's total on an axis of their
    // own, where beside them the salespeople would lie flat; drawn last, over the salespeople, the
    // total on top.
    if (subtotal_) addLine(*subtotal_, tr("篩選小計"), totalsAxis, subtotalLook());
    // teamTargets_ stays empty when the targets could not be worked out, and then no line is
    // drawn.
    if (teamTargets_.size() == t.periods.size())
        addTargets(teamTargets_, tr("團隊目標"), totalsAxis, targetLook(totalLook()));
    addLine(t.totals, tr("全體合計"), totalsAxis, totalLook());
    for (QValueAxis* axis : {peopleAxis, totalsAxis}) {
        // Starting from 0 keeps the zero line in view. A highest value of 2000 gives 0 to 2100;
        // with nothing but zeros the range is 0 to 1, as an axis needs some extent.
        double low = 0, high = 0;
        for (QAbstractSeries* series : chart->series()) {
            if (!series->attachedAxes().contains(axis)) continue;
            // The cast holds because drawChart adds nothing but QLineSeries; another kind of
            // series would need its own handling here.
            for (const QPointF& point : static_cast<QLineSeries*>(series)->points()) {
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
        axis->setRange(low, high > low ? high * 1.05 : low + 1);
        axis->applyNiceNumbers();
    }
    QString title = report::trendTitle(t);
    // The notes are joined in HTML, which the chart takes its title as; a plain line break would
    // not show.
    for (const QString& line : {report::toDateNote(t), chartNote_}) {
        if (!line.isEmpty()) title += QStringLiteral("<br>") + line;
    }
    chart->setTitle(title);
}

void TrendWindow::showPointNote(const report::TrendRow& row, const QString& lineName, int index) {
    // The last figure is the year-ago one, which has no point on the line, so the valid indexes
    // stop one short of it.
    if (!trend_ || index < 0 || index >= static_cast<int>(row.figures.size()) - 1) return;
    const report::TrendTable& t = *trend_;
    const auto& figure = row.figures[static_cast<size_t>(index)];
    // A missing figure reads "0", in keeping with the line, which passes through zero there.
    QString note = tr("%1　%2：%3")
                       .arg(lineName, report::periodLabel(t.request.kind, t.periods[static_cast<size_t>(index)]),
                            figure ? platform::groupedNumber(*figure, report::figurePlaces(t)) : QStringLiteral("0"));
    // Of the periods drawn, the last is the one that can be counted to date, so the remark goes
    // with its point alone.
    if (index == static_cast<int>(t.periods.size()) - 1 && t.toDate) note += tr("（%1）").arg(report::toDateLine(t));
    QToolTip::showText(QCursor::pos(), note, chartView_);
}

void TrendWindow::showTargetNote(const report::TrendTargets& targets, const QString& lineName, int index) {
    if (!trend_ || index < 0 || index >= static_cast<int>(targets.size())) return;
    const auto& target = targets[static_cast<size_t>(index)];
    // A period without a target has nothing to tell.
    if (!target) return;
    // Shows the target's own places up to 6: one with 2 places keeps both, one with 9 is shown
    // with 6.
    QToolTip::showText(
        QCursor::pos(),
        tr("%1　%2：%3")
            .arg(lineName, report::periodLabel(trend_->request.kind, trend_->periods[static_cast<size_t>(index)]),
                 platform::groupedNumber(*target, std::min(target->places(), 6))),
        chartView_);
}

QStringList TrendWindow::lineNames() const {
    // A line drawn in pieces (a target with gaps) is named once.
    QStringList names;
    for (QAbstractSeries* series : chartView_->chart()->series()) {
        // Comparing with the name before is enough, because the pieces of a target are added one
        // right after another.
        if (names.isEmpty() || names.back() != series->name()) names << series->name();
    }
    return names;
}

QStringList TrendWindow::columnTexts(int column) const {
    QStringList texts;
    for (int r = 0; r < proxy_->rowCount(); ++r) texts << proxy_->index(r, column).data().toString();
    return texts;
}

void TrendWindow::showOrdersAt(const QModelIndex& index) {
    if (!trend_ || !index.isValid()) return;
    const report::TrendTable& t = *trend_;
    const QModelIndex source = proxy_->mapToSource(index);
    const int column = source.column();
    // Orders stand behind a salesperson's figures alone: the totals rows, the code and name
    // columns and the change after the year-ago column open nothing.
    if (source.row() >= static_cast<int>(t.rows.size()) || column < 2 || column > t.yearAgoColumn()) return;
    // Column 2 is the first period, so column 5 is t.periods[3].
    const report::TrendPeriod& period =
        column == t.yearAgoColumn() ? t.yearAgo : t.periods[static_cast<size_t>(column - 2)];
    const report::TrendRow& row = t.rows[static_cast<size_t>(source.row())];
    // The year-ago figure of a period counted to date counts the same days only.
    std::optional<QDate> lastDay;
    if (column == t.yearAgoColumn() && t.toDate && t.yearAgo.days) lastDay = t.yearAgo.days->last;
    const report::FigureSource figure{&report::trendJob(t.request.measure, t.request.kind),
                                      period.year,
                                      period.value,
                                      row.code,
                                      row.name,
                                      lastDay};
    // Set before the call, so that the callback, which clears it, cannot come first.
    ordersAsked_ = true;
    openOrdersBehind(database_, figure, this, dialogs_, ordersWindow_, [this] { ordersAsked_ = false; });
}

// Describes the table as it is shown now, for the export: rows in order, filter and sorting.
// Without a trend it is left at its defaults.
report::TrendView TrendWindow::view() const {
    report::TrendView view;
    if (!trend_) return view;
    view.rows = shownRows();
    view.filter = filter_->text().trimmed();
    const int column = proxy_->sortColumn();
    // The column is -1 before a header has been clicked, and can lie beyond the table when a
    // shorter range has replaced the one sorted; sortedBy then stays empty.
    if (column >= 0 && column < model_->columnCount()) {
        view.sortedBy = model_->horizontalHeaderItem(column)->text();
        view.descending = proxy_->sortOrder() == Qt::DescendingOrder;
    }
    return view;
}

void TrendWindow::exportTo(const QString& extension) {
    if (!trend_) return;
    // The file holds what the window shows: the filtered rows in their order.
    const report::ExportTable table = report::trendExport(*trend_, view());
    const QString path = askExportPath(
        dialogs_, extension, QStringLiteral("%1.%2").arg(report::trendFileName(*trend_), extension));
    // Without a path nothing is written.
    if (path.isEmpty()) return;
    platform::guard(
        dialogs_,
        [&] {
            // Written first: a failure skips the next line, so a folder is remembered after a
            // successful export alone.
            report::writeTable(table, path);
            rememberExportFolder(path);
        },
        [] { return QStringLiteral("exporting the trend"); });
}

}  // namespace gui
