#pragma once

#include "db/Variant.h"
#include "report/Summary.h"

#include <QStringList>
#include <vector>

// A summary of company C01 for a period, from rows as FADMXX and CMSMV hold them: the code, the
// name, then each figure column's stored value as text ("" where there is none; a text that is no
// number stays one, as the engine reads it). A short row has no figures beyond its end.
inline report::Summary summaryOf(const calendar::Period& period, const std::vector<QStringList>& rows) {
    report::Summary summary;
    summary.title = {QStringLiteral("C01"), period};
    for (const QStringList& cells : rows) {
        report::SummaryRow row{report::cellText(cells, report::kCodeColumn),
                               report::cellText(cells, report::kNameColumn),
                               std::vector<report::StoredFigure>(report::kFigureColumns)};
        for (const report::FigureColumn& column : report::figureColumns()) {
            const QString stored = report::cellText(cells, column.column);
            if (!stored.isEmpty())
                row.figures[column.index] = report::StoredFigure::of(platform::Variant::text(stored));
        }
        summary.rows.push_back(std::move(row));
    }
    return summary;
}

// The same for the year text `year`, week 1 and month 1.
inline report::Summary summaryOf(const QString& year, const std::vector<QStringList>& rows) {
    return summaryOf(calendar::Period::fromBoxes(year, 1, 1), rows);
}
