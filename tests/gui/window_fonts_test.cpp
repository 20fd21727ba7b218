// The window's two fonts draw every text the window shows as the fonts they replaced did, the
// Windows families named and the rest left to fontconfig: the same font, the same glyphs at the
// same places, the same pixels, and no character as the missing-glyph box.

#include "support/GTestPrinters.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace {

// The fonts as the window named them before: the Windows families, Qt and fontconfig finding
// the substitutes.
QFont namedWindowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    return font;
}

QFont namedLargeFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    return font;
}

// Each run of glyphs as "family: glyph@x ...", sorted: the order of the runs is the order in
// which the fonts were loaded, which says nothing about the drawing.
QStringList glyphRuns(const QString& text, const QFont& font, int* glyphs, int* boxes) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList runs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        QString line = run.rawFont().familyName() + u':';
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            line += QStringLiteral(" %1@%2").arg(indexes[i]).arg(positions[i].x(), 0, 'f', 2);
            *boxes += indexes[i] == 0 ? 1 : 0;  // glyph 0 is the font's missing-glyph box
        }
        *glyphs += static_cast<int>(indexes.size());
        runs << line;
    }
    runs.sort();
    return runs;
}

QImage drawn(const QString& text, const QFont& font) {
    QImage image(240, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 24, text);
    return image;
}

TEST(WindowFonts, DrawEveryTextAsTheNamedFontsDidAndNoCharacterAsABox) {
    const struct {
        const char* text;
        bool large;
    } cases[] = {
        {"年：", true},          {"月：", true},         {"週：", true},         {"~", true},
        {"Batch_資料", true},    {"W101_週數量", true},  {"Y103_年金額", true},  {"2024", true},
        {"訂單(新模具)", false}, {"業務代號", false},    {"業務名稱", false},    {"年目標值", false},
        {"王小明", false},       {"11 Jun 2005", false}, {"1234.5 -3.5", false}, {"查無此資料", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QFont font = c.large ? platform::largeFont() : platform::windowFont();
        const QFont named = c.large ? namedLargeFont() : namedWindowFont();
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(named).family());
        EXPECT_EQ(QFontInfo(font).pixelSize(), QFontInfo(named).pixelSize());
        int glyphs = 0, boxes = 0, namedGlyphs = 0, namedBoxes = 0;
        EXPECT_EQ(glyphRuns(text, font, &glyphs, &boxes), glyphRuns(text, named, &namedGlyphs, &namedBoxes));
        EXPECT_EQ(glyphs, text.size());
        EXPECT_EQ(boxes, 0);
        const QImage image = drawn(text, font);
        EXPECT_TRUE(image == drawn(text, named));
        EXPECT_NE(image, drawn(QString(), font));
    }
}

// The Chinese characters come from a font that holds them, not from the Latin family.
TEST(WindowFonts, ChineseCharactersComeFromAChineseFont) {
    for (const QFont& font : {platform::windowFont(), platform::largeFont()}) {
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        QTextLayout layout(QStringLiteral("業務代號"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        const QRawFont raw = runs.front().rawFont();
        EXPECT_NE(raw.familyName(), QFontInfo(font).family());
        for (const QChar c : QStringLiteral("業務代號")) EXPECT_TRUE(raw.supportsCharacter(c));
    }
}

}  // namespace
