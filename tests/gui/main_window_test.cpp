#include "data/ConnectionStrings.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// A window on embedded databases in an empty folder: every database use fails.
class MainWindowTest : public ::testing::Test, protected WindowOnDatabases {
  protected:
    MainWindow& start() {
        settings::DeploymentSettings s = deployment();
        s.serverAddress = empty.path();
        s.alternateServer = empty.path();
        return WindowOnDatabases::start(QDate(2026, 3, 18), s);
    }

    QTemporaryDir empty;
};

}  // namespace

TEST_F(MainWindowTest, ControlsHoldTheirStoredSettings) {
    MainWindow& form = start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form.size(), QSize(687, 530));
    struct Label {
        QLabel* label;
        const char* caption;
        QPoint place;
    } labels[] = {
        {form.yearLabel, "年：", {16, 14}},          {form.monthLabel, "月：", {104, 13}},
        {form.weekLabel, "週：", {200, 10}},         {form.weekRangeLabel, "~", {360, 11}},
        {form.jobListLabel, "Batch_資料", {17, 41}},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.caption));
        EXPECT_EQ(l.label->pos(), l.place) << l.caption;
        EXPECT_EQ(l.label->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(l.label->font().pixelSize(), 16);
        EXPECT_EQ(l.label->parentWidget(), form.topPanel);
    }
    struct Placed {
        QWidget* control;
        QRect geometry;
    } placed[] = {
        {form.monthSpin, {137, 7, 51, 29}}, {form.weekSpin, {233, 8, 51, 29}},
        {form.yearEdit, {49, 7, 51, 27}},   {form.reportButton, {496, 8, 75, 25}},
        {form.jobList, {97, 39, 196, 27}},  {form.runAllButton, {295, 39, 41, 25}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->metaObject()->className();
        EXPECT_EQ(p.control->parentWidget(), form.topPanel);
    }
    for (platform::TSpinEdit* box : {form.monthSpin, form.weekSpin}) {
        EXPECT_EQ(box->MinValue(), 1);
        EXPECT_EQ(box->MaxValue(), 53);
        EXPECT_EQ(box->text(), QStringLiteral("1"));
    }
    for (platform::TBitBtn* button : {form.runAllButton, form.reportButton}) {
        EXPECT_EQ(button->text(), QStringLiteral("OK"));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->accessibleDescription().isEmpty());
    }
    EXPECT_NE(form.runAllButton->accessibleDescription(), form.reportButton->accessibleDescription());
    EXPECT_EQ(form.yearEdit->accessibleName(), QStringLiteral("年"));
    EXPECT_EQ(form.monthSpin->accessibleName(), QStringLiteral("月"));
    EXPECT_EQ(form.weekSpin->accessibleName(), QStringLiteral("週"));
    EXPECT_EQ(form.jobList->accessibleName(), QStringLiteral("Batch_資料"));
    EXPECT_FALSE(form.jobList->isEditable());
    EXPECT_EQ(form.pages->count(), 1);
    EXPECT_EQ(form.pages->tabText(0), QStringLiteral("訂單(新模具)"));
    EXPECT_EQ(form.summaryGrid->cells().gridColumnCount(), 9);
    EXPECT_EQ(form.summaryGrid->RowCount(), 2);
    EXPECT_EQ(form.summaryGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form.topPanel->height(), 72);
    EXPECT_EQ(form.weekFirstDayText->focusPolicy(), Qt::NoFocus);
    // Keyboard order: month, week, year, report button, job list, run-all button.
    QWidget* expected[] = {form.weekSpin->editor(), form.yearEdit, form.reportButton, form.jobList,
                           form.runAllButton};
    QWidget* current = form.monthSpin->editor();
    for (QWidget* next : expected) {
        current = current->nextInFocusChain();
        while (current->focusPolicy() == Qt::NoFocus || !current->isEnabled())
            current = current->nextInFocusChain();
        EXPECT_EQ(current, next);
    }
}

TEST_F(MainWindowTest, ResizingKeepsTheTopPanelHeight) {
    MainWindow& form = start();
    form.show();
    const int gridHeight = form.summaryGrid->height();
    form.resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.topPanel->geometry(), QRect(0, 0, 1000, 72));
    EXPECT_EQ(form.summaryPanel->y(), 74);
    EXPECT_EQ(form.summaryPanel->height(), 800 - 74);
    EXPECT_GT(form.summaryGrid->height(), gridHeight);
}

// The system database is missing, so the week lookup of the second start-up step fails: one
// failure box, the later steps skipped, and the window still opens.
TEST_F(MainWindowTest, AFailingStartUpStepEndsTheCreateHandler) {
    MainWindow& form = start();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||Cannot open database \"system\"")))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(form.today().year, 2026);
    EXPECT_EQ(form.today().month, 3);
    EXPECT_EQ(form.today().text, QStringLiteral("20260318"));
    EXPECT_EQ(form.today().week, 0);
    EXPECT_TRUE(form.yearEdit->Text().isEmpty());
    EXPECT_EQ(form.weekFirstDayText->Text(), QStringLiteral("StaticText1"));
    EXPECT_EQ(form.weekLastDayText->Text(), QStringLiteral("StaticText2"));
    EXPECT_EQ(form.weekSpin->MaxValue(), 53);
    EXPECT_EQ(form.monthSpin->MaxValue(), 53);
    EXPECT_EQ(form.jobList->itemCount(), 0);
    EXPECT_TRUE(dataModule->companyDb->connectionString().isEmpty());
    EXPECT_EQ(dataModule->systemDb->connectionString(), data::sqlLoginSystemString(dataModule->deployment()));
    form.show();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainWindowTest, AFailureInAClickHandlerLeavesTheWindowUsable) {
    MainWindow& form = start();
    form.show();
    dialogs.shown.clear();
    form.reportButton->click();  // the company connection was never configured
    form.reportButton->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||")));
    EXPECT_EQ(dialogs.shown[0], dialogs.shown[1]);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.maximized());
    // The window still answers its events.
    form.weekSpin->setValue(10);
    EXPECT_EQ(form.weekFirstDayText->Text(), QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat));
}
