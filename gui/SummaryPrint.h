#pragma once

// Printing the sales summary: on paper, into the print preview, or as a PDF file.

#include "report/Summary.h"

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>
#include <array>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace platform {
class Dialogs;
}

namespace gui {

// A font that shows Latin text, digits and Traditional Chinese: Liberation Sans (Arial's metrics)
// first, then the Chinese fonts a machine may have, AR PL UMing (Debian's fonts-arphic-uming)
// before the Windows ones. Qt takes each character from the first family that has it, so the
// digits stay in one font and the Chinese never print as boxes.
QFont summaryFont(double pointSize, bool bold = false);

// Where everything goes on a page, in the printer's device pixels, relative to the printable
// area. Every page has the title, the header row, up to rowsPerPage rows (the salespeople's, then
// the totals) and the page number "n / pageCount" in the footer.
struct SummaryPageLayout {
    QRectF paintArea;  // the printable area; (0, 0) is its top left
    double titleHeight = 0;
    double rowHeight = 0;  // the header row and each salesperson row
    double footerHeight = 0;
    std::array<double, report::kColumnCount> columnWidths{};
    int rowsPerPage = 0;
    int pageCount = 0;
};

// Sets `printer` to A4 landscape with 10 mm margins.
void setUpSummaryPrinter(QPrinter& printer);
// The layout of `summary` on `printer` as it is set up now.
SummaryPageLayout summaryPageLayout(const report::Summary& summary, QPrinter& printer);
// Prints every page on `printer` as it is set up; fails with platform::Exception when the printer
// cannot be started. Gives the number of pages printed.
int printSummary(const report::Summary& summary, QPrinter& printer);
// The title over every page: the report's name, company, period and when it was printed.
QString printTitle(const report::SummaryTitle& title, const QDateTime& printedAt);

// The summary as a PDF file, A4 landscape; the file appears complete or not at all, like the
// other exports. Fails with platform::Exception naming the file.
void printSummaryToPdf(const report::Summary& summary, const QString& path);

// A print preview of a copy of `summary`, its printer set up as above; the caller shows it (open()
// or exec()) and owns it. A printer that cannot start when the user prints from the preview is
// reported through `dialogs` (when given).
QPrintPreviewDialog* createSummaryPrintPreview(const report::Summary& summary, QWidget* parent,
                                               platform::Dialogs* dialogs = nullptr);
// Shows that preview modally and deletes it when it closes.
void showSummaryPrintPreview(const report::Summary& summary, QWidget* parent,
                             platform::Dialogs* dialogs = nullptr);

}  // namespace gui
