#include "gui/AttainmentWindow.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "base/WholeFile.h"
#include "gui/ExportPrompt.h"
#include "gui/FrozenColumnsTable.h"
#include "gui/SummaryPrint.h"
#include "ui/Controls.h"
#include "uimodel/Dialogs.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QPixmap>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// The value a column sorts by: a number for figures, nothing where there is no target.
constexpr int kSortRole = Qt::UserRole + 1;

// Sorts by kSortRole; a row without a value (no target) goes last whichever way the column is
// sorted, so the salespeople with a target always lead the list.
class AttainmentSortModel : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant l = left.data(kSortRole);
        const QVariant r = right.data(kSortRole);
        if (l.isValid() != r.isValid()) {
            // Descending order places `left` first when lessThan(right, left) holds.
            return sortOrder() == Qt::AscendingOrder ? l.isValid() : !l.isValid();
        }
        if (!l.isValid()) return false;
        if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double)
            return l.toDouble() < r.toDouble();
        return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
    }
};

QStandardItem* textItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(text, kSortRole);
    return item;
}

QStandardItem* numberItem(const QString& text, const QVariant& sortValue) {
    auto* item = textItem(text);
    item->setData(sortValue, kSortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

QColor AttainmentWindow::onPaceColor() {
    return QColor(0x2E, 0x8B, 0x57);  // green
}

QColor AttainmentWindow::behindColor() {
    return QColor(0xD9, 0x53, 0x4F);  // red
}

AttainmentWindow::AttainmentWindow(const report::Summary& summary, const QDate& today,
                                   platform::Dialogs& dialogs, const targets::YearTargets* yearTargets,
                                   const std::optional<report::MonthShares>& profile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      title_(summary.title),
      report_(report::computeAttainment(summary, today, yearTargets, profile)),
      dialogs_(dialogs) {
    // A window of the main window's: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("業績達成率 – %1").arg(report::titleText(title_)));
    // Within a laptop's 1366 x 768 screen, its buttons in view.
    resize(platform::sizeWithinScreen(QSize(960, 680), *this));

    const report::YearProgress& p = report_.progress;
    // Which pace the window measures against, and how it is made to the pace date.
    heading_ = new QLabel(
        tr("%1\n%2 年已過 %3 / %4 天，計至 %5（%6）；進度依%7")
                .arg(report::titleText(title_))
                .arg(p.year)
                .arg(p.elapsedDays)
                .arg(p.daysInYear)
                .arg(report_.paceDate.toString(Qt::ISODate),
                     report_.paceDateFromStamp ? tr("年度數字的計算日") : tr("今日：年度數字沒有日期"),
                     report::paceSourcesText(report_)) +
            u'\n' + report::paceRuleLines(report_).join(u'\n') +
            (report_.yearFiguresMissing ? tr("\n本年度尚無年數量，請先執行年度統計作業") : QString()),
        this);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    buildTable();
    buildChart();
    teamTotalLine_ = new QLabel(teamTotalText(), this);
    teamTotalLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    saveButton_ = new QPushButton(tr("儲存圖表…"), this);
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveChart(); });
    // Esc closes the window, as it does the trend and the orders.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    auto* tableAndTotal = new QWidget;
    auto* tableLayout = new QVBoxLayout(tableAndTotal);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(table_, 1);
    tableLayout->addWidget(teamTotalLine_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tableAndTotal);
    splitter->addWidget(chartView_);
    // The chart takes most of the height: twenty groups of bars with their names need it.
    splitter->setSizes({130, 500});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
}

AttainmentWindow::~AttainmentWindow() = default;

void AttainmentWindow::buildTable() {
    model_ = new QStandardItemModel(0, ColumnCount, this);
    model_->setHorizontalHeaderLabels(
        {tr("業務代號"), tr("業務名稱"), tr("年目標值"), tr("年數量"), report::percentHeading(), tr("進度"),
         tr("進度目標（至今）"), tr("比進度少"), tr("進度依據")});
    for (const report::Attainment& a : report_.rows) {
        const bool hasTarget = a.pace != report::Pace::NoTarget;
        const QList<QStandardItem*> items{
            textItem(platform::visibleText(a.code)),
            textItem(platform::visibleText(a.name)),
            numberItem(a.targetText, hasTarget ? QVariant(a.target) : QVariant()),
            numberItem(a.yearQuantityText, QVariant(a.actual)),
            numberItem(report::percentText(a), hasTarget ? QVariant(a.percent) : QVariant()),
            textItem(report::paceText(a.pace)),
            numberItem(a.dueText, hasTarget ? QVariant(a.expected) : QVariant()),
            numberItem(a.shortfallText, hasTarget ? QVariant(a.pace == report::Pace::Behind ? a.expected - a.actual : 0.0)
                                                  : QVariant()),
            textItem(hasTarget ? report::paceSourceText(a.paceSource) : QString()),
        };
        if (a.pace == report::Pace::Behind) items[Status]->setForeground(behindColor());
        if (a.pace == report::Pace::OnPace) items[Status]->setForeground(onPaceColor());
        if (!hasTarget) {
            items[Status]->setData(QVariant(), kSortRole);
            items[Basis]->setData(QVariant(), kSortRole);
        }
        model_->appendRow(items);
    }
    proxy_ = new AttainmentSortModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(kSortRole);

    table_ = new FrozenColumnsTable(2);
    table_->setModel(proxy_);
    table_->setTabKeyNavigation(false);  // Tab leaves the table
    table_->setSortingEnabled(true);
    // setSortingEnabled sorts at once by the header's indicator; the summary's order comes first.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
}

void AttainmentWindow::buildChart() {
    auto* chart = new QChart;
    chart->setTitleFont(summaryFont(11, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setLocale(platform::groupingLocale());
    chart->setLocalizeNumbers(true);

    targetBars_ = new QBarSet(tr("年目標值"));
    targetBars_->setColor(QColor(0x9E, 0xB9, 0xD4));
    paceBars_ = new QBarSet(tr("進度目標（至今應達）"));
    paceBars_->setColor(QColor(0x80, 0x80, 0x80));
    actualBars_ = new QBarSet(tr("年數量－達標進度"));
    // A bar set has one colour; the bars behind pace are "selected" and drawn in the selection
    // colour, so one set shows both states and every salesperson keeps a single group of bars.
    actualBars_->setColor(onPaceColor());
    actualBars_->setSelectedColor(behindColor());
    // Horizontal bars: the names stand level beside their bars. The sets are listed from the
    // bottom of a group up: the year quantity at its top, under the name.
    auto* series = new QHorizontalBarSeries;
    series->append(targetBars_);
    series->append(paceBars_);
    series->append(actualBars_);
    chart->addSeries(series);

    // The behind colour needs a legend entry of its own. A second bar series would take half of
    // every category's room, so an empty scatter series with square markers stands in for it.
    auto* behindLegend = new QScatterSeries;
    behindLegend->setName(tr("年數量－落後"));
    behindLegend->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    behindLegend->setColor(behindColor());
    behindLegend->setBorderColor(behindColor());
    chart->addSeries(behindLegend);

    categoryAxis_ = new QBarCategoryAxis;
    categoryAxis_->setLabelsFont(summaryFont(8));
    auto* valueAxis = new QValueAxis;
    double low = 0, high = 0;
    for (const report::Attainment& a : report_.rows) {
        if (a.pace == report::Pace::NoTarget) continue;
        low = std::min({low, a.target, a.actual});
        high = std::max({high, a.target, a.actual});
    }
    valueAxis->setRange(low, high > low ? high * 1.05 : low + 1);
    valueAxis->applyNiceNumbers();
    // As many places as the step between two labels needs, so that no two read alike.
    const double step = (valueAxis->max() - valueAxis->min()) / std::max(1, valueAxis->tickCount() - 1);
    const int places = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(places));
    // Without a target there is nothing to measure: no scale.
    valueAxis->setVisible(high > low);
    // The axis and the legend above the bars, in view however the window is sized.
    chart->addAxis(categoryAxis_, Qt::AlignLeft);
    chart->addAxis(valueAxis, Qt::AlignTop);
    series->attachAxis(categoryAxis_);
    series->attachAxis(valueAxis);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(summaryFont(9));

    chartView_ = new QChartView(chart);
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(640, 420);
    drawBars();
    // The chart lists the salespeople in the table's order, whichever column it is sorted by.
    connect(proxy_, &QSortFilterProxyModel::layoutChanged, this, [this] { drawBars(); });
}

void AttainmentWindow::drawBars() {
    categories_.clear();
    std::vector<const report::Attainment*> drawn;
    int withTarget = 0;
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const int source = proxy_->mapToSource(proxy_->index(r, 0)).row();
        const report::Attainment& a = report_.rows[static_cast<size_t>(source)];
        if (a.pace == report::Pace::NoTarget) continue;
        ++withTarget;
        if (static_cast<int>(drawn.size()) == kChartBars) continue;
        const QString label = report::salespersonLabel(a.code, a.name);
        // The category axis ignores repeated labels; a code with two staff names must not merge.
        QString category = label;
        for (int n = 2; categories_.contains(category); ++n) category = label + QStringLiteral(" (%1)").arg(n);
        categories_ << category;
        drawn.push_back(&a);
    }
    // A horizontal bar chart draws its first category at the bottom: the bars go in from the last
    // row up, so that the table's first row stands at the top.
    targetBars_->remove(0, targetBars_->count());
    paceBars_->remove(0, paceBars_->count());
    actualBars_->remove(0, actualBars_->count());
    actualBars_->deselectAllBars();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const report::Attainment& a = **it;
        targetBars_->append(a.target);
        paceBars_->append(a.expected);
        actualBars_->append(a.actual);
        if (a.pace == report::Pace::Behind) actualBars_->selectBar(static_cast<int>(actualBars_->count() - 1));
    }
    QStringList bottomUp = categories_;
    std::reverse(bottomUp.begin(), bottomUp.end());
    categoryAxis_->clear();
    categoryAxis_->append(bottomUp);

    // The title names company, year and the figures' date, and the team's total, so that a saved
    // picture says what it shows.
    QString title = tr("公司 %1　%2 年　年目標值、進度目標與年數量　%3")
                        .arg(platform::visibleText(title_.companyCode), title_.period.yearText(),
                             report_.paceDateFromStamp
                                 ? tr("數字日期 %1").arg(report_.paceDate.toString(Qt::ISODate))
                                 : tr("數字日期不明"));
    // Without a target the team's line says so.
    title += QStringLiteral("<br>") + teamTotalText();
    if (withTarget > kChartBars)
        title += QStringLiteral("<br>") + tr("圖中是表格前 %1 位（共 %2 位有目標）；排序表格可改畫其他業務")
                                               .arg(kChartBars)
                                               .arg(withTarget);
    chartView_->chart()->setTitle(title);
}

double AttainmentWindow::barValue(const QBarSet* bars, int index) {
    return bars->at(static_cast<int>(bars->count()) - 1 - index);
}

QString AttainmentWindow::teamTotalText() const {
    const report::Attainment& t = report_.total;
    if (t.pace == report::Pace::NoTarget) return t.name + tr("：無目標");
    QString text = tr("%1：年目標值 %2　年數量 %3　達成率 %4　進度 %5")
                       .arg(t.name, t.targetText, t.yearQuantityText, report::percentText(t), report::paceText(t.pace));
    if (!t.dueText.isEmpty()) text += tr("　進度目標（至今）%1").arg(t.dueText);
    if (!t.shortfallText.isEmpty()) text += tr("　比進度少 %1").arg(t.shortfallText);
    return text;
}

void AttainmentWindow::sortByAttainment(Qt::SortOrder order) {
    table_->sortByColumn(Percent, order);
}

QStringList AttainmentWindow::columnTexts(Column column) const {
    QStringList texts;
    for (int r = 0; r < proxy_->rowCount(); ++r) texts << proxy_->index(r, column).data().toString();
    return texts;
}

void AttainmentWindow::savePng(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // A window never shown has not laid out its chart yet.
    if (!chartView_->isVisible())
        chartView_->resize(chartView_->size().expandedTo(chartView_->minimumSize()));
    const QPixmap picture = chartView_->grab();
    QByteArray png;
    QBuffer buffer(&png);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        throw platform::Exception(
            QStringLiteral("Cannot write %1: the chart cannot be drawn as PNG").arg(shown));
    platform::writeWholeFile(path, png);
}

void AttainmentWindow::saveChart() {
    const QString suggested = tr("%1_達成率.png").arg(report::periodName(title_));
    QString path = dialogs_.askSavePath(tr("儲存圖表"), QDir(exportFolder()).filePath(suggested),
                                        QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    platform::guard(
        dialogs_,
        [&] {
            savePng(path);
            rememberExportFolder(path);
        },
        [] { return QStringLiteral("saving the attainment chart"); });
}

}  // namespace gui
