#include "Exception.h"
#include "GridModel.h"
#include "QtPrinters.h"
#include "SpinRule.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace platform;

TEST(TextRules, TrimControlRemovesCode32AndBelowAtBothEndsOnly) {
    EXPECT_EQ(trimControl(QStringLiteral(" \t\r\n2005\x01 ")), QStringLiteral("2005"));
    EXPECT_EQ(trimControl(QStringLiteral(" A B ")), QStringLiteral("A B"));
    EXPECT_EQ(trimControl(QStringLiteral("\u3000A\u3000")),
              QStringLiteral("\u3000A\u3000"));  // full-width blank stays
    EXPECT_EQ(trimControl(QStringLiteral(" \t ")), QString());
}

TEST(TextRules, StrToIntReadsWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        {"2005", 2005},
        {"-5", -5},
        {"+7", 7},
        {"  42", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"42 ", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInt32(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    EXPECT_EQ(strToInt(QStringLiteral("94")), 94);
    try {
        strToInt(QStringLiteral("20O5"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'20O5' is not a valid integer value"));
    }
}

TEST(TextRules, FailureTextAddsAFullStopAfterCharactersSortingAfterIt) {
    struct Case {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("Invalid variant type conversion"),
         QStringLiteral("Invalid variant type conversion.")},
        {QStringLiteral("Done."), QStringLiteral("Done.")},
        {QStringLiteral("Stop!"), QStringLiteral("Stop!")},     // '!' sorts before '.'
        {QStringLiteral("code 7"), QStringLiteral("code 7.")},  // digits sort after '.'
        {QStringLiteral("資料錯誤"), QStringLiteral("資料錯誤.")},
        {QStringLiteral("a-"), QStringLiteral("a-")},  // '-' sorts before '.'
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(failureText(c.message), c.shown) << c.message.toStdString();
}

TEST(TextRules, ApplicationTitleComesFromTheProgramFileName) {
    // The first letter stays as it is.
    EXPECT_EQ(applicationTitle(QStringLiteral("/usr/local/bin/salesstats")), QStringLiteral("salesstats"));
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/x/SALESSTATS.EXE")), QStringLiteral("Salesstats"));
    EXPECT_EQ(applicationTitle(QStringLiteral("/a.b/salesStats.v2.bin")), QStringLiteral("salesstats"));
    EXPECT_EQ(applicationTitle(QStringLiteral("Sales")), QStringLiteral("Sales"));
}

TEST(SpinRules, ClampTestsTheMinimumFirstAndIgnoresEqualBounds) {
    struct Case {
        qint32 min, max, value, clamped;
    } cases[] = {
        {1, 53, 0, 1}, {1, 53, 54, 53}, {1, 53, 20, 20},  // ordinary bounds
        {1, 1, 0, 0},  {1, 1, 7, 7},                      // equal bounds: no clamping
        {1, 0, 1, 0},  {1, 0, 0, 1},    {1, 0, 2, 0},     // crossed bounds, as after start-up in week 1
        {1, 0, -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((SpinRule{c.min, c.max}.clamp(c.value)), c.clamped)
            << c.min << ".." << c.max << " " << c.value;
    }
}

TEST(SpinRules, ValueIsTheTextOrTheMinimum) {
    const SpinRule rule{3, 10};
    EXPECT_EQ(rule.valueOf(QStringLiteral("7")), 7);
    EXPECT_EQ(rule.valueOf(QStringLiteral("70")), 70);  // reading never clamps
    EXPECT_EQ(rule.valueOf(QStringLiteral("")), 3);
    EXPECT_EQ(rule.valueOf(QStringLiteral("-")), 3);
    EXPECT_EQ(rule.valueOf(QStringLiteral("1.5")), 3);
}

TEST(GridModelRules, CellsBeyondTheRowCountAreKeptAndShowLater) {
    GridModel grid(9, 2);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    grid.setCell(3, 5, QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 0);  // nothing visible changed
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cell(3, 5), QStringLiteral("x"));
    grid.setGridRowCount(6);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grid.data(grid.index(4, 2), Qt::DisplayRole).toString(), QStringLiteral("x"));
}

TEST(GridModelRules, RowCountBelowOneBecomesOneAndClearRowEmptiesEveryCell) {
    GridModel grid(9, 2);
    grid.setGridRowCount(0);
    EXPECT_EQ(grid.gridRowCount(), 1);
    grid.setGridRowCount(-5);
    EXPECT_EQ(grid.gridRowCount(), 1);
    for (int c = 0; c < 9; ++c) grid.setCell(c, 3, QStringLiteral("v"));
    grid.setCell(0, 0, QStringLiteral("head"));
    grid.clearRow(3);
    for (int c = 0; c < 9; ++c) EXPECT_TRUE(grid.cell(c, 3).isEmpty());
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("head"));
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());  // cell (1, 0)
    grid.setCell(1, 0, QStringLiteral("name"));
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("name"));
}
