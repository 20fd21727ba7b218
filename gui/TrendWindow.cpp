#include "gui/TrendWindow.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "gui/ExportPrompt.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryPrint.h"
#include "session/SessionThread.h"
#include "uimodel/Dialogs.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace gui {
namespace {

// The value a cell sorts by: a number for figures, the text otherwise; nothing for an empty cell.
constexpr int kSortRole = Qt::UserRole + 1;
// Marks the totals row, which stays last and is never filtered out.
constexpr int kTotalsRole = Qt::UserRole + 2;

class TrendSortModel : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Shows the salespeople whose code or name holds `text`, without regard to case.
    void setFilterText(const QString& text) {
        filterText_ = text;
        invalidateFilter();
    }

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const bool leftTotals = left.siblingAtColumn(0).data(kTotalsRole).toBool();
        const bool rightTotals = right.siblingAtColumn(0).data(kTotalsRole).toBool();
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        if (leftTotals != rightTotals) return ascending ? rightTotals : leftTotals;
        const QVariant l = left.data(kSortRole);
        const QVariant r = right.data(kSortRole);
        // Empty cells go after the figures whichever way the column is sorted.
        if (l.isValid() != r.isValid()) return ascending ? l.isValid() : !l.isValid();
        if (!l.isValid()) return false;
        if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double)
            return l.toDouble() < r.toDouble();
        return QString::compare(l.toString(), r.toString()) < 0;
    }
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex code = sourceModel()->index(row, 0, parent);
        if (code.data(kTotalsRole).toBool()) return true;
        if (filterText_.isEmpty()) return true;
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

QStandardItem* cellItem(const QString& text, bool figure) {
    auto* item =
        new QStandardItem(figure && !text.isEmpty() ? platform::localizedNumber(text.toStdString()) : text);
    item->setEditable(false);
    if (figure) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!text.isEmpty()) item->setData(text.toDouble(), kSortRole);
    } else {
        item->setData(text, kSortRole);
    }
    return item;
}

}  // namespace

TrendWindow::TrendWindow(session::SessionThread& database, const report::SummaryTitle& title,
                         platform::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), database_(database), title_(title), dialogs_(dialogs) {
    // A window of the main window's: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("銷售趨勢 (Trend) – %1").arg(report::titleText(title_)));
    resize(1100, 820);

    measureBox_ = new QComboBox(this);
    for (report::TrendMeasure m :
         {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount})
        measureBox_->addItem(report::measureName(m), static_cast<int>(m));
    measureBox_->setCurrentIndex(1);
    measureBox_->setAccessibleName(QStringLiteral("統計項目 (measure)"));
    rangeBox_ = new QComboBox(this);
    rangeBox_->addItem(QStringLiteral("%1 週 (weeks)").arg(report::kDefaultTrendWeeks));
    rangeBox_->addItem(QStringLiteral("%1 個月 (months)").arg(report::kDefaultTrendMonths));
    rangeBox_->setAccessibleName(QStringLiteral("期間 (range)"));
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("篩選業務 (filter salespeople)"));
    filter_->setAccessibleName(QStringLiteral("篩選業務 (filter salespeople)"));
    filter_->setClearButtonEnabled(true);
    auto* exportExcel = new QPushButton(QStringLiteral("匯出 Excel… (Export to Excel)"), this);
    auto* exportCsv = new QPushButton(QStringLiteral("匯出 CSV… (Export to CSV)"), this);
    exportExcel->setObjectName(QStringLiteral("exportExcel"));
    exportCsv->setObjectName(QStringLiteral("exportCsv"));
    heading_ = new QLabel(this);

    model_ = new QStandardItemModel(this);
    auto* proxy = new TrendSortModel(this);
    proxy_ = proxy;
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(kSortRole);
    table_ = new QTableView;
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move within it

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(summaryFont(9));
    chartView_ = new QChartView(chart);
    chartView_->setRenderHint(QPainter::Antialiasing);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("項目 (measure)"), this));
    controls->addWidget(measureBox_);
    controls->addWidget(new QLabel(QStringLiteral("期間 (range)"), this));
    controls->addWidget(rangeBox_);
    controls->addWidget(filter_, 1);
    controls->addWidget(exportExcel);
    controls->addWidget(exportCsv);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(chartView_);
    splitter->setSizes({380, 380});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(heading_);
    layout->addWidget(splitter, 1);

    connect(measureBox_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(rangeBox_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(filter_, &QLineEdit::textChanged, this,
            [proxy](const QString& text) { proxy->setFilterText(text.trimmed()); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { drawChart(); });
    // A double-click or Enter on a figure opens its orders; Esc closes the window.
    connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        platform::guard(
            dialogs_, [&] { showOrdersAt(index); },
            [] { return QStringLiteral("the orders behind a figure"); });
    });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    connect(exportExcel, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("xlsx")); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("csv")); });
    refresh();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::refresh() {
    report::TrendRequest request;
    request.measure = static_cast<report::TrendMeasure>(measureBox_->currentData().toInt());
    const bool weeks = rangeBox_->currentIndex() == 0;
    request.kind = weeks ? calendar::PeriodKind::Week : calendar::PeriodKind::Month;
    request.count = weeks ? report::kDefaultTrendWeeks : report::kDefaultTrendMonths;
    request.year = title_.period.year().value_or(0);
    request.period = weeks ? title_.period.week() : title_.period.month();
    const quint64 number = ++asked_;
    auto* reply = database_.ask<report::TrendTable>(
        QStringLiteral("銷售趨勢"),
        [request](session::Session& session) { return session.readTrend(request); },
        QStringLiteral("trend %1").arg(reinterpret_cast<quintptr>(this)));
    if (!reply->queuedBehind().isEmpty())
        heading_->setText(QStringLiteral("等候「%1」完成…").arg(reply->queuedBehind()));
    connect(reply, &session::Reply::finished, this, [this, reply, number] {
        if (number < answered_) return;  // a later question has been answered already
        answered_ = number;
        if (reply->failed()) {
            platform::guard(
                dialogs_, [&] { throw platform::Exception(reply->failure()); },
                [] { return QStringLiteral("trend"); });
            if (number == asked_) fillTable();
            return;
        }
        trend_ = reply->result();
        fillTable();
    });
}

void TrendWindow::fillTable() {
    model_->clear();
    if (!trend_) {
        heading_->setText(QString());
        drawChart();
        return;
    }
    const report::TrendTable& t = *trend_;
    heading_->setText(report::trendTitle(t) +
                      (t.rows.empty() ? QStringLiteral("　查無此資料 (no orders)") : QString()));
    model_->setHorizontalHeaderLabels(report::trendHeaders(t));
    const auto addRow = [&](const report::TrendRow& row, bool totals) {
        const QStringList cells = report::trendCells(t, row);
        QList<QStandardItem*> items;
        for (qsizetype c = 0; c < cells.size(); ++c) items << cellItem(cells[c], c >= 2);
        items[0]->setData(totals, kTotalsRole);
        if (totals) {
            for (QStandardItem* item : items) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
        }
        model_->appendRow(items);
    };
    for (const report::TrendRow& row : t.rows) addRow(row, false);
    addRow(t.totals, true);
    drawChart();
}

void TrendWindow::drawChart() {
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    if (!trend_) return;
    const report::TrendTable& t = *trend_;
    chart->setTitle(report::trendTitle(t));
    chart->setTitleFont(summaryFont(11, true));
    QStringList categories;
    for (const report::TrendPeriod& p : t.periods) categories << report::periodLabel(t.request.kind, p);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    categoryAxis->setLabelsFont(summaryFont(8));
    if (categories.size() > 6) categoryAxis->setLabelsAngle(-45);
    auto* valueAxis = new QValueAxis;
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);

    // The salespeople chosen in the table, in the table's order, then the total.
    std::vector<const report::TrendRow*> lines;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const QModelIndex source = proxy_->mapToSource(index);
        if (source.row() < static_cast<int>(t.rows.size()))
            lines.push_back(&t.rows[static_cast<size_t>(source.row())]);
    }
    lines.push_back(&t.totals);
    double low = 0, high = 0;
    for (const report::TrendRow* row : lines) {
        auto* series = new QLineSeries;
        series->setName(row == &t.totals ? row->code : row->code + u' ' + row->name);
        series->setPointsVisible(true);
        for (size_t c = 0; c < t.periods.size(); ++c) {
            const double value =
                row->figures[c] ? QString::fromStdString(row->figures[c]->toString()).toDouble() : 0.0;
            series->append(static_cast<double>(c), value);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        chart->addSeries(series);
        series->attachAxis(categoryAxis);
        series->attachAxis(valueAxis);
    }
    valueAxis->setRange(low, high > low ? high * 1.05 : low + 1);
    valueAxis->applyNiceNumbers();
}

QStringList TrendWindow::lineNames() const {
    QStringList names;
    for (QAbstractSeries* series : chartView_->chart()->series()) names << series->name();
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
    if (source.row() >= static_cast<int>(t.rows.size()) || column < 2 || column > t.yearAgoColumn()) return;
    const report::TrendPeriod& period =
        column == t.yearAgoColumn() ? t.yearAgo : t.periods[static_cast<size_t>(column - 2)];
    const report::FigureSource figure{&report::trendJob(t.request.measure, t.request.kind), period.year,
                                      period.value, t.rows[static_cast<size_t>(source.row())].code};
    ordersAsked_ = true;
    openOrdersBehind(database_, figure, this, dialogs_, ordersWindow_, [this] { ordersAsked_ = false; });
}

void TrendWindow::exportTo(const QString& extension) {
    if (!trend_) return;
    const report::ExportTable table = report::trendExport(*trend_);
    const QString path = askExportPath(
        dialogs_, extension, QDir::homePath(),
        QStringLiteral("%1.%2").arg(report::trendFileName(*trend_), extension));
    if (path.isEmpty()) return;
    platform::guard(
        dialogs_, [&] { report::writeTable(table, path); },
        [] { return QStringLiteral("exporting the trend"); });
}

}  // namespace gui
