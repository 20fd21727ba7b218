/*
 * Installs the demo into a temporary folder, starts the main window on it and checks what a user
 * would find there. The fixture joins GoogleTest with WindowOnDatabases, whose controls and
 * recorded dialog lines the tests read once installAndStart has returned. One test compares the
 * start-up state for several dates, the other runs the jobs and the summary for a single date. A
 * failure during either shows up as an unexpected dialog line.
 */
#include "demo/Install.h"
#include "erp/Weeks.h"
#include "settings/DeploymentSettings.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// The week of a date with weeks beginning on Sunday, week 1 holding 1 January.
int sundayWeek(const QDate& date) {
    // Counting starts at 2 January because 1 January already opens week 1, even when it is a
    // Sunday. For 4 January 2026, a Sunday, the loop adds one and gives 2; for 18 March 2026 it
    // meets 11 Sundays and gives 12.
    int week = 1;
    for (QDate d(date.year(), 1, 2); d <= date; d = d.addDays(1)) week += d.dayOfWeek() == Qt::Sunday ? 1 : 0;
    return week;
}

// The demo installed for a program folder in a temporary folder, and the window started on it
// with the settings read from its settings file as the program does at start-up.
class DemoStartup : public ::testing::Test, protected WindowOnDatabases {
  protected:
    gui::MainWindow& installAndStart(const QDate& today) {
        const QString bin = QDir(root.path()).filePath(QStringLiteral("bin"));
        if (!QDir().mkpath(bin)) throw std::runtime_error("cannot make the program folder");
        options.folder = demo::defaultDemoFolder(bin);
        options.today = today;
        // The settings file is read from the program folder in the next statement, so the demo has
        // to be installed first.
        demo::installDemo(bin, options);
        return start(today, settings::readDeploymentSettings(
                                QDir(bin).filePath(QLatin1String(settings::kDeploymentFileName))));
    }

    QTemporaryDir root;
    demo::GeneratorOptions options;
};

TEST_F(DemoStartup, ReachesTheJobListAndTodaysPeriod) {
    const QDate dates[] = {QDate(2026, 3, 18), QDate(2025, 12, 31), QDate(2022, 1, 8), QDate(2026, 1, 4)};
    for (const QDate& date : dates) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        // One fixture serves all four dates, so the lines recorded in an earlier pass must go
        // before the next start.
        dialogs.shown.clear();
        gui::MainWindow& form = installAndStart(date);

        EXPECT_EQ(dialogs.shown, QStringList());
        EXPECT_EQ(form.companyCode(), options.companyCatalog);
        QStringList items;
        for (int i = 0; i < controls->jobList->count(); ++i) items << controls->jobList->itemText(i);
        EXPECT_EQ(items,
                  (QStringList{QStringLiteral("W101_週出貨數量統計"), QStringLiteral("W102_週出貨金額統計"),
                               QStringLiteral("W103_週訂單金額統計"), QStringLiteral("M101_月出貨數量統計"),
                               QStringLiteral("M102_月出貨金額統計"), QStringLiteral("M103_月訂單金額統計"),
                               QStringLiteral("Y101_年出貨數量統計"), QStringLiteral("Y102_年出貨金額統計"),
                               QStringLiteral("Y103_年訂單金額統計")}));
        EXPECT_EQ(controls->jobList->currentIndex(), 0);

        EXPECT_EQ(form.today().week, sundayWeek(date));
        EXPECT_EQ(controls->yearBox->text(), QString::number(date.year()));
        EXPECT_EQ(controls->monthBox->value(), date.month());
        // The week box is expected to stand on the week before today's: 11 for 18 March 2026 and
        // 52 for 31 December 2025. None of the four dates lies in week 1, so the value stays at 1
        // or above.
        EXPECT_EQ(controls->weekBox->value(), sundayWeek(date) - 1);
        const QDate lastWeekStart = erp::weekStart(static_cast<quint16>(date.year()), sundayWeek(date) - 1);
        EXPECT_EQ(controls->weekFirstDay->text(), calendar::labelText(lastWeekStart));
    }
}

TEST_F(DemoStartup, JobsAndTheSummaryRunOnTheDemoData) {
    const QDate today(2026, 3, 18);
    installAndStart(today);
    ASSERT_EQ(dialogs.shown, QStringList());

    press(controls->runAllButton);
    QStringList expected;
    for (const char* code : {"W101", "W102", "W103", "M101", "M102", "M103", "Y101", "Y102", "Y103"})
        expected << QStringLiteral("message||") + QLatin1String(code);
    EXPECT_EQ(dialogs.shown, expected);  // every job ran without a failure box

    dialogs.shown.clear();
    press(controls->reportButton);
    EXPECT_EQ(dialogs.shown, QStringList());
    // Row 0 comes on top of one row per salesperson. The loop reads cells by these row numbers, so
    // a wrong count stops the test here.
    ASSERT_EQ(controls->summaryGrid->cells().gridRowCount(), options.salespeople + 1);
    for (int row = 1; row <= options.salespeople; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(controls->summaryGrid->cells().cell(0, row).startsWith(u'S'));
        EXPECT_FALSE(controls->summaryGrid->cells().cell(1, row).isEmpty());  // the name from CMSMV
        // A week or a month may pass without a salesperson's orders; a year has them, and a target.
        for (int column = 2; column <= 8; ++column) {
            const QString cell = controls->summaryGrid->cells().cell(column, row);
            bool number = false;
            cell.toDouble(&number);
            // Columns 2 to 5 may be empty, but columns 6 to 8 must hold a number; text that is no
            // number fails in both ranges.
            EXPECT_TRUE(number || (column < 6 && cell.isEmpty()))
                << "column " << column << ": " << cell.toStdString();
        }
    }
}

}  // namespace
