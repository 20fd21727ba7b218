/*
 * Checks the main window when no database can be opened: its stored layout and texts, its
 * resizing, and its behaviour after failures. The fixture's start points both server settings at
 * an empty temporary folder and opens the window on 18 March 2026. Start-up therefore breaks off
 * early in each test, which leaves the controls with the values they were built with. The later
 * tests use that state to show that a failure ends in a dialog line and not in a dead window.
 */
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// A window on embedded databases in an empty folder: every database use fails.
class MainWindowTest : public ::testing::Test, protected WindowOnDatabases {
  protected:
    // This hides the start of WindowOnDatabases, so the base version is called by its qualified
    // name. Both addresses must change, or the alternate server could still offer a database.
    gui::MainWindow& start() {
        settings::DeploymentSettings s = deployment();
        s.serverAddress = empty.path();
        s.alternateServer = empty.path();
        return WindowOnDatabases::start(QDate(2026, 3, 18), s);
    }

    QTemporaryDir empty;
};

}  // namespace

TEST_F(MainWindowTest, ControlsHoldTheirStoredSettings) {
    gui::MainWindow& form = start();
    MainWindowControls& c = *controls;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form.size(), QSize(687, 530));
    // The captions of the top panel, found by their texts.
    struct Label {
        const char* caption;
        QPoint place;
        QWidget* buddy;
    } labels[] = {
        {"年：", {16, 14}, c.yearBox}, {"月：", {104, 13}, c.monthBox},   {"週：", {200, 10}, c.weekBox},
        {"~", {360, 11}, nullptr},     {"Batch_資料", {17, 41}, nullptr},
    };
    for (const Label& l : labels) {
        QLabel* label = nullptr;
        for (QLabel* candidate : c.topPanel->findChildren<QLabel*>()) {
            if (candidate->text() == QString::fromUtf8(l.caption)) label = candidate;
        }
        // The checks below dereference the label, so a missing caption has to end the test here.
        ASSERT_NE(label, nullptr) << l.caption;
        EXPECT_EQ(label->pos(), l.place) << l.caption;
        EXPECT_EQ(label->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(label->font().pixelSize(), 16);
        EXPECT_EQ(label->buddy(), l.buddy) << l.caption;
    }
    struct Placed {
        QWidget* control;
        QRect geometry;
    } placed[] = {
        {c.monthBox, {137, 7, 51, 29}}, {c.weekBox, {233, 8, 51, 29}},
        {c.yearBox, {49, 7, 51, 27}},   {c.reportButton, {496, 8, 75, 25}},
        {c.jobList, {97, 39, 196, 27}}, {c.runAllButton, {295, 39, 41, 25}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->metaObject()->className();
        EXPECT_EQ(p.control->parentWidget(), c.topPanel);
    }
    // The month box shares the range 1 to 53 with the week box; this is the stored range, before
    // start-up has changed anything.
    for (platform::SpinBox* box : {c.monthBox, c.weekBox}) {
        EXPECT_EQ(box->minimum(), 1);
        EXPECT_EQ(box->maximum(), 53);
        EXPECT_EQ(box->text(), QStringLiteral("1"));
    }
    for (QPushButton* button : {c.runAllButton, c.reportButton}) {
        EXPECT_EQ(button->text(), QStringLiteral("OK"));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->isDefault());
        EXPECT_FALSE(button->accessibleDescription().isEmpty());
    }
    // Both buttons are captioned "OK", so only these descriptions tell them apart for a screen
    // reader.
    EXPECT_NE(c.runAllButton->accessibleDescription(), c.reportButton->accessibleDescription());
    EXPECT_EQ(c.yearBox->accessibleName(), QStringLiteral("年"));
    EXPECT_EQ(c.monthBox->accessibleName(), QStringLiteral("月"));
    EXPECT_EQ(c.weekBox->accessibleName(), QStringLiteral("週"));
    EXPECT_EQ(c.jobList->accessibleName(), QStringLiteral("Batch_資料"));
    EXPECT_FALSE(c.jobList->isEditable());
    EXPECT_EQ(c.summaryPages->count(), 1);
    EXPECT_EQ(c.summaryPages->tabText(0), QStringLiteral("訂單(新模具)"));
    EXPECT_EQ(c.grid().gridColumnCount(), 9);
    EXPECT_EQ(c.grid().gridRowCount(), 2);
    EXPECT_EQ(c.summaryGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(c.topPanel->height(), 72);
    EXPECT_EQ(c.weekFirstDay->focusPolicy(), Qt::NoFocus);
    // Keyboard order: month, week, year, report button, job list, run-all button.
    QWidget* expected[] = {c.weekBox->editor(), c.yearBox, c.reportButton, c.jobList, c.runAllButton};
    // The walk starts at the spin box's inner editor, because that is the widget expected to take
    // the focus, not the box around it.
    QWidget* current = c.monthBox->editor();
    for (QWidget* next : expected) {
        current = current->nextInFocusChain();
        // The focus chain also links panels and labels, which the Tab key passes over, so they are
        // skipped. An unexpected widget that does take the focus becomes current and fails the
        // comparison.
        while (current->focusPolicy() == Qt::NoFocus || !current->isEnabled())
            current = current->nextInFocusChain();
        EXPECT_EQ(current, next);
    }
}

TEST_F(MainWindowTest, ResizingKeepsTheTopPanelHeight) {
    gui::MainWindow& form = start();
    MainWindowControls& c = *controls;
    form.show();
    // The height is read after show, when the layout has been applied, so that it can be compared
    // with the height after resizing.
    const int gridHeight = c.summaryGrid->height();
    form.resize(1000, 800);
    // Resizing may leave layout work in the event queue; it has to be handled before the geometry
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.topPanel->geometry(), QRect(0, 0, 1000, 72));
    // The summary panel begins 2 pixels below the 72-pixel top panel, at 74, and takes the
    // remaining 726 of the 800 pixels.
    EXPECT_EQ(c.summaryPanel->y(), 74);
    EXPECT_EQ(c.summaryPanel->height(), 800 - 74);
    EXPECT_GT(c.summaryGrid->height(), gridHeight);
}

// The system database is missing, so the week lookup of the second start-up step fails: one
// failure box, the later steps skipped, and the window still opens.
TEST_F(MainWindowTest, AFailingStartUpStepEndsTheCreateHandler) {
    gui::MainWindow& form = start();
    MainWindowControls& c = *controls;
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||Cannot open database \"system\"")))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(form.today().year, 2026);
    EXPECT_EQ(form.today().month, 3);
    EXPECT_EQ(form.today().text, QStringLiteral("20260318"));
    // The first step has filled year, month and text, but the week comes from the failed lookup
    // and stays 0. The checks that follow find the controls as they were built, since the steps
    // that would fill them never ran.
    EXPECT_EQ(form.today().week, 0);
    EXPECT_TRUE(c.yearBox->text().isEmpty());
    EXPECT_EQ(c.weekFirstDay->text(), QStringLiteral("StaticText1"));
    EXPECT_EQ(c.weekLastDay->text(), QStringLiteral("StaticText2"));
    EXPECT_EQ(c.weekBox->maximum(), 53);
    EXPECT_EQ(c.monthBox->maximum(), 53);
    EXPECT_EQ(c.jobList->count(), 0);
    form.show();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainWindowTest, AFailureInAClickHandlerLeavesTheWindowUsable) {
    gui::MainWindow& form = start();
    MainWindowControls& c = *controls;
    form.show();
    dialogs.shown.clear();
    press(c.reportButton);  // the company connection was never configured
    press(c.reportButton);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||")));
    // Equal texts show that the first failure left nothing behind that changes the second attempt.
    EXPECT_EQ(dialogs.shown[0], dialogs.shown[1]);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.maximized());
    // The window still answers its events.
    c.weekBox->setValue(10);
    // Week 2 of 2026 begins on Sunday 4 January, so week 10 begins 56 days later, on 1 March. The
    // label must show this although no database opens and the year box is still empty.
    EXPECT_EQ(c.weekFirstDay->text(), QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat));
}
