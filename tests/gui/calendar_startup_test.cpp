#include "gui/SummaryActions.h"
#include "report/Summary.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QTest>

namespace {

QString label(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

}  // namespace

// The default period after start-up, for days at the edges of the year and of the week numbers.
TEST(CalendarStartUp, DefaultPeriodAndBounds) {
    struct Case {
        const char* name;
        QDate today;
        int calendarWeek;  // DT002 of the row covering today
        const char* weekText;
        qint32 weekMax;
        const char* monthText;
        qint32 monthMax;
        QDate labelFirst;  // the Sunday the labels start on
    } cases[] = {
        {"March, week 12", {2026, 3, 18}, 12, "11", 11, "3", 3, {2026, 3, 8}},
        {"calendar week 1", {2026, 1, 2}, 1, "1", 0, "1", 1, {2025, 12, 28}},
        {"calendar week 2", {2026, 1, 7}, 2, "1", 1, "1", 1, {2025, 12, 28}},
        {"December", {2026, 12, 15}, 51, "50", 50, "12", 12, {2026, 12, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOnDatabases w;
        const QString today = c.today.toString(QStringLiteral("yyyyMMdd"));
        w.addWeek(c.calendarWeek, today, today);
        w.start(c.today);
        EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join(u'\n').toStdString();
        EXPECT_EQ(w.form->today().week, c.calendarWeek);
        EXPECT_EQ(w.controls->yearBox->text(), QString::number(c.today.year()));
        EXPECT_EQ(w.controls->weekBox->text(), QString::fromLatin1(c.weekText));
        EXPECT_EQ(w.controls->weekBox->minimum(), 1);
        EXPECT_EQ(w.controls->weekBox->maximum(), c.weekMax);
        EXPECT_EQ(w.controls->monthBox->text(), QString::fromLatin1(c.monthText));
        EXPECT_EQ(w.controls->monthBox->minimum(), 1);
        EXPECT_EQ(w.controls->monthBox->maximum(), c.monthMax);
        EXPECT_EQ(w.controls->weekFirstDay->text(), label(c.labelFirst));
        EXPECT_EQ(w.controls->weekLastDay->text(), label(c.labelFirst.addDays(6)));
    }
}

TEST(CalendarStartUp, TheFirstCoveringRowDeliveredWins) {
    WindowOnDatabases w;
    w.addWeek(8, QStringLiteral("20260301"), QStringLiteral("20260331"));
    w.addWeek(30, QStringLiteral("20260315"), QStringLiteral("20260320"));
    w.addWeek(40, QStringLiteral("20260101"), QStringLiteral("20260110"));  // does not cover today
    w.start(QDate(2026, 3, 18));
    EXPECT_EQ(w.form->today().week, 8);
}

TEST(CalendarStartUp, NoUsableCalendarRowEndsStartUpNamingTheCalendar) {
    struct Case {
        const char* name;
        QVariant week;  // DT002 of the only row covering today; invalid: no row at all
        const char* failure;
    } cases[] = {
        {"no covering row", QVariant(), "公司行事曆 FCMSDT 沒有涵蓋今天 2026-03-18 的週"},
        {"Null week", QVariant(QMetaType(QMetaType::QString)),
         "公司行事曆 FCMSDT 涵蓋今天 2026-03-18 的週沒有週次（DT002 是 Null）"},
        {"week is no whole number", QStringLiteral("W12"),
         "公司行事曆 FCMSDT 涵蓋今天 2026-03-18 的週次 DT002 是「W12」，不是 1 到 53 的整數"},
        {"week beyond 53", 54, "公司行事曆 FCMSDT 涵蓋今天 2026-03-18 的週次 DT002 是「54」，不是 1 到 53 的整數"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOnDatabases w;
        w.addJobRow(QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("x"));
        if (c.week.isValid()) {
            w.dbs.exec(w.dbs.systemPath(),
                       QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (?, ?, ?)"),
                       {c.week, QStringLiteral("20260301"), QStringLiteral("20260331")});
        }
        w.start(QDate(2026, 3, 18));
        EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("failure||") + QString::fromUtf8(c.failure)});
        EXPECT_EQ(w.form->today().week, 0);
        EXPECT_TRUE(w.controls->yearBox->text().isEmpty());
        EXPECT_EQ(w.controls->weekFirstDay->text(), QStringLiteral("StaticText1"));
        EXPECT_EQ(w.controls->weekBox->maximum(), 53);
        EXPECT_EQ(w.controls->jobList->count(), 0);
        // The company connection was never configured.
        w.dialogs.shown.clear();
        press(w.controls->reportButton);
        EXPECT_EQ(w.dialogs.shown,
                  QStringList{QStringLiteral("failure||The company database connection is not configured")});
    }
}

// A server that refuses connections at once: the driver's message, and the same window state.
TEST(CalendarStartUp, AnUnreachableServerEndsStartUpWithTheDriversMessage) {
    WindowOnDatabases w;
    settings::DeploymentSettings s = w.deployment();
    s.engine = platform::EngineSettings{};  // SQL Server through FreeTDS
    s.serverAddress = QStringLiteral("127.0.0.1,1");
    s.sqlUser = QStringLiteral("salesstats");
    s.sqlPassword = QStringLiteral("not-used-here");
    w.start(QDate(2026, 3, 18), s);
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_TRUE(w.dialogs.shown[0].startsWith(QStringLiteral("failure||[FreeTDS]")))
        << w.dialogs.shown[0].toStdString();
    EXPECT_FALSE(w.dialogs.shown[0].contains(QStringLiteral("not-used-here")));
    EXPECT_TRUE(w.controls->yearBox->text().isEmpty());
    EXPECT_EQ(w.controls->weekLastDay->text(), QStringLiteral("StaticText2"));
}

TEST(CalendarStartUp, LabelsFollowTheWeekBoxAndTheYearBox) {
    WindowOnDatabases w;
    w.addWeek(12, QStringLiteral("20260315"), QStringLiteral("20260321"));
    w.start(QDate(2026, 3, 18));
    QLineEdit* week = w.controls->weekBox->editor();
    week->clear();
    EXPECT_EQ(w.controls->weekFirstDay->text(),
              label(QDate(2025, 12, 28)));  // empty text reads as the minimum, 1
    QTest::keyClicks(week, QStringLiteral("20"));
    EXPECT_EQ(w.controls->weekFirstDay->text(), label(QDate(2026, 5, 10)));  // typed, not clamped
    EXPECT_EQ(w.controls->weekLastDay->text(), label(QDate(2026, 5, 16)));
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(week, &leaving);
    EXPECT_EQ(w.controls->weekBox->text(), QStringLiteral("11"));  // clamped to the maximum on leaving
    EXPECT_EQ(w.controls->weekFirstDay->text(), label(QDate(2026, 3, 8)));
    // The week of the year typed in the year box; today's year while it holds no year.
    const struct {
        const char* year;
        QDate first;
    } years[] = {
        {"2020", {2020, 3, 8}},
        {" 2021 ", {2021, 3, 7}},
        {"20O5", {2026, 3, 8}},
        {"0", {2026, 3, 8}},
        {"-2147483648", {2026, 3, 8}},
        {"10000", {2026, 3, 8}},
        {"9999", {9999, 3, 7}},
    };
    for (const auto& [year, first] : years) {
        SCOPED_TRACE(year);
        w.controls->yearBox->setText(QString::fromLatin1(year));
        EXPECT_EQ(w.controls->weekFirstDay->text(), label(first));
        EXPECT_EQ(w.controls->weekLastDay->text(), label(first.addDays(6)));
    }
}

// On 4 January 2027 with 2026 and its week 53 chosen, the labels show 2026's week 53 in the
// specified form, Sunday to Saturday; the status line, the days its figures count.
TEST(CalendarStartUp, APartWeekAtTheYearsTurnSaysWhichDaysItCounts) {
    WindowOnDatabases w;
    w.addWeek(2, QStringLiteral("20270103"), QStringLiteral("20270109"));
    w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', ?, ?, 5, 'S1', '20270101080000000')"),
          {QStringLiteral("2026"), 53});
    w.sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', ?, ?, 7, 'S1', '20270104080000000')"),
          {QStringLiteral("2027"), 1});
    w.start(QDate(2027, 1, 4));
    const struct {
        const char* year;
        const char* week;
        QDate first;
        const char* counts;
    } cases[] = {
        {"2026", "53", {2026, 12, 27}, "第 53 週只計 2026-12-27 ~ 2026-12-31"},
        {"2027", "1", {2026, 12, 27}, "第 1 週只計 2027-01-01 ~ 2027-01-02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        w.controls->yearBox->setText(QString::fromLatin1(c.year));
        w.controls->weekBox->setText(QString::fromLatin1(c.week));
        EXPECT_EQ(w.controls->weekFirstDay->text(), label(c.first));
        EXPECT_EQ(w.controls->weekLastDay->text(), label(c.first.addDays(6)));
        press(w.controls->reportButton);
        EXPECT_TRUE(w.controls->statusLine->text().startsWith(QString::fromUtf8(c.counts)))
            << w.controls->statusLine->text().toStdString();
        // The title every export of the summary carries names those days too.
        ASSERT_TRUE(w.form->summaryModel().summary().has_value());
        const QString title = report::titleText(w.form->summaryModel().summary()->title);
        EXPECT_TRUE(title.endsWith(QStringLiteral("（%1）").arg(QString::fromUtf8(c.counts).section(u'計', 1).trimmed())))
            << title.toStdString();
    }
}

// The week lookup runs on the system connection as the data module created it (SQL login on
// ServerAddress); the job list runs after the connection was configured for the company code.
// With "C_KVA" the two are different databases, which shows the order.
TEST(CalendarStartUp, TheWeekIsReadBeforeTheSystemConnectionIsReconfigured) {
    WindowOnDatabases w;
    TestDatabases alternate;
    w.setCompanyCode("C_KVA");
    w.addWeek(12, QStringLiteral("20260315"), QStringLiteral("20260321"));
    w.addJobRow(QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("initial"));
    alternate.exec(alternate.systemPath(), QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES "
                                                          "('40', 'W102', 'final')"));
    settings::DeploymentSettings s = w.deployment();
    s.alternateServer = alternate.folder();
    w.start(QDate(2026, 3, 18), s);
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(w.form->today().week, 12);
    ASSERT_EQ(w.controls->jobList->count(), 1);
    EXPECT_EQ(w.controls->jobList->itemText(0), QStringLiteral("W102_final"));
    // The company connection reaches C_KVA on the alternate server.
    alternate.createCompany(QStringLiteral("C_KVA"));
    alternate.exec(
        alternate.companyPath(QStringLiteral("C_KVA")),
        QStringLiteral("INSERT INTO FADMXX VALUES ('C_KVA', '1', 'W101', '2026', 11, 5, 'K1', '')"));
    press(w.controls->reportButton);
    EXPECT_EQ(w.controls->grid().cell(0, 1), QStringLiteral("K1"));
    EXPECT_EQ(w.controls->grid().cell(2, 1), QStringLiteral("5"));
}
