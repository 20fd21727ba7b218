// The trend window reached from the summary's menu, and the orders behind a figure opened by a
// double-click on the summary grid or on the trend, on embedded databases whose figures the jobs
// computed.
#include "gui/ExportPrompt.h"
#include "gui/OrdersWindow.h"
#include "gui/SummaryActions.h"
#include "translations/Translation.h"
#include "gui/TrendWindow.h"
#include "gui/FrozenColumnsTable.h"
#include "support/ExportedSummary.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLegend>
#include <QLineSeries>
#include <QScrollBar>
#include <QToolTip>
#include <QValueAxis>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QToolBar>
#include <QToolButton>

namespace {

// Company C01 on 15 June 2005 with a few orders around the turn of 2004 and 2005, the week, month
// and year jobs run for week 2 and month 1 of 2005, and the summary filled for that period.
class TrendWindowTest : public ::testing::Test, protected WindowOnDatabases {
  protected:
    void SetUp() override {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        const struct {
            const char* code;
            const char* date;
            const char* type;
            const char* quantity;
            const char* price;
            const char* rate;
        } orders[] = {
            {"S01", "20050101", "3221", "3", "0.25", "0.5"},  // 0.125 each: 0.25 rounded once
            {"S01", "20050101", "3221", "1", "0.25", "0.5"},
            {"S01", "20050105", "3221", "5", "25", "2"},    // week 2
            {"S01", "20041231", "5221", "1.5", "10", "1"},  // 2004 week 53
            {"S01", "20040105", "3221", "4", "10", "1"},    // 2004 week 2
            {"S02", "20050104", "5221", "2", "7", "1"},
        };
        int number = 0;
        for (const auto& o : orders) {
            sql(QStringLiteral(
                    "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                    "VALUES (?, ?, ?, ?, ?, 'Y', ?, 0, ?)"),
                {QString::fromLatin1(o.type), QString::number(++number), QString::fromLatin1(o.date),
                 QString::fromLatin1(o.code), QString::fromLatin1(o.rate), QString::fromLatin1(o.price),
                 QString::fromLatin1(o.quantity)});
        }
        sql(QStringLiteral("INSERT INTO CMSMV VALUES ('S01', '王小明'), ('S02', '林志玲')"));
        gui::MainWindow& form = start(QDate(2005, 6, 15));
        form.show();
        controls->yearBox->setText(QStringLiteral("2005"));
        controls->weekBox->setText(QStringLiteral("2"));
        controls->monthBox->setText(QStringLiteral("1"));
        for (const char* code : {"W101", "W102", "M101", "M102", "Y101", "Y102"})
            runJobFromTheWindow(*controls, QLatin1String(code));
        press(controls->reportButton);
        dialogs.shown.clear();
    }

    static void doubleClick(QTableView* view, const QModelIndex& index) {
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // A double-click is a press, a release and a double-click event at the same place.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Salespeople S03 to S14 with long names and amounts in January 2005, each a little more than
    // the one before; the trend window on them, shown at `width` pixels wide.
    gui::TrendWindow& trendOfMany(int width = 1100) {
        for (int i = 3; i <= 14; ++i) {
            const QString code = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            sql(QStringLiteral("INSERT INTO CMSMV VALUES (?, ?)"),
                {code, QStringLiteral("歐陽振華國際業務部北區%1號").arg(i)});
            sql(QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                               "VALUES ('3221', ?, '20050104', ?, '1', 'Y', ?, 0, '1')"),
                {QStringLiteral("M%1").arg(i), code, QString::number(100 * i)});
        }
        trendWindow = std::make_unique<gui::TrendWindow>(form->database(), form->summaryModel().summary()->title,
                                                         dialogs);
        trendWindow->resize(width, 820);
        trendWindow->show();
        if (!settle()) throw std::runtime_error("the trend was not read");
        QCoreApplication::processEvents();
        return *trendWindow;
    }

    static std::vector<QLineSeries*> lines(const gui::TrendWindow& trend) {
        std::vector<QLineSeries*> series;
        for (QAbstractSeries* s : trend.chartView()->chart()->series()) series.push_back(static_cast<QLineSeries*>(s));
        return series;
    }

    // The texts the chart's legend draws, top to bottom.
    static QStringList legendTexts(const gui::TrendWindow& trend) {
        QStringList texts;
        std::vector<QGraphicsItem*> items{trend.chartView()->chart()->legend()};
        while (!items.empty()) {
            QGraphicsItem* item = items.back();
            items.pop_back();
            if (!item->isVisible()) continue;
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) texts << text->toPlainText();
            for (QGraphicsItem* child : item->childItems()) items.push_back(child);
        }
        return texts;
    }

    // The colour the chart shows at a point of a line.
    static QColor shownAt(const gui::TrendWindow& trend, QLineSeries* series, int index) {
        QChart* chart = trend.chartView()->chart();
        const QPointF at = chart->mapToScene(chart->mapToPosition(series->at(index), series));
        return trend.chartView()->grab().toImage().pixelColor(trend.chartView()->mapFromScene(at));
    }

    // With SALESSTATS_SHOTS naming a folder, a picture of the window there, to look at.
    static void shoot(QWidget& window, const QString& name) {
        const QString folder = qEnvironmentVariable("SALESSTATS_SHOTS");
        // What the event loop would have done by then: the chart laid out, its old items gone.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!folder.isEmpty()) window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    std::unique_ptr<gui::TrendWindow> trendWindow;

    // The total of the opened orders' measure as the grid shows a figure.
    static QString ordersFigure(const gui::OrdersWindow* orders) {
        if (!orders) return QStringLiteral("<no window>");
        const auto& figure = orders->orders().figure();
        return figure ? platform::localizedNumber(figure->toPlainString()) : QString();
    }
};

TEST_F(TrendWindowTest, ADoubleClickOnASummaryFigureOpensTheOrdersThatAddUpToIt) {
    gui::SummaryActions& actions = form->summaryActions();
    const platform::GridCellsModel& grid = controls->summaryGrid->cells();
    ASSERT_EQ(grid.cell(0, 1), QStringLiteral("S01"));
    // The week's amount, the month's quantity and the year's amount of S01, and S02's week quantity.
    const struct {
        int column;
        int row;
        const char* figure;
        int orders;
    } cases[] = {{3, 1, "50", 1}, {4, 1, "9", 3}, {7, 1, "50.25", 3}, {2, 2, "2", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        doubleClick(controls->summaryGrid, controls->summaryGrid->model()->index(c.row - 1, c.column - 1));
        ASSERT_TRUE(settle());
        ASSERT_NE(actions.ordersWindow(), nullptr);
        EXPECT_EQ(grid.cell(c.column, c.row), QLatin1String(c.figure));
        EXPECT_EQ(ordersFigure(actions.ordersWindow()), grid.cell(c.column, c.row));
        EXPECT_EQ(actions.ordersWindow()->tableView()->model()->rowCount(), c.orders);
    }
    // The annual target is no orders' sum: nothing opens.
    const gui::OrdersWindow* last = actions.ordersWindow();
    doubleClick(controls->summaryGrid,
                controls->summaryGrid->model()->index(0, report::annualTargetColumn().column - 1));
    ASSERT_TRUE(settle());
    EXPECT_EQ(actions.ordersWindow(), last);
    EXPECT_EQ(dialogs.shown, QStringList());

    // Exported like the summary: the header row, the orders, the totals row.
    QTemporaryDir dir;
    dialogs.savePath = dir.filePath(QStringLiteral("orders.csv"));
    actions.ordersWindow()->exportCsvButton()->click();
    QFile file(dialogs.savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList faults;
    const std::vector<QStringList> records = parseCsv(QString::fromUtf8(file.readAll().mid(3)), &faults);
    EXPECT_EQ(faults, QStringList());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], QStringList{"訂單明細　S02 林志玲　2005年第2週　每週銷售數量"});
    EXPECT_EQ(records[2].mid(0, 5), (QStringList{"5221", "6", "20050104", "S02", "2"}));
    EXPECT_EQ(records[3], (QStringList{"合計", "1 筆", "", "", "2", "7"}));
    // On screen: the salesperson and what the figure is in the title, dates as dates, amounts to
    // the cent grouped in thousands.
    EXPECT_EQ(actions.ordersWindow()->windowTitle(), records[0].first());
    const QAbstractItemModel* shown = actions.ordersWindow()->tableView()->model();
    EXPECT_EQ(shown->index(0, 2).data().toString(), QStringLiteral("2005/01/04"));
    EXPECT_EQ(shown->index(0, 5).data().toString(), QStringLiteral("7.00"));
    EXPECT_EQ(actions.ordersWindow()->totalsLabel()->text(), QStringLiteral("合計　1 筆　數量 2　金額 7.00"));
}

TEST_F(TrendWindowTest, TheTrendSortsFiltersChartsAndOpensTheOrdersBehindItsFigures) {
    gui::SummaryActions& actions = form->summaryActions();
    ASSERT_TRUE(actions.trendAction()->isEnabled());
    // The summary's actions by mouse: a row of buttons beside the page's tab in a window wide
    // enough for it, each naming its shortcut; the trend's opens the trend.
    form->showNormal();
    form->resize(1366, 700);
    ASSERT_TRUE(settle());
    auto* row = form->findChild<QToolBar*>(QStringLiteral("summaryActionRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    QStringList buttons;
    QToolButton* trendButton = nullptr;
    for (QToolButton* button : row->findChildren<QToolButton*>()) {
        if (!button->defaultAction()) continue;
        buttons << button->text();
        if (button->defaultAction() == actions.trendAction()) trendButton = button;
    }
    EXPECT_TRUE(buttons.contains(QStringLiteral("匯出 Excel… Ctrl+E"))) << buttons.join(u'|').toStdString();
    ASSERT_NE(trendButton, nullptr);
    EXPECT_EQ(trendButton->text(), QStringLiteral("銷售趨勢… Ctrl+R"));
    trendButton->click();
    ASSERT_TRUE(settle());
    gui::TrendWindow* trend = actions.trendWindow();
    ASSERT_NE(trend, nullptr);
    trend->show();
    // Within the screen, as on a laptop's 1366 x 768.
    const QRect room = trend->screen()->availableGeometry();
    EXPECT_LE(trend->frameGeometry().height(), room.height());
    EXPECT_LE(trend->frameGeometry().width(), room.width());
    EXPECT_EQ(dialogs.shown, QStringList());
    ASSERT_TRUE(trend->trend().has_value());
    // 13 weeks ending with 2005 week 2, in amounts: 2004 week 53, 2005 weeks 1 and 2 hold orders.
    const report::TrendTable& amounts = *trend->trend();
    ASSERT_EQ(amounts.periods.size(), 13u);
    const int week2 = amounts.yearAgoColumn() - 1;
    // Figures grouped in thousands with their points lined up: amounts to the cent.
    EXPECT_EQ(trend->columnTexts(0), (QStringList{"S01", "S02", "合計"}));
    EXPECT_EQ(trend->columnTexts(week2 - 2), (QStringList{"10.00", "", "10.00"}));  // 2004 week 53
    EXPECT_EQ(trend->columnTexts(week2 - 1), (QStringList{"0.25", "", "0.25"}));
    EXPECT_EQ(trend->columnTexts(week2), (QStringList{"50.00", "7.00", "57.00"}));
    EXPECT_EQ(trend->columnTexts(amounts.yearAgoColumn()), (QStringList{"10.00", "", "10.00"}));
    EXPECT_EQ(trend->columnTexts(amounts.changeColumn()), (QStringList{"400.0", "", "470.0"}));

    // Quantities over 12 months, with the one place the most precise needs.
    trend->measureBox()->setCurrentIndex(0);
    trend->rangeBox()->setCurrentText(QStringLiteral("12 個月"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(trend->trend().has_value());
    const report::TrendTable& quantities = *trend->trend();
    EXPECT_EQ(quantities.periods.size(), 12u);
    const int january = quantities.yearAgoColumn() - 1;
    EXPECT_EQ(trend->columnTexts(january), (QStringList{"9.0", "2.0", "11.0"}));
    EXPECT_EQ(trend->columnTexts(quantities.yearAgoColumn()), (QStringList{"4.0", "", "4.0"}));

    // The chart: with nobody chosen, the salespeople with the largest figures of January, then
    // the team's total on an axis of its own; then those chosen, in the table's order, which
    // follows a sort.
    EXPECT_EQ(trend->lineNames(), (QStringList{"S01 王小明", "S02 林志玲", "全體合計"}));
    EXPECT_TRUE(trend->chartNote().isEmpty());  // every salesperson shown is drawn
    trend->tableView()->selectRow(1);
    EXPECT_EQ(trend->lineNames(), (QStringList{"S02 林志玲", "全體合計"}));
    trend->tableView()->selectAll();
    EXPECT_EQ(trend->lineNames(), (QStringList{"S01 王小明", "S02 林志玲", "全體合計"}));

    // Sorted by January 2005, smallest first; the totals stay last either way.
    trend->tableView()->sortByColumn(january, Qt::AscendingOrder);
    EXPECT_EQ(trend->columnTexts(0), (QStringList{"S02", "S01", "合計"}));
    EXPECT_EQ(trend->lineNames(), (QStringList{"S02 林志玲", "S01 王小明", "全體合計"}));
    trend->tableView()->sortByColumn(january, Qt::DescendingOrder);
    EXPECT_EQ(trend->columnTexts(0), (QStringList{"S01", "S02", "合計"}));
    trend->tableView()->clearSelection();

    // The filter by salesperson, by code or name: a subtotal of those shown, beside the team's
    // total, each labelled, in the table and the chart.
    trend->filterEdit()->setText(QStringLiteral("林"));
    EXPECT_EQ(trend->columnTexts(0), (QStringList{"S02", "小計", "合計"}));
    EXPECT_EQ(trend->columnTexts(1), (QStringList{"林志玲", "篩選的 1 位", "全體業務"}));
    EXPECT_EQ(trend->columnTexts(january), (QStringList{"2.0", "2.0", "11.0"}));
    EXPECT_EQ(trend->lineNames(), (QStringList{"S02 林志玲", "篩選小計", "全體合計"}));
    // The file holds what is shown, under a title naming the filter and the sort.
    QTemporaryDir dir;
    dialogs.savePath = dir.filePath(QStringLiteral("trend.csv"));
    trend->exportTo(QStringLiteral("csv"));
    QFile file(dialogs.savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList faults;
    const std::vector<QStringList> records = parseCsv(QString::fromUtf8(file.readAll().mid(3)), &faults);
    EXPECT_EQ(faults, QStringList());
    ASSERT_EQ(records.size(), 7u);
    EXPECT_TRUE(records[0].first().startsWith(QStringLiteral("公司 C01　數量　12 個月"))) << records[0].first().toStdString();
    EXPECT_EQ(records[1].first(), QStringLiteral("資料日期 2005-06-15"));
    EXPECT_EQ(records[2].first(), QStringLiteral("篩選「林」：1 位，依「2005年1月」由大到小排序"));
    EXPECT_EQ(records[4].mid(0, 2), (QStringList{"S02", "林志玲"}));
    EXPECT_EQ(records[5].mid(0, 2), (QStringList{"小計", "篩選的 1 位"}));
    EXPECT_EQ(records[6].mid(0, 2), (QStringList{"合計", "全體業務"}));
    trend->filterEdit()->clear();
    EXPECT_EQ(trend->columnTexts(0), (QStringList{"S01", "S02", "合計"}));
    dialogs.shown.clear();

    // A double-click on a figure opens its orders, which add up to it.
    doubleClick(trend->tableView(), trend->tableView()->model()->index(0, january));
    ASSERT_TRUE(settle());
    ASSERT_NE(trend->ordersWindow(), nullptr);
    EXPECT_EQ(ordersFigure(trend->ordersWindow()), QStringLiteral("9"));
    EXPECT_EQ(trend->ordersWindow()->tableView()->model()->rowCount(), 3);
    doubleClick(trend->tableView(), trend->tableView()->model()->index(0, quantities.yearAgoColumn()));
    ASSERT_TRUE(settle());
    EXPECT_EQ(ordersFigure(trend->ordersWindow()), QStringLiteral("4"));
    EXPECT_EQ(dialogs.shown, QStringList());

    // The file the export suggests names the measure and the range.
    dialogs.savePath.clear();  // the user cancels
    gui::rememberExportFolder(QStringLiteral("/srv/reports/summary.xlsx"));  // another window's export
    QPushButton* exportCsv = trend->findChild<QPushButton*>(QStringLiteral("exportCsv"));
    ASSERT_NE(exportCsv, nullptr);
    exportCsv->click();
    // In the folder the window's last export went to, whichever window wrote it.
    EXPECT_EQ(dialogs.suggestedPath, QStringLiteral("/srv/reports/銷售趨勢_數量_12個月_2005年1月.csv"));

    // The keyboard: Enter on a figure opens its orders, Tab leaves each table, Esc closes each
    // window.
    trend->activateWindow();
    trend->tableView()->setFocus();
    trend->tableView()->setCurrentIndex(trend->tableView()->model()->index(1, january));
    QTest::keyClick(trend->tableView(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ordersFigure(trend->ordersWindow()), QStringLiteral("2"));  // S02's January
    for (QTableView* table : {trend->tableView(), trend->ordersWindow()->tableView()}) {
        table->window()->show();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_NE(table->window()->focusWidget(), table);
    }
    gui::OrdersWindow* orders = trend->ordersWindow();
    QTest::keyClick(orders->tableView(), Qt::Key_Escape);
    EXPECT_FALSE(orders->isVisible());
    trend->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(trend));
    QTest::keyClick(trend->tableView(), Qt::Key_Escape);
    EXPECT_FALSE(trend->isVisible());
}

// Ten salespeople and the totals, every line unlike the others: ten colours, and no two lines alike
// in colour, marker and dash; the names whole in the legend; the subtotal and the total on the
// right axis, drawn over the salespeople.
TEST_F(TrendWindowTest, TheChartTellsItsLinesApartAndNamesThemWhole) {
    gui::TrendWindow& trend = trendOfMany();
    for (const QString& filter : {QString(), QStringLiteral("歐陽")}) {
        SCOPED_TRACE(filter.toStdString());
        trend.filterEdit()->setText(filter);
        QCoreApplication::processEvents();
        shoot(trend, filter.isEmpty() ? QStringLiteral("trend-10-lines") : QStringLiteral("trend-filtered"));
        const std::vector<QLineSeries*> series = lines(trend);
        const QStringList names = trend.lineNames();
        const qsizetype totals = filter.isEmpty() ? 1 : 2;
        ASSERT_EQ(names.size(), 10 + totals);
        EXPECT_EQ(names.last(), QStringLiteral("全體合計"));
        QStringList looks;
        for (size_t i = 0; i < series.size(); ++i) {
            const QString name = names[static_cast<qsizetype>(i)];
            const bool total = i >= 10;
            // The colour, the dash and the marker's shape.
            const QImage shape = series[i]->lightMarker().createAlphaMask();
            const QString look = QStringLiteral("%1 %2 %3")
                                     .arg(series[i]->pen().color().name())
                                     .arg(series[i]->pen().style())
                                     .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(shape.constBits()),
                                                                         shape.sizeInBytes())
                                                                  .toBase64()));
            for (qsizetype j = 0; j < looks.size(); ++j) {
                EXPECT_NE(look, looks[j]) << name.toStdString() << " looks like " << names[j].toStdString();
                if (!total && j < 10) {
                    EXPECT_NE(series[i]->pen().color(), series[static_cast<size_t>(j)]->pen().color()) << name.toStdString();
                }
            }
            looks << look;
            const QList<QAbstractAxis*> axes = series[i]->attachedAxes();
            const auto value = std::find_if(axes.begin(), axes.end(),
                                            [](QAbstractAxis* a) { return a->type() == QAbstractAxis::AxisTypeValue; });
            ASSERT_NE(value, axes.end());
            EXPECT_EQ((*value)->alignment(), total ? Qt::AlignRight : Qt::AlignLeft) << name.toStdString();
        }
        // The salespeople's axis reaches their largest figure, not the total's.
        const auto* left = static_cast<QValueAxis*>(trend.chartView()->chart()->axes(Qt::Vertical, series[0]).first());
        EXPECT_LT(left->max(), 2 * 1400.0);
        QStringList shown = legendTexts(trend);
        shown.sort();
        QStringList whole = names;
        whole.sort();
        EXPECT_EQ(shown, whole);
    }
    EXPECT_TRUE(trend.lineNames().contains(QStringLiteral("S14 歐陽振華國際業務部北區14號")));
}

// A click on a salesperson's code or name, beside the figures, picks that salesperson for the
// chart as a click on the figures does.
TEST_F(TrendWindowTest, AClickOnACodeOrNameChartsThatSalesperson) {
    gui::TrendWindow& trend = trendOfMany(700);
    auto* table = static_cast<gui::FrozenColumnsTable*>(trend.tableView());
    const struct {
        int row;
        int column;
        const char* line;
    } cases[] = {{1, 0, "S02 林志玲"}, {0, 1, "S01 王小明"}, {4, 1, "S05 歐陽振華國際業務部北區5號"}, {2, 5, "S03 歐陽振華國際業務部北區3號"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QTableView* view = c.column < 2 ? table->frozenView() : table;
        const QModelIndex index = view->model()->index(c.row, c.column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().row(), c.row);
        EXPECT_EQ(trend.lineNames(), (QStringList{QString::fromUtf8(c.line), QStringLiteral("全體合計")}));
    }
}

// However the table scrolls sideways, the first column beside the frozen code and name shows whole:
// none lies half under them.
TEST_F(TrendWindowTest, NoColumnLiesHalfUnderTheFrozenOnes) {
    gui::TrendWindow& trend = trendOfMany(600);
    auto* table = static_cast<gui::FrozenColumnsTable*>(trend.tableView());
    QScrollBar* bar = table->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int frozen = table->columnWidth(0) + table->columnWidth(1);
    EXPECT_EQ(table->frozenView()->width(), frozen);
    const auto scroll = [&](QAbstractSlider::SliderAction action) { return [bar, action] { bar->triggerAction(action); }; };
    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {
        {"a step right", scroll(QAbstractSlider::SliderSingleStepAdd)},
        {"another step right", scroll(QAbstractSlider::SliderSingleStepAdd)},
        {"a page right", scroll(QAbstractSlider::SliderPageStepAdd)},
        {"a step left", scroll(QAbstractSlider::SliderSingleStepSub)},
        {"to the end", scroll(QAbstractSlider::SliderToMaximum)},
        {"dragged to a pixel", [bar] { bar->setValue(bar->maximum() / 2 + 7); }},
        {"the cursor left onto a scrolled cell",
         [table] { table->setCurrentIndex(table->model()->index(0, 4)); }},
        {"the cursor right to the last cell",
         [table] { table->setCurrentIndex(table->model()->index(0, table->model()->columnCount() - 1)); }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        m.move();
        QCoreApplication::processEvents();
        int firstBeside = -1;
        for (int c = 2; c < table->model()->columnCount(); ++c) {
            const int x = table->columnViewportPosition(c);
            if (x + table->columnWidth(c) <= frozen) continue;
            firstBeside = c;
            EXPECT_EQ(x, frozen) << "column " << c << " at " << bar->value();
            break;
        }
        EXPECT_NE(firstBeside, -1);
        if (table->currentIndex().isValid()) {
            const QRect cell = table->visualRect(table->currentIndex());
            EXPECT_GE(cell.left(), frozen);
            EXPECT_LE(cell.right(), table->viewport()->width());
        }
    }
    shoot(trend, QStringLiteral("trend-scrolled"));
}

// The lengths offered, 13 weeks at first, each read as chosen; while a trend is being read its
// files cannot be written, since what the window shows is about to change.
TEST_F(TrendWindowTest, TheRangesOfferedAndTheActionsThatWaitForTheirTrend) {
    gui::TrendWindow trend(form->database(), form->summaryModel().summary()->title, dialogs);
    trend.resize(1100, 820);
    trend.show();
    auto* exportCsv = trend.findChild<QPushButton*>(QStringLiteral("exportCsv"));
    auto* exportExcel = trend.findChild<QPushButton*>(QStringLiteral("exportExcel"));
    const auto enabled = [&] { return exportCsv->isEnabled() && exportExcel->isEnabled(); };
    const auto disabled = [&] { return !exportCsv->isEnabled() && !exportExcel->isEnabled(); };
    EXPECT_TRUE(disabled());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(enabled());
    QStringList offered;
    for (int i = 0; i < trend.rangeBox()->count(); ++i) offered << trend.rangeBox()->itemText(i);
    EXPECT_EQ(offered, (QStringList{"4 週", "8 週", "13 週", "26 週", "52 週", "3 個月", "6 個月", "12 個月", "24 個月"}));
    EXPECT_EQ(trend.rangeBox()->currentText(), QStringLiteral("13 週"));
    const struct {
        const char* range;
        calendar::PeriodKind kind;
        size_t periods;
    } ranges[] = {{"4 週", calendar::PeriodKind::Week, 4},    {"52 週", calendar::PeriodKind::Week, 52},
                  {"3 個月", calendar::PeriodKind::Month, 3}, {"24 個月", calendar::PeriodKind::Month, 24},
                  {"8 週", calendar::PeriodKind::Week, 8}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.range);
        trend.rangeBox()->setCurrentText(QString::fromUtf8(r.range));
        EXPECT_TRUE(trend.waiting());
        EXPECT_TRUE(disabled());
        ASSERT_TRUE(settle());
        EXPECT_TRUE(enabled());
        ASSERT_TRUE(trend.trend().has_value());
        EXPECT_EQ(trend.trend()->request.kind, r.kind);
        EXPECT_EQ(trend.trend()->periods.size(), r.periods);
        shoot(trend, QStringLiteral("trend-%1").arg(r.periods));
    }
    EXPECT_EQ(dialogs.shown, QStringList());
}

// The period counted to date ends each line in a hollow point, which says to which day it counts;
// a whole period's last point is filled.
TEST_F(TrendWindowTest, ThePeriodToDateEndsInAHollowPoint) {
    sql(QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                       "VALUES ('3221', 'J1', '20050610', 'S01', '1', 'Y', '80', 0, '1'), "
                       "('3221', 'J2', '20050503', 'S01', '1', 'Y', '40', 0, '1')"));
    const struct {
        int week;
        int month;
        const char* range;
        bool toDate;
    } cases[] = {{25, 6, "12 個月", true}, {2, 1, "12 個月", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        controls->weekBox->setText(QString::number(c.week));
        controls->monthBox->setText(QString::number(c.month));
        press(controls->reportButton);
        gui::TrendWindow trend(form->database(), form->summaryModel().summary()->title, dialogs);
        trend.resize(1100, 820);
        trend.show();
        trend.rangeBox()->setCurrentText(QString::fromUtf8(c.range));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(trend.trend().has_value());
        EXPECT_EQ(trend.trend()->toDate.has_value(), c.toDate);
        if (c.toDate) shoot(trend, QStringLiteral("trend-to-date"));
        QLineSeries* total = lines(trend).back();
        const int last = total->count() - 1;
        ASSERT_GT(last, 0);
        // The total is drawn over the others: its points are its own colour, the last one white
        // inside when it is counted to date.
        EXPECT_EQ(shownAt(trend, total, last - 1), QColor(Qt::black));
        EXPECT_EQ(shownAt(trend, total, last), c.toDate ? QColor(Qt::white) : QColor(Qt::black));
        emit total->hovered(total->at(last), true);
        EXPECT_EQ(QToolTip::text().contains(QStringLiteral("本期只計到 2005/6/15")), c.toDate)
            << QToolTip::text().toStdString();
        EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("全體合計　2005年%1月").arg(c.month)))
            << QToolTip::text().toStdString();
        emit total->hovered(total->at(last), false);
    }
    EXPECT_EQ(dialogs.shown, QStringList());
}

// Month targets of the quantity as an import stamps them, S01's in October and December 2004 and
// January 2005 (none in November) and S02's in January 2005: in the months view the one salesperson
// chosen has a dashed target line beside their figures, and the team's sum of them lies on the
// right axis beside the team's total; weeks and the second amount have none.
TEST_F(TrendWindowTest, MonthTargetsAreDrawnBesideTheFiguresWithAGapWhereNoneIsGiven) {
    const QString stamp = QStringLiteral("20050101080000000");
    const struct {
        const char* code;
        int year;
        int month;
        const char* target;
    } targets[] = {{"S01", 2004, 10, "6"}, {"S01", 2004, 12, "8"}, {"S01", 2005, 1, "10"}, {"S02", 2005, 1, "4.5"}};
    for (const auto& t : targets) {
        sql(QStringLiteral("INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006) "
                           "VALUES ('C01', '3', 'M101', ?, ?, ?, ?, ?)"),
            {QString::number(t.year), t.month, QString::fromLatin1(t.target), QString::fromLatin1(t.code), stamp});
    }
    for (const auto& [code, year] : {std::pair{"S01", 2004}, std::pair{"S01", 2005}, std::pair{"S02", 2005}}) {
        sql(QStringLiteral("INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006) "
                           "VALUES ('C01', '3', 'Y101', ?, ?, '120', ?, ?)"),
            {QString::number(year), year - 1911, QString::fromLatin1(code), stamp});
    }
    gui::TrendWindow trend(form->database(), form->summaryModel().summary()->title, dialogs);
    trend.resize(1100, 820);
    trend.show();
    trend.measureBox()->setCurrentIndex(0);  // quantity
    trend.rangeBox()->setCurrentText(QStringLiteral("12 個月"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(trend.trend().has_value());
    ASSERT_EQ(trend.trend()->periods.size(), 12u);  // February 2004 to January 2005

    // Each target line's points as "period index=value" and the side of its axis.
    const auto pointsOf = [&](const QString& name) {
        QStringList points;
        for (QLineSeries* series : lines(trend)) {
            if (series->name() != name) continue;
            const auto axes = series->attachedAxes();
            const auto value = std::find_if(axes.begin(), axes.end(),
                                            [](QAbstractAxis* a) { return a->orientation() == Qt::Vertical; });
            points << ((*value)->alignment() == Qt::AlignRight ? QStringLiteral("right:") : QStringLiteral("left:"));
            for (const QPointF& p : series->points()) points << QStringLiteral("%1=%2").arg(p.x()).arg(p.y());
        }
        return points.join(u' ');
    };
    const QString own = QStringLiteral("目標（S01 王小明）");
    const QString team = QStringLiteral("團隊目標");
    // Without a choice in the table the team's target alone.
    EXPECT_EQ(pointsOf(own), QString());
    EXPECT_EQ(pointsOf(team), QStringLiteral("right: 8=6 right: 10=8 11=14.5"));

    trend.tableView()->selectRow(0);
    EXPECT_EQ(trend.lineNames(), (QStringList{QStringLiteral("S01 王小明"), own, team, QStringLiteral("全體合計")}));
    EXPECT_EQ(pointsOf(own), QStringLiteral("left: 8=6 left: 10=8 11=10"));
    EXPECT_EQ(pointsOf(team), QStringLiteral("right: 8=6 right: 10=8 11=14.5"));
    // A line in pieces is named once in the legend.
    QCoreApplication::processEvents();
    const QStringList legend = legendTexts(trend);
    EXPECT_EQ(legend.count(own), 1) << legend.join(u'|').toStdString();
    EXPECT_EQ(legend.count(team), 1) << legend.join(u'|').toStdString();
    shoot(trend, QStringLiteral("trend-targets"));
    const std::vector<QLineSeries*> drawn = lines(trend);
    QLineSeries* ownTarget =
        *std::find_if(drawn.begin(), drawn.end(), [&](QLineSeries* series) { return series->name() == own; });
    emit ownTarget->hovered(ownTarget->at(0), true);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("目標（S01 王小明）　2004年10月：6"));
    emit ownTarget->hovered(ownTarget->at(0), false);

    // Two salespeople chosen: their own targets are not drawn.
    trend.tableView()->selectionModel()->select(
        trend.tableView()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(trend.lineNames(),
              (QStringList{QStringLiteral("S01 王小明"), QStringLiteral("S02 林志玲"), team, QStringLiteral("全體合計")}));

    // The amount, whose targets were not given, the second amount and weeks: no target line.
    for (const auto& [measure, range] : {std::pair{1, "12 個月"}, std::pair{2, "12 個月"}, std::pair{0, "13 週"}}) {
        SCOPED_TRACE(range);
        trend.measureBox()->setCurrentIndex(measure);
        trend.rangeBox()->setCurrentText(QString::fromUtf8(range));
        ASSERT_TRUE(settle());
        trend.tableView()->selectRow(0);
        EXPECT_FALSE(trend.lineNames().isEmpty());
        EXPECT_EQ(trend.lineNames().filter(QStringLiteral("目標")), QStringList()) << measure;
    }
    EXPECT_EQ(dialogs.shown, QStringList());
}

// One language per screen: with an English locale the added windows speak English, and the
// specified window keeps its texts; a locale without a translation (Chinese, German) installs none.
TEST_F(TrendWindowTest, AnEnglishLocaleTranslatesTheAddedWindowsOnly) {
    EXPECT_EQ(translations::install(*QCoreApplication::instance(), QLocale(QLocale::Chinese, QLocale::Taiwan)),
              nullptr);
    EXPECT_EQ(translations::install(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany)),
              nullptr);
    QTranslator* english =
        translations::install(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(english, nullptr);
    gui::TrendWindow trend(form->database(), form->summaryModel().summary()->title, dialogs);
    ASSERT_TRUE(settle());
    const QString title = trend.windowTitle();
    const QStringList headers = report::trendHeaders(*trend.trend());
    const QString measure = trend.measureBox()->currentText();
    const QString tab = controls->summaryPages->tabText(0);
    QCoreApplication::removeTranslator(english);
    delete english;
    EXPECT_TRUE(title.startsWith(QStringLiteral("Trend – "))) << title.toStdString();
    EXPECT_EQ(measure, QStringLiteral("Amount"));
    EXPECT_EQ(headers.value(0), QStringLiteral("Salesperson"));
    EXPECT_EQ(headers.value(trend.trend()->yearAgoColumn() - 1), QStringLiteral("Week 2 of 2005"));
    EXPECT_EQ(headers.last(), QStringLiteral("Change %"));
    EXPECT_EQ(tab, QStringLiteral("訂單(新模具)"));
    // Without it, the window's own language again.
    EXPECT_EQ(report::trendHeaders(*trend.trend()).value(0), QStringLiteral("業務代號"));
}

}  // namespace
