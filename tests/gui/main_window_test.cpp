#include "ConnectionStrings.h"
#include "WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// A window on embedded databases in an empty folder: every database use fails.
class MainWindowTest : public ::testing::Test, protected WindowOnDatabases {
  protected:
    TForm1& start() {
        settings::DeploymentSettings s = deployment();
        s.serverAddress = empty.path();
        s.alternateServer = empty.path();
        return WindowOnDatabases::start(QDate(2026, 3, 18), s);
    }

    QTemporaryDir empty;
};

}  // namespace

TEST_F(MainWindowTest, ControlsHoldTheirStoredSettings) {
    TForm1& form = start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form.size(), QSize(687, 530));
    struct Label {
        QLabel* label;
        const char* caption;
        QPoint place;
    } labels[] = {
        {form.Label1, "年：", {16, 14}},       {form.Label2, "月：", {104, 13}},
        {form.Label3, "週：", {200, 10}},      {form.Label4, "~", {360, 11}},
        {form.Label5, "Batch_資料", {17, 41}},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.caption));
        EXPECT_EQ(l.label->pos(), l.place) << l.caption;
        EXPECT_EQ(l.label->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(l.label->font().pixelSize(), 16);
        EXPECT_EQ(l.label->parentWidget(), form.Panel1);
    }
    struct Placed {
        QWidget* control;
        QRect geometry;
    } placed[] = {
        {form.MSpinEdit, {137, 7, 51, 29}},  {form.WSpinEdit, {233, 8, 51, 29}},
        {form.Edit1, {49, 7, 51, 27}},       {form.BitBtn2, {496, 8, 75, 25}},
        {form.ComboBox1, {97, 39, 196, 27}}, {form.BitBtn1, {295, 39, 41, 25}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->metaObject()->className();
        EXPECT_EQ(p.control->parentWidget(), form.Panel1);
    }
    for (platform::TSpinEdit* box : {form.MSpinEdit, form.WSpinEdit}) {
        EXPECT_EQ(box->MinValue(), 1);
        EXPECT_EQ(box->MaxValue(), 53);
        EXPECT_EQ(box->text(), QStringLiteral("1"));
    }
    for (platform::TBitBtn* button : {form.BitBtn1, form.BitBtn2}) {
        EXPECT_EQ(button->text(), QStringLiteral("OK"));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->accessibleDescription().isEmpty());
    }
    EXPECT_NE(form.BitBtn1->accessibleDescription(), form.BitBtn2->accessibleDescription());
    EXPECT_EQ(form.Edit1->accessibleName(), QStringLiteral("年"));
    EXPECT_EQ(form.MSpinEdit->accessibleName(), QStringLiteral("月"));
    EXPECT_EQ(form.WSpinEdit->accessibleName(), QStringLiteral("週"));
    EXPECT_EQ(form.ComboBox1->accessibleName(), QStringLiteral("Batch_資料"));
    EXPECT_FALSE(form.ComboBox1->isEditable());
    EXPECT_EQ(form.PageControl1->count(), 1);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("訂單(新模具)"));
    EXPECT_EQ(form.StringGrid1->cells().gridColumnCount(), 9);
    EXPECT_EQ(form.StringGrid1->RowCount(), 2);
    EXPECT_EQ(form.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form.Panel1->height(), 72);
    EXPECT_EQ(form.StaticText1->focusPolicy(), Qt::NoFocus);
    // Keyboard order: month, week, year, report button, job list, run-all button.
    QWidget* expected[] = {form.WSpinEdit->editor(), form.Edit1, form.BitBtn2, form.ComboBox1, form.BitBtn1};
    QWidget* current = form.MSpinEdit->editor();
    for (QWidget* next : expected) {
        current = current->nextInFocusChain();
        while (current->focusPolicy() == Qt::NoFocus || !current->isEnabled())
            current = current->nextInFocusChain();
        EXPECT_EQ(current, next);
    }
}

TEST_F(MainWindowTest, ResizingKeepsTheTopPanelHeight) {
    TForm1& form = start();
    form.show();
    const int gridHeight = form.StringGrid1->height();
    form.resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 1000, 72));
    EXPECT_EQ(form.Panel2->y(), 74);
    EXPECT_EQ(form.Panel2->height(), 800 - 74);
    EXPECT_GT(form.StringGrid1->height(), gridHeight);
}

// The system database is missing, so the week lookup of the second start-up step fails: one
// failure box, the later steps skipped, and the window still opens.
TEST_F(MainWindowTest, AFailingStartUpStepEndsTheCreateHandler) {
    TForm1& form = start();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||Cannot open database \"system\"")))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(CurYear, 2026);
    EXPECT_EQ(CurMonth, 3);
    EXPECT_EQ(TodayText, QStringLiteral("20260318"));
    EXPECT_EQ(CurWeek, 0);
    EXPECT_TRUE(form.Edit1->Text().isEmpty());
    EXPECT_EQ(form.StaticText1->Text(), QStringLiteral("StaticText1"));
    EXPECT_EQ(form.StaticText2->Text(), QStringLiteral("StaticText2"));
    EXPECT_EQ(form.WSpinEdit->MaxValue(), 53);
    EXPECT_EQ(form.MSpinEdit->MaxValue(), 53);
    EXPECT_EQ(form.ComboBox1->itemCount(), 0);
    EXPECT_TRUE(FDM->PUB_DB->connectionString().isEmpty());
    EXPECT_EQ(FDM->PUB_DS->connectionString(), data::sqlLoginSystemString(FDM->deployment()));
    form.show();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainWindowTest, AFailureInAClickHandlerLeavesTheWindowUsable) {
    TForm1& form = start();
    form.show();
    dialogs.shown.clear();
    form.BitBtn2->click();  // the company connection was never configured
    form.BitBtn2->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("failure||")));
    EXPECT_EQ(dialogs.shown[0], dialogs.shown[1]);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.maximized());
    // The window still answers its events.
    form.WSpinEdit->setValue(10);
    EXPECT_EQ(form.StaticText1->Text(), QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat));
}
