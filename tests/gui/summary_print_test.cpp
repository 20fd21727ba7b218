// The printed summary, checked in the PDF it makes: pages, what each page carries, fonts, layout.

#include "base/Exception.h"
#include "gui/SummaryPrint.h"
#include "support/GTestPrinters.h"
#include "support/SummaryOf.h"
#include "translations/Translation.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

QString codeOf(int i) {
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Row i's week amount: unique, and of a length that varies from row to row, so the alignment of
// the column shows in the PDF.
// Amounts of different lengths, each with the 2 places a job stores.
QString weekAmountOf(int i) {
    return QString::number(i * i) + QStringLiteral(".25");
}

report::Summary tableOf(int salespeople) {
    std::vector<QStringList> rows;
    for (int i = 1; i <= salespeople; ++i) {
        rows.push_back({codeOf(i), QStringLiteral("業務員%1").arg(i), QString::number(i * 3), weekAmountOf(i),
                        QString::number(i * 40), QStringLiteral("3622238.5"), QString::number(i * 500),
                        QStringLiteral("98765432.1"), i % 7 == 0 ? QString() : QStringLiteral("60000")});
    }
    return summaryOf(calendar::Period::fromBoxes(QStringLiteral("2024"), 12, 3), rows);
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.errorString().toStdString()
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfInfo(const QString& pdf, const QString& field) {
    const auto match =
        QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption)
            .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The text of a page without white space: pdftotext guesses the gaps between words from their
// positions, so only the characters are to be relied on.
QString pageText(const QString& pdf, int page) {
    const QString n = QString::number(page);
    static const QRegularExpression space(QStringLiteral("\\s"));
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-enc"),
                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
        .remove(space);
}

struct Word {
    QString text;
    double xMin, xMax;
};

// Every word of a page with its horizontal extent, from pdftotext's bounding boxes.
std::vector<Word> pageWords(const QString& pdf, int page) {
    const QString n = QString::number(page);
    QXmlStreamReader xml(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                          QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    std::vector<Word> words;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"word") continue;
        const double xMin = xml.attributes().value(QLatin1String("xMin")).toDouble();
        const double xMax = xml.attributes().value(QLatin1String("xMax")).toDouble();
        words.push_back({xml.readElementText(), xMin, xMax});
    }
    return words;
}

// The printer printSummaryToPdf prints on.
void setUpPdfPrinter(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    gui::setUpSummaryPrinter(printer);
}

}  // namespace

TEST(SummaryPrint, PaginatesWithTitleHeaderAndPageNumberOnEveryPage) {
    constexpr int kSalespeople = 120;
    const report::Summary table = tableOf(kSalespeople);
    QPrinter printer(QPrinter::HighResolution);
    setUpPdfPrinter(printer);
    const gui::SummaryPageLayout layout = gui::summaryPageLayout(table, printer);
    // A sane number of rows a page, so that 120 salespeople need several pages.
    ASSERT_GE(layout.rowsPerPage, 15);
    ASSERT_LE(layout.rowsPerPage, 60);
    // The salespeople, then the totals row.
    const int pages = (kSalespeople + 1 + layout.rowsPerPage - 1) / layout.rowsPerPage;
    ASSERT_GE(pages, 3);
    EXPECT_EQ(layout.pageCount, pages);
    // Title, header, rows and footer fit the page.
    EXPECT_LE(layout.titleHeight + layout.rowHeight * (layout.rowsPerPage + 1) + layout.footerHeight,
              layout.paintArea.height());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("summary.pdf"));
    gui::printSummaryToPdf(table, pdf);
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), pages);
    // A4 landscape: 842 x 595 points.
    const auto size = QRegularExpression(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"))
                          .match(pdfInfo(pdf, QStringLiteral("Page size")));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble(), 841.9, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 595.3, 1);

    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const QString text = pageText(pdf, page);
        for (const QString& header : report::headerTexts())
            EXPECT_TRUE(text.contains(header)) << header.toStdString();
        // The title: the report's name, company, period and when it was printed.
        EXPECT_TRUE(text.contains(QStringLiteral("業務銷售統計表"))) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("公司C01"))) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("列印於") + QDate::currentDate().toString(Qt::ISODate)))
            << text.left(200).toStdString();
        // The totals row ends the table, on the last page only.
        EXPECT_EQ(text.contains(QStringLiteral("合計")), page == pages);
        EXPECT_TRUE(text.contains(QStringLiteral("2024-03-17~2024-03-23")));
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(pages)));
        // Exactly this page's salespeople: its first and last, not the neighbours'.
        const int first = (page - 1) * layout.rowsPerPage + 1;
        const int last = std::min(kSalespeople, page * layout.rowsPerPage);
        if (first > kSalespeople) continue;  // a last page with the totals alone
        // Figures grouped in thousands, amounts with both places.
        EXPECT_TRUE(text.contains(QStringLiteral("3,622,238.50"))) << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(codeOf(first)));
        EXPECT_TRUE(text.contains(codeOf(last)));
        EXPECT_TRUE(text.contains(QStringLiteral("業務員%1").arg(last)));
        if (first > 1) {
            EXPECT_FALSE(text.contains(codeOf(first - 1)));
        }
        if (last < kSalespeople) {
            EXPECT_FALSE(text.contains(codeOf(last + 1)));
        }
    }
}

TEST(SummaryPrint, FiguresAlignRightAndChineseHasAFont) {
    const report::Summary table = tableOf(20);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("summary.pdf"));
    gui::printSummaryToPdf(table, pdf);

    std::vector<double> rightEdges, leftEdges;
    for (const Word& w : pageWords(pdf, 1)) {
        for (int i = 1; i <= 20; ++i) {
            if (w.text == weekAmountOf(i)) {
                rightEdges.push_back(w.xMax);
                leftEdges.push_back(w.xMin);
            }
        }
    }
    ASSERT_EQ(rightEdges.size(), 20u);
    const auto [rightMin, rightMax] = std::minmax_element(rightEdges.begin(), rightEdges.end());
    const auto [leftMin, leftMax] = std::minmax_element(leftEdges.begin(), leftEdges.end());
    EXPECT_LT(*rightMax - *rightMin, 0.5) << "figures of different lengths end at the same place";
    EXPECT_GT(*leftMax - *leftMin, 5) << "so they start at different places";

    // The Chinese glyphs come from AR PL UMing, embedded; the Latin ones from Liberation Sans.
    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("UMing"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
}

// The heading in the user's language: with the English translation it is English throughout.
TEST(SummaryPrint, TheHeadingSpeaksTheInstalledLanguage) {
    const report::SummaryTitle title = tableOf(1).title;
    const QDateTime at(QDate(2024, 3, 18), QTime(9, 30));
    EXPECT_TRUE(gui::printTitle(title, at).startsWith(QStringLiteral("業務銷售統計表　公司 ")));
    QTranslator* english =
        translations::install(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(english, nullptr);
    const QString heading = gui::printTitle(title, at);
    QCoreApplication::removeTranslator(english);
    delete english;
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Sales statistics"))) << heading.toStdString();
    EXPECT_TRUE(heading.endsWith(QStringLiteral("printed 2024-03-18 09:30"))) << heading.toStdString();
    EXPECT_FALSE(heading.contains(QStringLiteral("列印"))) << heading.toStdString();
}

TEST(SummaryPrint, AnEmptySummaryIsOnePageWithItsHeader) {
    report::Summary table = tableOf(0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    gui::printSummaryToPdf(table, pdf);
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), 1);
    const QString text = pageText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("年目標值")));
    EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
}

TEST(SummaryPrint, PdfToAnUnwritablePathFailsNamingItAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("missing/summary.pdf"));
    try {
        gui::printSummaryToPdf(tableOf(3), target);
        ADD_FAILURE() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(target))) << e.what();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SummaryPrint, PreviewShowsTheSamePages) {
    const report::Summary table = tableOf(120);
    std::unique_ptr<QPrintPreviewDialog> dialog(gui::createSummaryPrintPreview(table, nullptr));
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
    const int pages = gui::summaryPageLayout(table, *dialog->printer()).pageCount;
    ASSERT_GE(pages, 3);
    dialog->open();
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(preview->pageCount(), pages, 10000);
    dialog->close();
}
