// The attainment window: its table, sorting by attainment, the chart's bars and the PNG export.

#include "base/FailureLog.h"
#include "gui/AttainmentWindow.h"
#include "support/GTestPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/SummaryOf.h"

#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QChart>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QValueAxis>

namespace {

using gui::AttainmentWindow;

// On 2 July 2023, day 183 of 365, half a target of 1000 is about 501.4.
const QDate kToday(2023, 7, 2);

report::Summary sampleTable() {
    return summaryOf(calendar::Period::fromBoxes(QStringLiteral("2023"), 27, 7),
                     {
                         {"A01", "王小明", "", "", "", "", "400", "", "1000"},   // 40.0 %, behind
                         {"A02", "陳大文", "", "", "", "", "1200", "", "1000"},  // 120.0 %, on pace
                         {"A03", "林美麗", "", "", "", "", "300", "", ""},       // no target
                         {"A04", "張三", "", "", "", "", "600", "", "1000"},     // 60.0 %, on pace
                         {"A05", "李四", "", "", "", "", "", "", "0"},           // zero target: no target
                         {"A06", "趙六", "", "", "", "", "100", "", "2000"},     // 5.0 %, behind
                     });
}

}  // namespace

TEST(AttainmentWindow, ListsEverySalespersonAndSortsByAttainment) {
    RecordingDialogs dialogs;
    AttainmentWindow window(sampleTable(), kToday, dialogs);
    window.show();
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.tableView()->model()->rowCount(), 6);
    // At first in the summary's order.
    EXPECT_EQ(window.columnTexts(AttainmentWindow::Code),
              (QStringList{"A01", "A02", "A03", "A04", "A05", "A06"}));
    EXPECT_EQ(
        window.columnTexts(AttainmentWindow::Percent),
        (QStringList{"40.0 %", "120.0 %", "無目標", "60.0 %", "無目標", "5.0 %"}));
    EXPECT_EQ(window.columnTexts(AttainmentWindow::Status),
              (QStringList{"落後", "達標進度", "無目標", "達標進度", "無目標", "落後"}));
    EXPECT_EQ(window.columnTexts(AttainmentWindow::Target),
              (QStringList{"1,000", "1,000", "", "1,000", "0", "2,000"}));

    struct Case {
        const char* label;
        Qt::SortOrder order;
        QStringList codes;  // rows without a target last, in their summary order
    } cases[] = {
        {"descending", Qt::DescendingOrder, {"A02", "A04", "A01", "A06", "A03", "A05"}},
        {"ascending", Qt::AscendingOrder, {"A06", "A01", "A04", "A02", "A03", "A05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window.sortByAttainment(c.order);
        EXPECT_EQ(window.columnTexts(AttainmentWindow::Code), c.codes);
    }
    // A click on the header sorts the same way.
    window.tableView()->sortByColumn(AttainmentWindow::YearQuantity, Qt::DescendingOrder);
    EXPECT_EQ(window.columnTexts(AttainmentWindow::Code).first(), QStringLiteral("A02"));
    EXPECT_EQ(window.columnTexts(AttainmentWindow::Code).last(), QStringLiteral("A05"));  // empty: 0
}

TEST(AttainmentWindow, ChartHasBarsOnlyForTargetsColouredByPace) {
    RecordingDialogs dialogs;
    AttainmentWindow window(sampleTable(), kToday, dialogs);
    const QStringList categories = window.chartCategories();
    ASSERT_EQ(categories.size(), 4);
    struct Bar {
        const char* code;
        double target;
        double actual;
        bool behind;
    } bars[] = {{"A01", 1000, 400, true},
                {"A02", 1000, 1200, false},
                {"A04", 1000, 600, false},
                {"A06", 2000, 100, true}};
    ASSERT_EQ(window.targetBars()->count(), 4);
    ASSERT_EQ(window.actualBars()->count(), 4);
    ASSERT_EQ(window.paceBars()->count(), 4);
    const report::YearProgress& year = window.attainment().progress;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(bars[i].code);
        EXPECT_TRUE(categories[i].startsWith(QString::fromUtf8(bars[i].code)));
        EXPECT_EQ(AttainmentWindow::barValue(window.targetBars(), i), bars[i].target);
        EXPECT_EQ(AttainmentWindow::barValue(window.actualBars(), i), bars[i].actual);
        // The pace mark: the target's share of the elapsed days.
        EXPECT_DOUBLE_EQ(AttainmentWindow::barValue(window.paceBars(), i),
                         bars[i].target * year.elapsedDays / year.daysInYear);
        EXPECT_EQ(window.actualBars()->isBarSelected(window.actualBars()->count() - 1 - i), bars[i].behind);
    }
    EXPECT_EQ(window.actualBars()->color(), AttainmentWindow::onPaceColor());
    EXPECT_EQ(window.actualBars()->selectedColor(), AttainmentWindow::behindColor());
    EXPECT_NE(AttainmentWindow::onPaceColor(), AttainmentWindow::behindColor());
}

// The chart follows the table: after a sort its bars stand in the table's order, each with its
// own figures and colour; the team's total stands under the table.
TEST(AttainmentWindow, TheChartFollowsTheTablesSortAndTheTeamTotalIsShown) {
    RecordingDialogs dialogs;
    report::Summary table = sampleTable();
    table.yearFiguresStamp = QStringLiteral("20230630120000000");
    AttainmentWindow window(table, kToday, dialogs);
    window.sortByAttainment(Qt::DescendingOrder);
    struct Bar {
        const char* code;
        double actual;
        bool behind;
    } bars[] = {{"A02", 1200, false}, {"A04", 600, false}, {"A01", 400, true}, {"A06", 100, true}};
    const QStringList categories = window.chartCategories();
    ASSERT_EQ(categories.size(), 4);
    ASSERT_EQ(window.actualBars()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(bars[i].code);
        EXPECT_TRUE(categories[i].startsWith(QString::fromUtf8(bars[i].code)));
        EXPECT_FALSE(categories[i].contains(u'\n'));  // one readable line beside the bar
        EXPECT_EQ(AttainmentWindow::barValue(window.actualBars(), i), bars[i].actual);
        EXPECT_EQ(window.actualBars()->isBarSelected(3 - i), bars[i].behind);
    }
    // The chart's axis lies bottom up: its last category is the table's first row, at the top.
    auto* axis = qobject_cast<QBarCategoryAxis*>(window.chartView()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->categories().last(), categories.first());
    // 2300 of 5000 by 30 June, day 181: 46.0 %, behind the 2479.5 due.
    const QString total = window.teamTotalLine()->text();
    EXPECT_TRUE(total.contains(QStringLiteral("5,000"))) << total.toStdString();
    EXPECT_TRUE(total.contains(QStringLiteral("2,300"))) << total.toStdString();
    EXPECT_TRUE(total.contains(QStringLiteral("46.0 %"))) << total.toStdString();
    EXPECT_TRUE(total.contains(report::paceText(report::Pace::Behind))) << total.toStdString();
    // The picture says what it shows: company, year, the figures' date and the team's total.
    const QString title = window.chartView()->chart()->title();
    EXPECT_TRUE(title.contains(total)) << title.toStdString();
    for (const char* part : {"C01", "2023", "2023-06-30"})
        EXPECT_TRUE(title.contains(QLatin1String(part))) << title.toStdString();
}

TEST(AttainmentWindow, SavesTheChartAsPng) {
    RecordingDialogs dialogs;
    AttainmentWindow window(sampleTable(), kToday, dialogs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir dir;

    const QString direct = dir.filePath(QStringLiteral("direct.png"));
    window.savePng(direct);
    const QImage image(direct);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.chartView()->size() * window.chartView()->devicePixelRatio());
    // Drawn, not blank: the on-pace and the behind colour are both in it.
    bool onPace = false, behind = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            onPace = onPace || c == AttainmentWindow::onPaceColor();
            behind = behind || c == AttainmentWindow::behindColor();
        }
    }
    EXPECT_TRUE(onPace);
    EXPECT_TRUE(behind);

    // The button asks for the path through the dialogs; ".png" is added when the user gives no
    // suffix.
    const QString saveQuestion = QStringLiteral("save|儲存圖表|PNG (*.png)");
    dialogs.savePath = dir.filePath(QStringLiteral("chosen"));
    window.saveButton()->click();
    EXPECT_TRUE(dialogs.suggestedPath.endsWith(QStringLiteral(".png")));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("chosen.png"))).size(), 0);
    EXPECT_EQ(dialogs.shown, QStringList{saveQuestion});

    // Cancelled: nothing written, nothing shown but the question.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    dialogs.shown.clear();
    dialogs.savePath.clear();
    window.saveButton()->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(dialogs.shown, QStringList{saveQuestion});

    // An unwritable place: the failure is shown, naming the file, and written to the failure log.
    const QString unwritable = dir.filePath(QStringLiteral("missing/chart.png"));
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("failures.log"));
    platform::FailureLog::setPath(log);
    dialogs.shown.clear();
    dialogs.savePath = unwritable;
    window.saveButton()->click();
    platform::FailureLog::setPath(QString());
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0], saveQuestion);
    EXPECT_TRUE(dialogs.shown[1].startsWith(QStringLiteral("failure||")));
    EXPECT_TRUE(dialogs.shown[1].contains(QDir::toNativeSeparators(unwritable)));
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("saving the attainment chart"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QDir::toNativeSeparators(unwritable))) << logged.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// The heading says which pace the window measures against and how it is made to the pace date;
// each row gives its target to date, its shortfall and its pace, and the pace mark is drawn there.
TEST(AttainmentWindow, TheHeadingAndTheRowsSayWhichPace) {
    targets::YearTargets read;
    read.year = 2023;
    for (auto& month : read.salespeople[QStringLiteral("A01")].quantity.months) month = platform::Decimal::fromInt(100);
    report::MonthShares spring;
    for (size_t m = 0; m < 12; ++m) spring[m] = platform::Decimal::fromInt(m < 2 ? 6 : m < 4 ? 8 : 9);
    struct Case {
        const char* label;
        const targets::YearTargets* months;
        std::optional<report::MonthShares> profile;
        const char* heading;  // its lines after the pace date's
        const char* basis;    // A01's: 400 of 1,000
        const char* due;
        const char* shortfall;
    } cases[] = {
        {"even", nullptr, std::nullopt, "進度依平均分配\n平均分配：進度目標 = 年目標值 × 183 / 365 天", "平均分配", "501", "101"},
        // 6 + 6 + 8 + 8 + 9 + 9 + 9 x 2 / 31 = 46.58 per cent by 2 July.
        {"profile", nullptr, spring,
         "進度依季節比例\n季節比例：進度目標 = 年目標值 × 46.5 %（各月比例計至 7 月 2 / 31 天，捨去至 0.1 %）", "季節比例", "466", "66"},
        // 600 for January to June and 100 x 2 / 31 of July.
        {"month targets", &read, spring,
         "進度依月目標、季節比例\n月目標：進度目標 = 1–6 月目標 + 7 月目標 × 2 / 31 天\n季節比例：", "月目標", "606", "206"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingDialogs dialogs;
        AttainmentWindow window(sampleTable(), kToday, dialogs, c.months, c.profile);
        const QString heading = window.heading()->text();
        EXPECT_TRUE(heading.contains(QStringLiteral("計至 2023-07-02（今日：年度數字沒有日期）；") + QString::fromUtf8(c.heading)))
            << heading.toStdString();
        EXPECT_EQ(window.columnTexts(AttainmentWindow::Basis).first(), QString::fromUtf8(c.basis));
        EXPECT_EQ(window.columnTexts(AttainmentWindow::Due).first(), QString::fromUtf8(c.due));
        EXPECT_EQ(window.columnTexts(AttainmentWindow::Shortfall).first(), QString::fromUtf8(c.shortfall));
        EXPECT_EQ(window.columnTexts(AttainmentWindow::Basis)[2], QString());  // A03 has no target
        EXPECT_NEAR(AttainmentWindow::barValue(window.paceBars(), 0), QByteArray(c.due).toDouble(), 0.5);
    }
}

TEST(AttainmentWindow, NoTargetsAtAllGiveAnEmptyChart) {
    report::Summary table = sampleTable();
    for (report::SummaryRow& row : table.rows) row.figures[report::annualTargetColumn().index] = {};
    RecordingDialogs dialogs;
    AttainmentWindow window(table, kToday, dialogs);
    EXPECT_EQ(window.tableView()->model()->rowCount(), 6);
    EXPECT_TRUE(window.chartCategories().isEmpty());
    EXPECT_EQ(window.actualBars()->count(), 0);
    // No scale to read and the lack said once.
    const QList<QAbstractAxis*> values = window.chartView()->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(values.size(), 1);
    EXPECT_FALSE(values.first()->isVisible());
    const QString title = window.chartView()->chart()->title();
    EXPECT_EQ(title.count(QStringLiteral("無目標")), 1) << title.toStdString();
    QTemporaryDir dir;
    window.savePng(dir.filePath(QStringLiteral("empty.png")));
    EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("empty.png"))).isNull());
}

// The window and its button within the screen, and a scale whose labels all differ however small
// the targets.
TEST(AttainmentWindow, FitsTheScreenWithAScaleThatReads) {
    RecordingDialogs dialogs;
    report::Summary small = summaryOf(calendar::Period::fromBoxes(QStringLiteral("2023"), 27, 7),
                                      {{"A01", "王小明", "", "", "", "", "1", "", "2"}});
    for (const report::Summary& table : {sampleTable(), small}) {
        AttainmentWindow window(table, kToday, dialogs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect room = window.screen()->availableGeometry();
        EXPECT_LE(window.frameGeometry().height(), room.height());
        EXPECT_LE(window.frameGeometry().width(), room.width());
        const QRect button(window.saveButton()->mapTo(&window, QPoint(0, 0)), window.saveButton()->size());
        EXPECT_TRUE(window.rect().contains(button));
        const QList<QAbstractAxis*> values = window.chartView()->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(values.size(), 1);
        const auto* axis = static_cast<QValueAxis*>(values.first());
        QStringList labels;
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        for (int i = 0; i < axis->tickCount(); ++i)
            labels << QString::asprintf(axis->labelFormat().toLatin1().constData(), axis->min() + i * step);
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << labels.join(u' ').toStdString();
    }
}
