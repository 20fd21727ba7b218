/*
 * Pins down small rules for texts, whole numbers, spin values, grid cells and decimals by running
 * them on values at their edges. Several tests hold a local table of cases, send each through one
 * function and name the failing case in the message. The grid tests instead drive one model
 * through a sequence of calls, where a later check depends on the cells and row counts set before
 * it. Each test builds its own values and touches no database, so the tests do not depend on one
 * another.
 */
#include "base/Decimal.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "support/GTestPrinters.h"
#include "uimodel/Captions.h"
#include "uimodel/GridModel.h"
#include "uimodel/SpinRule.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>

#include <QSignalSpy>

using namespace platform;

TEST(TextRules, TrimControlRemovesCode32AndBelowAtBothEndsOnly) {
    EXPECT_EQ(trimControl(QStringLiteral(" \t\r\n2005\x01 ")), QStringLiteral("2005"));
    EXPECT_EQ(trimControl(QStringLiteral(" A B ")), QStringLiteral("A B"));
    // Trimming goes by character code, not by Unicode's idea of a space: U+3000 is far above 32,
    // so QString::trimmed(), which removes it, cannot take the place of trimControl.
    EXPECT_EQ(trimControl(QStringLiteral("\u3000A\u3000")),
              QStringLiteral("\u3000A\u3000"));  // full-width blank stays
    // Qt compares a null and an empty QString as equal, so this does not fix which of the two
    // comes back.
    EXPECT_EQ(trimControl(QStringLiteral(" \t ")), QString());
}

// A text of the databases as every face and file shows it: each character that would act rather
// than show becomes its code as a visible mark; every other character, of any script, stays as it
// is, and showing a shown text again changes nothing.
TEST(TextRules, VisibleTextMarksEveryHiddenCharacterAndKeepsTheRest) {
    struct Case {
        const char* label;
        // The case with a NUL inside gives its length of 4, since a view built from the literal
        // alone would end at the NUL.
        QString text;
        QString shown;
    } cases[] = {
        {"ESC sequence", QStringLiteral("\x1b[2J王"), QStringLiteral("\\u{001B}[2J王")},
        {"NUL inside", QStringView(u"A\0BC", 4).toString(), QStringLiteral("A\\u{0000}BC")},
        {"BEL, bare CR, tab, LF, DEL", QStringLiteral("a\ab\rc\td\ne\x7f"),
         QStringLiteral("a\\u{0007}b\\u{000D}c\\u{0009}d\\u{000A}e\\u{007F}")},
        {"C1 controls", QStringView(u"x\u0080y\u0085z\u009f").toString(), QStringLiteral("x\\u{0080}y\\u{0085}z\\u{009F}")},
        {"right-to-left override", QStringView(u"admin\u202Egnp.exe").toString(), QStringLiteral("admin\\u{202E}gnp.exe")},
        {"embeddings and isolates", QStringView(u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069").toString(),
         QStringLiteral("\\u{202A}\\u{202B}\\u{202C}\\u{202D}\\u{2066}\\u{2067}\\u{2068}\\u{2069}")},
        {"direction marks", QStringView(u"\u200E\u200F\u061C").toString(), QStringLiteral("\\u{200E}\\u{200F}\\u{061C}")},
        {"zero-width and BOM", QStringView(u"\uFEFF王\u200B\u200C\u200D明").toString(),
         QStringLiteral("\\u{FEFF}王\\u{200B}\\u{200C}\\u{200D}明")},
        {"line and paragraph separators", QStringView(u"a\u2028b\u2029c").toString(), QStringLiteral("a\\u{2028}b\\u{2029}c")},
        {"XML's noncharacters", QStringView(u"a\uFFFEb\uFFFF").toString(), QStringLiteral("a\\u{FFFE}b\\u{FFFF}")},
        {"surrogate alone", QString(QChar(0xD800)) + u'a' + QChar(0xDC00), QStringLiteral("\\u{D800}a\\u{DC00}")},
        {"tag character beyond the BMP", QString::fromUcs4(U"a\U000E0001b"), QStringLiteral("a\\u{E0001}b")},
        {"Chinese, accents, spaces", QStringView(u"歐陽 明　Zoë\u00a0Ñ").toString(), QStringView(u"歐陽 明　Zoë\u00a0Ñ").toString()},
        {"ERP's own characters, variation selector, emoji", QString::fromUcs4(U"\uE000葛\U000E0100\U0001F600"),
         QString::fromUcs4(U"\uE000葛\U000E0100\U0001F600")},
        {"a mark's own text", QStringLiteral("\\u{001B}"), QStringLiteral("\\u{001B}")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString shown = platform::visibleText(c.text);
        EXPECT_EQ(shown, c.shown);
        // A mark consists of printable characters and a backslash is not escaped, so a second pass
        // finds nothing to do. The price is that ESC and the typed text of its mark look alike, so
        // a shown text cannot be turned back into its source.
        EXPECT_EQ(platform::visibleText(shown), shown);
        EXPECT_FALSE(platform::firstHiddenCharacter(shown).has_value());
        // Both functions must share one notion of a hidden character: one is reported exactly when
        // visibleText changes the text.
        EXPECT_EQ(platform::firstHiddenCharacter(c.text).has_value(), c.text != c.shown);
    }
    // With two hidden characters the earlier one is reported, here U+200B at index 2 before
    // U+202E. The fallback 0 makes a missing result fail the comparison.
    EXPECT_EQ(platform::firstHiddenCharacter(QStringView(u"sa\u200Bx\u202E").toString()).value_or(0), char32_t{0x200B});
}

// Leading blanks and one sign are accepted, a trailing blank is not. A number beyond 32 bits gives
// no value instead of wrapping: 2147483648 is one too many, and the twenty nines would overflow 64
// bits as well.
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
    // The text holds a letter O between its zeros' places, as a typing slip would. FAIL is reached
    // only if strToInt returns, and the message must quote the text unchanged.
    try {
        strToInt(QStringLiteral("20O5"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'20O5' is not a valid integer value"));
    }
}

// The last character's code is compared with that of '.', 46: '!' is 33 and '-' is 45, so nothing
// is added, while digits start at 48 and letters and Chinese characters lie higher. An empty
// message has no last character and stays empty.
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
    // The directory goes first, so the dot in "a.b" does no harm. The name is then cut at its
    // first dot, not its last, which would leave "salesstats.v2", and the letters after the first
    // become small.
    EXPECT_EQ(applicationTitle(QStringLiteral("/a.b/salesStats.v2.bin")), QStringLiteral("salesstats"));
    EXPECT_EQ(applicationTitle(QStringLiteral("Sales")), QStringLiteral("Sales"));
}

// A value below the minimum becomes the minimum and is not tested again. With bounds 1 and 0, the
// value 0 gives 1, although 1 is above the maximum, while 1 passes the first test and falls to 0.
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
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((SpinRule{c.min, c.max}.clamp(c.value)), c.clamped)
            << c.min << ".." << c.max << " " << c.value;
    }
}

// Text that is not a whole number falls back to the minimum, 3 here. A number outside the bounds
// comes back as typed, so a caller who needs it in range has to clamp it as well.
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
    // The spies are attached before the first change, since a signal sent earlier would not be
    // counted.
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    // Grid cells are addressed column first. Grid row 5 lies beyond the two rows the grid has, one
    // of which is the heading row that rowCount leaves out.
    grid.setCell(3, 5, QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 0);  // nothing visible changed
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cell(3, 5), QStringLiteral("x"));
    grid.setGridRowCount(6);
    // Going from two grid rows to six adds four model rows in a single insertion.
    EXPECT_EQ(inserted.count(), 1);
    // The model leaves out the first grid row and the first grid column, so cell (3, 5) is found
    // at row 4, column 2.
    EXPECT_EQ(grid.data(grid.index(4, 2), Qt::DisplayRole).toString(), QStringLiteral("x"));
}

TEST(GridModelRules, RowCountBelowOneBecomesOneAndClearRowEmptiesEveryCell) {
    GridModel grid(9, 2);
    grid.setGridRowCount(0);
    EXPECT_EQ(grid.gridRowCount(), 1);
    grid.setGridRowCount(-5);
    EXPECT_EQ(grid.gridRowCount(), 1);
    // The grid has one row at this point, so clearRow is tested on cells kept out of sight.
    for (int c = 0; c < 9; ++c) grid.setCell(c, 3, QStringLiteral("v"));
    grid.setCell(0, 0, QStringLiteral("head"));
    grid.clearRow(3);
    for (int c = 0; c < 9; ++c) EXPECT_TRUE(grid.cell(c, 3).isEmpty());
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("head"));
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());  // cell (1, 0)
    // Header section 0 belongs to grid column 1, which is why "head" in cell (0, 0) did not appear
    // above.
    grid.setCell(1, 0, QStringLiteral("name"));
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("name"));
}

// A double stored by the embedded engine reads as the decimal its shortest text spells: the quick
// way (whole units at the fewest places) must give exactly what writing and reading that text
// gives, for amounts as they are stored and for values at the edges of the quick way.
TEST(DecimalRules, ADoubleReadsAsTheDecimalOfItsShortestText) {
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // in at most 24 characters. It may use an exponent, as for 1e-7, and adds no terminator, so
    // the length comes from the end pointer.
    auto viaText = [](double v) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return platform::Decimal::parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1,
                                  0.2,
                                  0.3,
                                  1.005,
                                  -1.005,
                                  123.45,
                                  9999999.99,
                                  1e-7,
                                  1.2e-5,
                                  0.000123456,
                                  30.125,
                                  0.0325,
                                  1e15,
                                  1.5e20,
                                  -2.5e-10,
                                  4503599627370495.5,
                                  1125899906842623.0,
                                  1125899906842624.0,
                                  112589990684262.4,
                                  0.30000000000000004,
                                  1.0 / 3.0};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Amounts to the cent and quantities to the thousandth, as orders hold them, and any double.
        values.push_back(
            static_cast<double>(static_cast<long long>(random() % 100000000000ULL) - 50000000000LL) / 100);
        values.push_back(static_cast<double>(static_cast<long long>(random() % 1000000000ULL)) / 1000);
        double any;
        // Random bits reach magnitudes and digits that amounts never have. Infinities and NaN are
        // skipped, as they have no decimal.
        const std::uint64_t bits = random();
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (const double v : values) {
        const auto quick = platform::Decimal::fromDouble(v);
        const auto text = viaText(v);
        // A double may be refused, but then both ways must refuse it.
        ASSERT_EQ(quick.has_value(), text.has_value()) << v;
        if (quick) {
            // Seventeen digits identify the double exactly, and ASSERT stops at the first of some
            // 60,000 values instead of reporting each.
            ASSERT_EQ(quick->toString(), text->toString()) << std::setprecision(17) << v;
        }
    }
}
