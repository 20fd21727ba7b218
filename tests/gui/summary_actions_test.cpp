// The summary after a fill: readable columns, and export, print and attainment offered from the
// grid's context menu only while the grid holds what a fill found.
#include "gui/AttainmentWindow.h"
#include "gui/ExportPrompt.h"
#include "gui/SummaryActions.h"
#include "gui/TotalsLine.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The window on company C01, with salespeople whose names and figures are long enough to be cut
// at the grid's first column width.
class SummaryWindow : public WindowOnDatabases {
  public:
    SummaryWindow() {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        start(QDate(2005, 6, 15));
        const struct {
            const char* code;
            const char* name;
            const char* job;
            int period;
            const char* value;
        } figures[] = {
            {"S01", "歐陽建國業務代表", "Y101", 94, "1234567"},
            {"S01", "歐陽建國業務代表", "Y102", 94, "3622238123.45"},
            {"S02", "林", "W101", 3, "12"},
        };
        for (const auto& f : figures) {
            sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '1', ?, '2005', ?, ?, ?, '')"),
                {QString::fromUtf8(f.job), f.period, QString::fromUtf8(f.value), QString::fromUtf8(f.code)});
            sql(QStringLiteral(
                    "INSERT INTO CMSMV SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM CMSMV WHERE MV001 = ?)"),
                {QString::fromUtf8(f.code), QString::fromUtf8(f.name), QString::fromUtf8(f.code)});
        }
        sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '3', 'Y101', '2005', 94, 2000000, 'S01', '')"));
        form->show();
    }

    void fill(const QString& year) {
        controls->yearBox->setText(year);
        controls->weekBox->setText(QStringLiteral("3"));
        controls->monthBox->setText(QStringLiteral("2"));
        press(controls->reportButton);
    }

    QList<QAction*> offered() const {
        QList<QAction*> actions;
        for (QAction* a : controls->summaryGrid->actions()) {
            if (a->isVisible() && a->isEnabled()) actions << a;
        }
        return actions;
    }
};

// The totals stand under the grid, outside it, each under its column at its width, and scroll
// with it; only after a fill that found rows.
TEST(SummaryActions, TheTotalsLineStandsUnderItsColumns) {
    SummaryWindow w;
    gui::TotalsLine& totals = *w.form->findChild<gui::TotalsLine*>(QStringLiteral("totalsLine"));
    EXPECT_FALSE(totals.isVisible());
    w.fill(QStringLiteral("2005"));
    ASSERT_EQ(w.dialogs.shown, QStringList());
    ASSERT_TRUE(totals.isVisible());
    EXPECT_EQ(totals.totals(),
              (QStringList{"合計", "", "12", "", "", "", "1234567", "3622238123.45", "2000000"}));
    EXPECT_EQ(w.controls->summaryGrid->cells().gridRowCount(),
              3);  // the grid's rows are the salespeople's
    QCoreApplication::processEvents();
    EXPECT_EQ(totals.verticalHeader()->width(), w.controls->summaryGrid->verticalHeader()->width());
    for (int column = 0; column < report::kColumnCount - 1; ++column)
        EXPECT_EQ(totals.columnWidth(column), w.controls->summaryGrid->columnWidth(column)) << column;
    w.controls->summaryGrid->setColumnWidth(2, 150);
    EXPECT_EQ(totals.columnWidth(2), 150);

    w.dialogs.shown.clear();
    w.sql(QStringLiteral("DELETE FROM FADMXX"));
    w.fill(QStringLiteral("2005"));
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("warning|Warning|查無此資料")});
    EXPECT_FALSE(totals.isVisible());
}

TEST(SummaryActions, OfferedOnlyAfterAFillThatFoundRows) {
    SummaryWindow w;
    EXPECT_TRUE(w.offered().isEmpty());
    EXPECT_EQ(w.controls->summaryGrid->contextMenuPolicy(), Qt::ActionsContextMenu);

    w.fill(QStringLiteral("2005"));
    ASSERT_EQ(w.dialogs.shown, QStringList());
    EXPECT_EQ(w.offered().size(), 9);  // with the targets of the summary's year
    const auto& summary = w.form->summaryModel().summary();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->rows.size(), 2u);
    EXPECT_EQ(summary->title.period.yearText(), QStringLiteral("2005"));
    EXPECT_EQ(summary->title.period.wholeWeek()->first, QDate(2005, 1, 9));

    // A fill that fails, or finds nothing, leaves nothing to export.
    w.fill(QStringLiteral("20O5"));
    EXPECT_TRUE(w.offered().isEmpty());
    w.fill(QStringLiteral("2005"));
    EXPECT_EQ(w.offered().size(), 9);  // with the targets of the summary's year
    w.sql(QStringLiteral("DELETE FROM FADMXX"));
    w.dialogs.shown.clear();
    w.fill(QStringLiteral("2005"));
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("warning|Warning|查無此資料")});
    EXPECT_TRUE(w.offered().isEmpty());
    // A shortcut of an action not offered does nothing.
    w.form->summaryActions().exportCsvAction()->trigger();
    EXPECT_EQ(w.dialogs.shown.size(), 1);
}

// A period whose salespeople have no figure and no target in it gives no file, print or
// attainment, as the command line refuses it; the trend still opens.
TEST(SummaryActions, APeriodWithoutFiguresIsRefusedAsTheCommandLineRefusesIt) {
    SummaryWindow w;
    w.sql(QStringLiteral("DELETE FROM FADMXX WHERE XX001 <> 'W101'"));
    w.controls->yearBox->setText(QStringLiteral("2005"));
    w.controls->weekBox->setText(QStringLiteral("4"));  // S02's figure is of week 3
    w.controls->monthBox->setText(QStringLiteral("2"));
    press(w.controls->reportButton);
    ASSERT_EQ(w.dialogs.shown, QStringList());
    const auto& summary = w.form->summaryModel().summary();
    ASSERT_TRUE(summary.has_value());
    ASSERT_FALSE(summary->rows.empty());
    ASSERT_FALSE(report::hasFigures(*summary));
    gui::SummaryActions& actions = w.form->summaryActions();
    QTemporaryDir dir;
    w.dialogs.savePath = dir.filePath(QStringLiteral("empty.xlsx"));
    for (QAction* action : {actions.exportExcelAction(), actions.exportCsvAction(), actions.exportPdfAction(),
                            actions.attainmentAction()}) {
        SCOPED_TRACE(action->text().toStdString());
        w.dialogs.shown.clear();
        action->trigger();
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("warning|Warning|查無此資料")});
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(actions.attainmentWindow(), nullptr);
}

// The actions' shortcuts work wherever the focus is, the period boxes included, where it stays
// after a period is typed; and at the window's start size the page's tab stays whole, the actions
// then behind one menu button.
TEST(SummaryActions, ShortcutsWorkFromThePeriodBoxesAndTheTabStaysInView) {
    SummaryWindow w;
    w.fill(QStringLiteral("2005"));
    ASSERT_EQ(w.dialogs.shown, QStringList());
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    MainWindowControls& c = *w.controls;
    const struct {
        const char* box;
        QWidget* editor;
    } boxes[] = {{"year", c.yearBox}, {"month", c.monthBox->editor()}, {"week", c.weekBox->editor()}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.box);
        box.editor->setFocus();
        w.dialogs.shown.clear();
        QTest::keyClick(box.editor, Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("save|匯出 Excel|Excel (*.xlsx)")});
    }

    auto* menuButton = w.form->findChild<QToolButton*>(QStringLiteral("summaryActionMenuButton"));
    auto* row = w.form->findChild<QToolBar*>(QStringLiteral("summaryActionRow"));
    ASSERT_NE(menuButton, nullptr);
    ASSERT_NE(row, nullptr);
    const struct {
        QSize size;
        bool row;
    } sizes[] = {{QSize(687, 530), false}, {QSize(1366, 700), true}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.size.width());
        w.form->showNormal();
        w.form->resize(size.size);
        ASSERT_TRUE(w.settle());
        QTabBar* tabs = c.summaryPages->tabBar();
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(0)));
        EXPECT_GE(tabs->tabRect(0).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(0)));
        EXPECT_LE(tabs->mapTo(w.form.get(), tabs->tabRect(0).topRight()).x(),
                  (size.row ? row : static_cast<QWidget*>(menuButton))->mapTo(w.form.get(), QPoint(0, 0)).x());
        EXPECT_EQ(row->isVisible(), size.row);
        EXPECT_EQ(menuButton->isVisible(), !size.row);
    }
}

// After a fill every column fits its heading and its longest cell, within a limit, and figures
// stand right-aligned; the cell texts are those the fill wrote.
TEST(SummaryActions, ColumnsFitTheirContentsAndFiguresAlignRight) {
    SummaryWindow w;
    w.fill(QStringLiteral("2005"));
    platform::StringGrid& grid = *w.controls->summaryGrid;
    const QFontMetrics metrics(grid.font());
    for (int column = 1; column < 9; ++column) {
        SCOPED_TRACE(column);
        int widest =
            QFontMetrics(grid.horizontalHeader()->font()).horizontalAdvance(grid.cells().cell(column, 0));
        for (int row = 1; row < grid.cells().gridRowCount(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(grid.cells().cell(column, row)));
        const int width = grid.horizontalHeader()->sectionSize(column - 1);
        EXPECT_GE(width, std::min(widest, 320));
        EXPECT_LE(width, 320);
    }
    EXPECT_EQ(grid.cells().cell(7, 1), QStringLiteral("3622238123.45"));
    EXPECT_GT(grid.horizontalHeader()->sectionSize(6), 64);  // wider than before: the figure shows whole
    const QModelIndex figure = grid.model()->index(0, 6);
    EXPECT_EQ(
        grid.model()->data(figure, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
        Qt::AlignRight);
    EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 0), Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// Export asks where to save, writes there (adding the file type's ending), does nothing when the
// user cancels, and shows a failure that names the file.
TEST(SummaryActions, ExportWritesWhereTheUserSaysAndReportsFailures) {
    SummaryWindow w;
    w.fill(QStringLiteral("2005"));
    gui::SummaryActions& actions = w.form->summaryActions();
    QTemporaryDir dir;

    w.dialogs.savePath = QDir(dir.path()).filePath(QStringLiteral("summary"));
    actions.exportCsvAction()->trigger();
    QFile csv(w.dialogs.savePath + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);  // the title, the headers, two salespeople, the totals
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("公司 C01　2005 年 2 月　第 3 週"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("年目標值")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("S01,歐陽建國業務代表,")) ||
                lines[3].startsWith(QStringLiteral("S01,")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("合計,,")));

    // The saved file is named in the status line, and the next dialog opens in its folder.
    EXPECT_EQ(w.controls->statusLine->text(),
              QStringLiteral("已儲存：") +
                  QDir::toNativeSeparators(w.dialogs.savePath + QStringLiteral(".csv")));
    EXPECT_EQ(gui::exportFolder(), QFileInfo(dir.path()).absoluteFilePath());
    w.dialogs.savePath = QDir(dir.path()).filePath(QStringLiteral("summary.xlsx"));
    actions.exportExcelAction()->trigger();
    EXPECT_TRUE(QFileInfo(w.dialogs.savePath).size() > 0);
    EXPECT_TRUE(w.dialogs.suggestedPath.startsWith(QDir(dir.path()).absolutePath()))
        << w.dialogs.suggestedPath.toStdString();
    w.dialogs.savePath = QDir(dir.path()).filePath(QStringLiteral("summary.pdf"));
    actions.exportPdfAction()->trigger();
    EXPECT_TRUE(QFileInfo(w.dialogs.savePath).size() > 0);

    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    w.dialogs.savePath.clear();  // the user cancels
    actions.exportExcelAction()->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    w.dialogs.shown.clear();
    w.dialogs.savePath = QDir(dir.path()).filePath(QStringLiteral("no/such/folder/summary.xlsx"));
    actions.exportExcelAction()->trigger();
    ASSERT_EQ(w.dialogs.shown.size(), 2);  // the question, then the failure
    EXPECT_TRUE(w.dialogs.shown[1].startsWith(QStringLiteral("failure||")))
        << w.dialogs.shown[1].toStdString();
    EXPECT_TRUE(w.dialogs.shown[1].contains(QStringLiteral("summary.xlsx")))
        << w.dialogs.shown[1].toStdString();
}

// After a job stored figures the grid shows, the grid stays as it was filled but the status line
// says it is stale; an export then reads the grid's period again first and writes what is stored.
TEST(SummaryActions, AGridAJobMadeStaleIsReadAgainBeforeItIsExported) {
    SummaryWindow w;
    w.fill(QStringLiteral("2005"));
    const auto weekQuantityOfS02 = [&] {
        for (int row = 1; row < w.controls->grid().gridRowCount(); ++row)
            if (w.controls->grid().cell(0, row) == QStringLiteral("S02")) return w.controls->grid().cell(2, row);
        return QStringLiteral("<no S02>");
    };
    ASSERT_EQ(weekQuantityOfS02(), QStringLiteral("12"));
    // An order of 30 in week 3 of 2005 (9 to 15 January), then the week's quantity job.
    w.sql(QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                         "VALUES ('3221', 'N1', '20050112', 'S02', 1, 'Y', 0, 0, 30)"));
    // A job of another period leaves the grid current.
    w.controls->weekBox->setText(QStringLiteral("4"));
    runJobFromTheWindow(*w.controls, QStringLiteral("W101"));
    EXPECT_FALSE(w.form->summaryModel().stale());
    w.controls->weekBox->setText(QStringLiteral("3"));
    runJobFromTheWindow(*w.controls, QStringLiteral("W101"));
    EXPECT_TRUE(w.form->summaryModel().stale());
    EXPECT_EQ(weekQuantityOfS02(), QStringLiteral("12"));  // the batch never refills the grid
    EXPECT_TRUE(w.controls->statusLine->text().contains(QStringLiteral("表格仍是批次前的數字")))
        << w.controls->statusLine->text().toStdString();

    QTemporaryDir dir;
    w.dialogs.savePath = QDir(dir.path()).filePath(QStringLiteral("summary.csv"));
    w.form->summaryActions().exportCsvAction()->trigger();
    ASSERT_TRUE(w.settle());
    QCoreApplication::processEvents();  // the export follows the fill
    QFile csv(w.dialogs.savePath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("\r\nS02,林,30,"))) << written.toStdString();
    EXPECT_EQ(weekQuantityOfS02(), QStringLiteral("30"));
    EXPECT_FALSE(w.form->summaryModel().stale());
}

TEST(SummaryActions, TheAttainmentWindowShowsTheFilledSalespeople) {
    SummaryWindow w;
    w.fill(QStringLiteral("2005"));
    w.form->summaryActions().attainmentAction()->trigger();
    ASSERT_TRUE(w.settle());  // the year's targets are read first
    gui::AttainmentWindow* window = w.form->summaryActions().attainmentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QStringList codes = window->columnTexts(gui::AttainmentWindow::Code);
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()),
              (QSet<QString>{QStringLiteral("S01"), QStringLiteral("S02")}));
    EXPECT_EQ(window->attainment().paceSources, std::vector<report::PaceSource>{report::PaceSource::Even});

    // The settings' profile is followed; a refused one is shown and opens nothing.
    report::MonthShares even;
    even.fill(platform::Decimal::parse("8.33").value());
    even[0] = platform::Decimal::parse("8.37").value();
    w.form->summaryActions().setPaceProfile({even, {}});
    w.form->summaryActions().attainmentAction()->trigger();
    ASSERT_TRUE(w.settle());
    window = w.form->summaryActions().attainmentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->attainment().paceSources, std::vector<report::PaceSource>{report::PaceSource::Profile});
    window->close();

    // An import's month targets of S01 set S01's pace; S02, without them, keeps the profile.
    for (int month = 1; month <= 12; ++month)
        w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '3', 'M101', '2005', ?, 100000, 'S01', "
                             "'20050101080000000')"),
              {month});
    w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '3', 'Y101', '2005', 94, 1200000, 'S01', "
                         "'20050101080000000')"));
    w.form->summaryActions().attainmentAction()->trigger();
    ASSERT_TRUE(w.settle());
    window = w.form->summaryActions().attainmentWindow();
    ASSERT_NE(window, nullptr);
    const std::vector<report::Attainment>& rows = window->attainment().rows;
    const auto s01 = std::find_if(rows.begin(), rows.end(), [](const report::Attainment& a) { return a.code == u"S01"; });
    ASSERT_NE(s01, rows.end());
    EXPECT_EQ(s01->paceSource, report::PaceSource::MonthlyTargets);
    window->close();
    const QString refused = QStringLiteral("MonthlyShares adds up to 98.5, not 100");
    w.form->summaryActions().setPaceProfile({std::nullopt, refused});
    w.dialogs.shown.clear();
    w.form->summaryActions().attainmentAction()->trigger();
    EXPECT_TRUE(w.dialogs.shown.join(u'\n').contains(refused)) << w.dialogs.shown.join(u'\n').toStdString();
    EXPECT_FALSE(w.form->summaryActions().attainmentWindow() && w.form->summaryActions().attainmentWindow()->isVisible());
}

}  // namespace
