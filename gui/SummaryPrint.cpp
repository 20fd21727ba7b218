/*
 * Turns a summary into printed pages. Its cells are made into texts, a layout is measured from
 * those texts with the printer's own font metrics, and the pages are painted one after another
 * from the two. Paper, PDF and preview all go through printSummary and differ in the printer they
 * set up and in what they do when it cannot start. A printer has to be set up before it is
 * measured, because the layout is in device pixels of its current page and resolution.
 */
#include "gui/SummaryPrint.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "base/WholeFile.h"
#include "report/SummaryExport.h"
#include "uimodel/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// Font sizes are in points; measured against the printer they become device pixels, so the print
// keeps its physical size at any resolution.
constexpr double kTitlePoints = 13;
constexpr double kBodyPoints = 9.5;
constexpr double kFooterPoints = 8;
// Blank space around a cell's text, in units of the body font's height.
constexpr double kRowSpacing = 0.5;
// Taken on both sides of the text: a body font 40 pixels high gives 14 pixels left and right, so a
// column is its widest text plus 28 before scaling.
constexpr double kCellPadding = 0.35;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Measured against the printer and not the screen, where the same font has other pixel sizes.
QFontMetricsF metrics(const QFont& font, QPrinter& printer) {
    return QFontMetricsF(font, &printer);
}

Qt::Alignment alignmentOf(int column) {
    return (report::isFigureColumn(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// The summary as printed, as the grid shows its texts: the header row, the salespeople's rows,
// then the totals row, which ends the table on the last page.
struct PrintedTable {
    QStringList headers;
    std::vector<QStringList> rows;
};

// Figures grouped in thousands, each column with its places so that the points line up; a stored
// text that is no number as it stands.
PrintedTable printedTable(const report::Summary& summary) {
    PrintedTable printed{report::headerTexts(), {}};
    printed.rows.reserve(summary.rows.size() + 1);
    // One set of places serves the salespeople and the totals, so a sum lines up with the figures
    // above it.
    const std::vector<int> places = report::figurePlaces(summary);
    for (const report::SummaryRow& row : summary.rows) printed.rows.push_back(report::groupedCells(row, places));
    // The totals go last, and summaryPageLayout and drawPage know them by that position alone; a
    // row added after them would be printed bold in their place.
    printed.rows.push_back(report::groupedTotals(summary, places));
    return printed;
}

// Paints one page, `page` counting from 0. The fonts and the padding must be those
// summaryPageLayout measured with, or texts that fit their columns would be cut.
void drawPage(QPainter& painter, const PrintedTable& table, const SummaryPageLayout& layout, int page,
              const QString& title) {
    const double width = layout.paintArea.width();
    const QFont titleFont = summaryFont(kTitlePoints, true);
    const QFont headerFont = summaryFont(kBodyPoints, true);
    const QFont bodyFont = summaryFont(kBodyPoints);
    const QFont footerFont = summaryFont(kFooterPoints);
    // One side's padding, half of what summaryPageLayout adds to a column's width.
    const double padding = QFontMetricsF(bodyFont, painter.device()).height() * kCellPadding;

    painter.setFont(titleFont);
    painter.drawText(QRectF(0, 0, width, layout.titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(width)));

    // With 30 rows a page and 65 in the table, page 2 starts at row 60 and stops before 65.
    const size_t first = static_cast<size_t>(page) * static_cast<size_t>(layout.rowsPerPage);
    const size_t last = std::min(table.rows.size(), first + static_cast<size_t>(layout.rowsPerPage));
    const double top = layout.titleHeight;
    // The vertical rules end under the last row drawn: 5 rows on the page and the header make 6
    // row heights.
    const double bottom = top + layout.rowHeight * static_cast<double>(1 + last - first);

    QPen thin(Qt::black);
    // About 1/300 inch thick: 4 pixels at 1200 dpi, and no less than 1 pixel at a coarse
    // resolution.
    thin.setWidthF(std::max(1.0, painter.device()->logicalDpiX() / 300.0));
    painter.setPen(thin);
    // The header's grey goes down first, so that the rules and texts drawn later lie on top of it.
    painter.fillRect(QRectF(0, top, width, layout.rowHeight), QColor(0xE6, 0xE6, 0xE6));

    // Draws a row's texts and the rule beneath it; the rule above the header is therefore drawn
    // separately, before the first call.
    auto drawRow = [&](const QStringList& cells, double y, const QFont& font, bool header) {
        painter.setFont(font);
        const QFontMetricsF fm(font, painter.device());
        double x = 0;
        for (int c = 0; c < report::kColumnCount; ++c) {
            const double w = layout.columnWidths[static_cast<size_t>(c)];
            const QRectF cell(x + padding, y, w - 2 * padding, layout.rowHeight);
            const QString text = fm.elidedText(report::cellText(cells, c), Qt::ElideRight, cell.width());
            painter.drawText(cell, header ? Qt::AlignCenter : alignmentOf(c), text);
            x += w;
        }
        painter.drawLine(QPointF(0, y + layout.rowHeight), QPointF(width, y + layout.rowHeight));
    };
    painter.drawLine(QPointF(0, top), QPointF(width, top));
    drawRow(table.headers, top, headerFont, true);
    double y = top + layout.rowHeight;
    for (size_t r = first; r < last; ++r, y += layout.rowHeight) {
        // Compared with the end of the whole table and not of the page, so the bold row comes on
        // the last page alone.
        const bool totals = r + 1 == table.rows.size();
        drawRow(table.rows[r], y, totals ? headerFont : bodyFont, false);
    }
    // One rule more than there are columns. The scaled widths add up to the page's width, so the
    // last rule falls on the right edge.
    double x = 0;
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    for (double w : layout.columnWidths) {
        x += w;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }

    painter.setFont(footerFont);
    // Placed from the bottom of the printable area, so the page number stays put on a last page
    // with few rows.
    painter.drawText(QRectF(0, layout.paintArea.height() - layout.footerHeight, width, layout.footerHeight),
                     Qt::AlignCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(layout.pageCount));
}

}  // namespace

QFont summaryFont(double pointSize, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing TW MBE"),
                      QStringLiteral("AR PL UMing HK"), QStringLiteral("Noto Sans CJK TC"),
                      QStringLiteral("Microsoft JhengHei"), QStringLiteral("PMingLiU")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void setUpSummaryPrinter(QPrinter& printer) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// Measures every text of the table in the font drawPage will use for it. The result holds for this
// summary and this printer set-up; a change of paper, margins or resolution needs a new layout.
SummaryPageLayout summaryPageLayout(const report::Summary& summary, QPrinter& printer) {
    const PrintedTable table = printedTable(summary);
    SummaryPageLayout layout;
    const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the size is kept: the painter's origin already lies at the corner of the printable
    // area, and the rectangle's own offset would count the margins twice.
    layout.paintArea = QRectF(0, 0, paint.width(), paint.height());

    const QFontMetricsF title = metrics(summaryFont(kTitlePoints, true), printer);
    const QFontMetricsF header = metrics(summaryFont(kBodyPoints, true), printer);
    const QFontMetricsF body = metrics(summaryFont(kBodyPoints), printer);
    const QFontMetricsF footer = metrics(summaryFont(kFooterPoints), printer);
    layout.titleHeight = title.height() * 1.6;
    // Header and body rows share one height, half as much again as the taller font: 40 pixels make
    // a row of 60.
    layout.rowHeight = std::max(header.height(), body.height()) * (1 + kRowSpacing);
    layout.footerHeight = footer.height() * 1.8;

    // With 1900 pixels left and rows of 60, 31 rows fit and 30 remain beside the header. The lower
    // bound of 1 keeps the page count from dividing by zero on a very small page.
    const double rowSpace = layout.paintArea.height() - layout.titleHeight - layout.footerHeight;
    // The header row takes one row's place on every page.
    layout.rowsPerPage = std::max(1, static_cast<int>(std::floor(rowSpace / layout.rowHeight)) - 1);
    const int rows = static_cast<int>(table.rows.size());  // the totals row too
    // Rounded up: 65 rows at 30 a page give (65 + 29) / 30 = 3 pages.
    layout.pageCount = std::max(1, (rows + layout.rowsPerPage - 1) / layout.rowsPerPage);

    // Each column as wide as its widest text, then all scaled alike to fill the width: narrower
    // than the page, the grid spreads out; wider, long names are cut with "…".
    const double padding = 2 * body.height() * kCellPadding;
    double total = 0;
    for (int c = 0; c < report::kColumnCount; ++c) {
        double w = header.horizontalAdvance(report::cellText(table.headers, c));
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const bool totals = r + 1 == table.rows.size();  // bold
            // The totals are measured in the header's bold font because drawPage draws them in it;
            // measured in the body font they could come out too narrow.
            w = std::max(w, (totals ? header : body).horizontalAdvance(report::cellText(table.rows[r], c)));
        }
        layout.columnWidths[static_cast<size_t>(c)] = w + padding;
        total += w + padding;
    }
    // For a page 3000 wide, columns adding up to 2400 are scaled by 1.25, and columns adding up to
    // 3750 by 0.8. The padding keeps the total above zero even when the texts are empty.
    const double scale = layout.paintArea.width() / total;
    for (double& w : layout.columnWidths) w *= scale;
    return layout;
}

QString printTitle(const report::SummaryTitle& title, const QDateTime& printedAt) {
    // Both texts go into one arg() call, so a "%2" inside the company's name is not taken for the
    // place of the time.
    return QCoreApplication::translate("gui::SummaryPrint", "業務銷售統計表　%1　列印於 %2")
        .arg(report::titleText(title), printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

int printSummary(const report::Summary& summary, QPrinter& printer) {
    const SummaryPageLayout layout = summaryPageLayout(summary, printer);
    const PrintedTable printed = printedTable(summary);
    // Taken once, so that the pages carry the same time even when printing runs on into the next
    // minute.
    const QString title = printTitle(summary.title, QDateTime::currentDateTime());
    QPainter painter;
    if (!painter.begin(&printer)) {
        // An output file name means a file is being written; without one the message names the
        // printer.
        const QString file = printer.outputFileName();
        throw platform::Exception(
            file.isEmpty() ? QStringLiteral("Cannot start the printer %1").arg(printer.printerName())
                           : QStringLiteral("Cannot write %1").arg(shown(file)));
    }
    for (int page = 0; page < layout.pageCount; ++page) {
        // The first page is open as soon as the painter has begun, and newPage() before it would
        // put out a blank sheet.
        if (page > 0) printer.newPage();
        drawPage(painter, printed, layout, page, title);
    }
    painter.end();
    return layout.pageCount;
}

void printSummaryToPdf(const report::Summary& table, const QString& path) {
    // The printer writes to a file name of its own.
    platform::writeWholeFileThrough(path, [&](const QString& workPath) {
        // The printer lives inside the callback, so it has let go of the work file by the time the
        // callback returns.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(workPath);
        printer.setCreator(QStringLiteral("salesstats"));
        printer.setDocName(report::titleText(table.title));
        setUpSummaryPrinter(printer);
        printSummary(table, printer);
    });
}

// Nothing is painted here: the dialog asks for its pages once it is shown, and again after
// changes, and each request runs printSummary anew. `dialogs`, when given, must outlive the
// dialog.
QPrintPreviewDialog* createSummaryPrintPreview(const report::Summary& table, QWidget* parent,
                                               platform::Dialogs* dialogs) {
    auto* dialog = new QPrintPreviewDialog(parent);
    dialog->setWindowTitle(
        QCoreApplication::translate("gui::SummaryPrint", "預覽列印 – %1").arg(report::titleText(table.title)));
    // Set up once, before the first painting; what the user then changes stays, and the next
    // painting is laid out for it.
    setUpSummaryPrinter(*dialog->printer());
    // The dialog repaints whenever the user changes the page set-up, so it keeps its own copy.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [table, dialogs](QPrinter* printer) {
                         // No exception may cross Qt's signal delivery: a printer that cannot start
                         // (switched off, out of reach) is reported here.
                         try {
                             printSummary(table, *printer);
                         } catch (const platform::Exception& e) {
                             // The log gets the failure even when there is no `dialogs` to show
                             // it.
                             platform::FailureLog::write(QStringLiteral("print preview"), e.message());
                             if (dialogs) dialogs->showFailure(e.message());
                         }
                     });
    return dialog;
}

void showSummaryPrintPreview(const report::Summary& table, QWidget* parent, platform::Dialogs* dialogs) {
    QPrintPreviewDialog* dialog = createSummaryPrintPreview(table, parent, dialogs);
    dialog->exec();
    // Closing merely hides the dialog; left to its parent, it would keep its copy of the summary
    // for as long as the parent lives.
    delete dialog;
}

}  // namespace gui
