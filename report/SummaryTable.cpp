/*
 * Copies a filled grid into plain text rows and derives from them the title, the totals and the
 * test for figures. Sums start from the texts the grid shows, so each figure cell passes through
 * cellText() and plainFigure() before it counts. The functions share no state: the grid is read
 * once and the later steps work on the copy.
 */
#include "report/SummaryTable.h"

#include "base/Decimal.h"
#include "base/Text.h"
#include "erp/Weeks.h"

namespace report {

SummaryTitle summaryTitle(const QString& companyCode, const calendar::PeriodBoxes& boxes) {
    SummaryTitle title{companyCode, calendar::yearText(boxes), boxes.month, boxes.week, {}, {}};
    // Any other year text leaves both dates invalid, and titleText() then writes the line without
    // them.
    if (const auto year = platform::parseInt32(title.yearText); year && *year >= 1 && *year <= 9999) {
        title.weekFirst = erp::weekStart(static_cast<quint16>(*year), boxes.week);
        title.weekLast = title.weekFirst.addDays(6);
    }
    return title;
}

SummaryTable summaryFromGrid(const platform::GridModel& grid, const SummaryTitle& title) {
    SummaryTable table;
    table.title = title;
    for (int c = 0; c < kColumnCount; ++c) table.headers << grid.cell(c, 0);
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < kColumnCount; ++c) row << grid.cell(c, r);
        table.rows.push_back(row);
    }
    return table;
}

QStringList totalsRow(const SummaryTable& table) {
    QStringList totals(kColumnCount, QString());
    totals[kCodeColumn] = QString::fromUtf8(kTotalsLabel);
    for (int c = kFirstFigureColumn; c < kColumnCount; ++c) {
        // Stays empty until the first readable figure, so a column of blanks totals to blank, not
        // 0; cells 1.5, blank and 2 give 3.5.
        std::optional<platform::Decimal> sum;
        bool exact = true;
        for (const QStringList& row : table.rows) {
            const std::optional<QString> plain = plainFigure(cellText(row, c));
            if (!plain) continue;
            const std::optional<platform::Decimal> figure = platform::Decimal::parse(plain->toStdString());
            if (!figure) {
                // A partial sum would look like a total, so the column's total stays empty.
                exact = false;
                break;
            }
            sum = sum ? sum->add(*figure) : figure;
            if (!sum) {
                exact = false;
                break;
            }
        }
        if (exact && sum) totals[c] = platform::localizedNumber(sum->toPlainString());
    }
    return totals;
}

bool hasFigures(const SummaryTable& table) {
    for (const QStringList& row : table.rows) {
        for (int c = kFirstFigureColumn; c < kColumnCount; ++c) {
            if (!cellText(row, c).isEmpty()) return true;
        }
    }
    return false;
}

}  // namespace report
