#pragma once

// The sales summary as data: what export, printing and the attainment view take from the window's
// grid after a fill. Nothing here touches the grid itself, so these pieces work on a copy.

#include "calendar/Period.h"
#include "report/SummaryColumns.h"
#include "uimodel/GridModel.h"

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace report {

// What the fill was asked for.
struct SummaryTitle {
    QString companyCode;
    QString yearText;  // the trimmed year text, e.g. "2024"
    qint32 month = 0;
    qint32 week = 0;
    QDate weekFirst, weekLast;  // the Sunday and Saturday of that week
};

// The summary as the grid shows it after a fill that found rows.
struct SummaryTable {
    SummaryTitle title;
    QStringList headers;            // the nine header texts
    std::vector<QStringList> rows;  // nine cell texts each, exactly as shown
    // The run stamp of the year quantities shown (XX006 of their latest run); empty when they
    // carry none or it is not known.
    QString yearFiguresStamp;
};

// A cell of a row; a row shorter than nine cells reads as empty beyond its end.
inline QString cellText(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

// One line: company, year, month, week and the week's dates. The dates are ISO so that a file
// carrying the title means the same week in every locale.
inline QString titleText(const SummaryTitle& t) {
    QString text = QStringLiteral("公司 %1　%2 年 %3 月　第 %4 週")
                       .arg(t.companyCode, t.yearText)
                       .arg(t.month)
                       .arg(t.week);
    if (t.weekFirst.isValid() && t.weekLast.isValid()) {
        text += QStringLiteral("（%1 ~ %2）")
                    .arg(t.weekFirst.toString(Qt::ISODate), t.weekLast.toString(Qt::ISODate));
    }
    return text;
}

// The period in a short name that serves both as the Excel sheet's name and in the names of
// saved files: at most 31 characters, none of []:*?/\ or the control characters, and no apostrophe
// at either end (Excel refuses both; no file system takes "/"). The year text is the user's, so
// anything in it that either would refuse becomes "_". safeSheetName() makes any text such a name.
inline QString safeSheetName(const QString& raw) {
    QString name;
    for (QChar c : raw) {
        static const QString forbidden = QStringLiteral("[]:*?/\\");
        name += (forbidden.contains(c) || c.unicode() < 0x20) ? QChar(u'_') : c;
    }
    if (name.startsWith(u'\'')) name[0] = u'_';
    // Excel counts characters, not UTF-16 units: never cut a surrogate pair in two.
    int units = 0;
    for (int chars = 0; units < name.size() && chars < 31; ++chars)
        units += name[units].isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
    name.truncate(units);
    if (name.endsWith(u'\'')) name[name.size() - 1] = u'_';
    return name;
}
inline QString periodName(const SummaryTitle& t) {
    return safeSheetName(QStringLiteral("%1年%2月第%3週").arg(t.yearText).arg(t.month).arg(t.week));
}

// A figure cell as a plain decimal text with "." as separator ("-3622238.5"), read with the
// user's decimal separator as the grid shows it; nothing for an empty cell or a text that is not a
// plain decimal (digits, one optional separator, an optional sign). Blanks around are ignored.
inline std::optional<QString> plainFigure(const QString& shown, const QLocale& locale = QLocale()) {
    const QString text = shown.trimmed();
    const QString point = locale.decimalPoint();
    QString plain;
    plain.reserve(text.size());
    int digits = 0;
    bool separator = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
            plain += c;
        } else if (i == 0 && (c == u'-' || c == u'+')) {
            if (c == u'-') plain += c;
        } else if (!separator && text.mid(i, point.size()) == point) {
            separator = true;
            plain += u'.';
            i += point.size() - 1;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return plain;
}

// The totals row: kTotalsLabel and, for each figure column, the exact sum of the figures it shows,
// as the grid shows a figure (the user's decimal separator, no digit grouping); empty where the
// column has no figure, or a sum beyond exact arithmetic. The label stands in column 0.
inline constexpr const char* kTotalsLabel = "合計";
QStringList totalsRow(const SummaryTable& table);

// Whether any salesperson has a figure or a target in the table; a period for which no job has
// run shows salespeople with nothing beside their names.
bool hasFigures(const SummaryTable& table);

// The title of a fill for a company and the period boxes it read; the week's dates only for a year
// text that is a year.
SummaryTitle summaryTitle(const QString& companyCode, const calendar::PeriodBoxes& boxes);

// The summary as a grid shows it: the header row and every salesperson row under the row count.
SummaryTable summaryFromGrid(const platform::GridModel& grid, const SummaryTitle& title);

}  // namespace report
