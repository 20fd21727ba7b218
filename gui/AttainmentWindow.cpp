#include "gui/AttainmentWindow.h"

#include "base/Exception.h"
#include "base/WholeFile.h"
#include "gui/SummaryPrint.h"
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
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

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
                                   platform::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      title_(summary.title),
      report_(report::computeAttainment(summary, today)),
      dialogs_(dialogs) {
    // A window of the main window's: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("業績達成率 (Attainment) – %1").arg(report::titleText(title_)));
    resize(960, 860);

    const report::YearProgress& p = report_.progress;
    auto* heading = new QLabel(
        QStringLiteral("%1\n%2 年已過 %3 / %4 天 (elapsed days)，計至 %5 %6；進度目標 = 年目標值 × %3 / %4")
                .arg(report::titleText(title_))
                .arg(p.year)
                .arg(p.elapsedDays)
                .arg(p.daysInYear)
                .arg(report_.paceDate.toString(Qt::ISODate),
                     report_.paceDateFromStamp
                         ? QStringLiteral("(年度數字計算日 the day the year figures were computed)")
                         : QStringLiteral("(今日 today: the year figures carry no date)")) +
            (report_.yearFiguresMissing
                 ? QStringLiteral("\n本年度尚無年數量，請先執行年度統計作業 (no year figures yet: run the "
                                  "year jobs first)")
                 : QString()),
        this);

    buildTable();
    buildChart();
    teamTotalLine_ = new QLabel(teamTotalText(), this);
    teamTotalLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    saveButton_ = new QPushButton(QStringLiteral("儲存圖表 (Save chart as PNG)…"), this);
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveChart(); });

    auto* scroll = new QScrollArea;
    scroll->setWidget(chartView_);
    scroll->setWidgetResizable(true);
    auto* tableAndTotal = new QWidget;
    auto* tableLayout = new QVBoxLayout(tableAndTotal);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(table_, 1);
    tableLayout->addWidget(teamTotalLine_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tableAndTotal);
    splitter->addWidget(scroll);
    splitter->setSizes({260, 480});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
}

AttainmentWindow::~AttainmentWindow() = default;

void AttainmentWindow::buildTable() {
    model_ = new QStandardItemModel(0, ColumnCount, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("業務代號 (Code)"), QStringLiteral("業務名稱 (Name)"),
                                       QStringLiteral("年目標值 (Target)"),
                                       QStringLiteral("年數量 (Year qty)"),
                                       QStringLiteral("達成率 (Attainment)"), QStringLiteral("進度 (Pace)")});
    for (const report::Attainment& a : report_.rows) {
        const bool hasTarget = a.pace != report::Pace::NoTarget;
        const QList<QStandardItem*> items{
            textItem(a.code),
            textItem(a.name),
            numberItem(a.targetText, hasTarget ? QVariant(a.target) : QVariant()),
            numberItem(a.yearQuantityText, QVariant(a.actual)),
            numberItem(report::percentText(a), hasTarget ? QVariant(a.percent) : QVariant()),
            textItem(report::paceText(a.pace)),
        };
        if (a.pace == report::Pace::Behind) items[Status]->setForeground(behindColor());
        if (a.pace == report::Pace::OnPace) items[Status]->setForeground(onPaceColor());
        if (!hasTarget) items[Status]->setData(QVariant(), kSortRole);
        model_->appendRow(items);
    }
    proxy_ = new AttainmentSortModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(kSortRole);

    table_ = new QTableView;
    table_->setModel(proxy_);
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
    // The title names company, year and the figures' date, so that a saved picture says what it
    // shows.
    chart->setTitle(QStringLiteral("公司 %1　%2 年　年目標值與年數量 (Annual target and year quantity)　%3")
                        .arg(title_.companyCode, title_.period.yearText(),
                             report_.paceDateFromStamp ? QStringLiteral("數字日期 (figures of) ") +
                                                             report_.paceDate.toString(Qt::ISODate)
                                                       : QStringLiteral("數字日期不明 (figures undated)")));
    chart->setTitleFont(summaryFont(12, true));
    chart->setAnimationOptions(QChart::NoAnimation);

    targetBars_ = new QBarSet(QStringLiteral("年目標值 (Target)"));
    targetBars_->setColor(QColor(0x9E, 0xB9, 0xD4));
    actualBars_ = new QBarSet(QStringLiteral("年數量－達標進度 (Actual, on pace)"));
    // A bar set has one colour; the bars behind pace are "selected" and drawn in the selection
    // colour, so one set shows both states and every salesperson keeps a single pair of bars.
    actualBars_->setColor(onPaceColor());
    actualBars_->setSelectedColor(behindColor());
    // Horizontal bars: the names stand level beside their bars, however many there are.
    auto* series = new QHorizontalBarSeries;
    series->append(targetBars_);
    series->append(actualBars_);
    chart->addSeries(series);

    // The behind colour needs a legend entry of its own. A second bar series would take half of
    // every category's room, so an empty scatter series with square markers stands in for it.
    auto* behindLegend = new QScatterSeries;
    behindLegend->setName(QStringLiteral("年數量－落後 (Actual, behind)"));
    behindLegend->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    behindLegend->setColor(behindColor());
    behindLegend->setBorderColor(behindColor());
    chart->addSeries(behindLegend);

    categoryAxis_ = new QBarCategoryAxis;
    // The first category at the top, as the table's first row.
    categoryAxis_->setReverse(true);
    categoryAxis_->setLabelsFont(summaryFont(9));
    auto* valueAxis = new QValueAxis;
    double low = 0, high = 0;
    for (const report::Attainment& a : report_.rows) {
        if (a.pace == report::Pace::NoTarget) continue;
        low = std::min({low, a.target, a.actual});
        high = std::max({high, a.target, a.actual});
    }
    valueAxis->setRange(low, high > low ? high * 1.05 : low + 1);
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categoryAxis_, Qt::AlignLeft);
    chart->addAxis(valueAxis, Qt::AlignBottom);
    series->attachAxis(categoryAxis_);
    series->attachAxis(valueAxis);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(summaryFont(9));

    chartView_ = new QChartView(chart);
    chartView_->setRenderHint(QPainter::Antialiasing);
    drawBars();
    if (categories_.isEmpty()) chart->setTitle(chart->title() + QStringLiteral("：無目標 (no targets)"));
    // Each salesperson keeps room for a readable pair of bars and the scroll area does the rest, up
    // to a height whose picture a PNG export can still hold (a few hundred salespeople); beyond
    // that the bars get thinner.
    const qsizetype wanted = 160 + 36 * categories_.size();
    chartView_->setMinimumSize(640, static_cast<int>(std::clamp<qsizetype>(wanted, 420, 16000)));
    // The chart lists the salespeople in the table's order, whichever column it is sorted by.
    connect(proxy_, &QSortFilterProxyModel::layoutChanged, this, [this] { drawBars(); });
}

void AttainmentWindow::drawBars() {
    categories_.clear();
    targetBars_->remove(0, targetBars_->count());
    actualBars_->remove(0, actualBars_->count());
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const int source = proxy_->mapToSource(proxy_->index(r, 0)).row();
        const report::Attainment& a = report_.rows[static_cast<size_t>(source)];
        if (a.pace == report::Pace::NoTarget) continue;
        const QString label = a.name.isEmpty() ? a.code : a.code + QLatin1Char(' ') + a.name;
        // The category axis ignores repeated labels; a code with two staff names must not merge.
        QString category = label;
        for (int n = 2; categories_.contains(category); ++n)
            category = label + QStringLiteral(" (%1)").arg(n);
        categories_ << category;
        targetBars_->append(a.target);
        actualBars_->append(a.actual);
        if (a.pace == report::Pace::Behind)
            actualBars_->selectBar(static_cast<int>(actualBars_->count() - 1));
    }
    categoryAxis_->clear();
    categoryAxis_->append(categories_);
}

QString AttainmentWindow::teamTotalText() const {
    const report::Attainment& t = report_.total;
    if (t.pace == report::Pace::NoTarget) return t.name + QStringLiteral("：無目標 (no targets)");
    return QStringLiteral(
               "%1：年目標值 (Target) %2　年數量 (Year qty) %3　達成率 (Attainment) %4　進度 (Pace) %5")
        .arg(t.name, t.targetText, t.yearQuantityText, report::percentText(t), report::paceText(t.pace));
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
    const QString suggested = QStringLiteral("%1_達成率.png").arg(report::periodName(title_));
    QString path = dialogs_.askSavePath(QStringLiteral("儲存圖表 (Save the chart)"), suggested,
                                        QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    platform::guard(
        dialogs_, [&] { savePng(path); }, [] { return QStringLiteral("saving the attainment chart"); });
}

}  // namespace gui
