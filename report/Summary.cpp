/*
 * Turns the figures of a summary into exact totals, display texts and names. A figure holds an
 * exact decimal or a text, never both, and that choice, made when it is built, decides how it is
 * shown and whether columnTotals() adds it. shownTotals() rests on those sums and lays out its
 * cells as shownCells() does: code, name, then the figures in column order. No state is kept
 * between calls.
 */
#include "report/Summary.h"
#include "report/Words.h"

#include "base/Text.h"

#include <QChar>

namespace report {

StoredFigure StoredFigure::of(const platform::Variant& value) {
    StoredFigure figure;
    figure.exact_ = value.exactNumber();
    // The text is kept only for want of an exact number, so == compares numbers by their decimal
    // alone.
    if (!figure.exact_) figure.text_ = value.asText();
    return figure;
}

StoredFigure StoredFigure::of(const platform::Decimal& value) {
    StoredFigure figure;
    figure.exact_ = value;
    return figure;
}

QString StoredFigure::shownText() const {
    return exact_ ? platform::localizedNumber(exact_->toPlainString()) : text_;
}

QString StoredFigure::plainText() const {
    return exact_ ? QString::fromStdString(exact_->toPlainString()) : text_;
}

bool jobChangesSummary(const SummaryTitle& title, const statistics::JobSpec& job, const calendar::Period& ran) {
    const calendar::Period& shown = title.period;
    // Checked before the job's kind, since week 5 and month 3 come round in every year.
    if (shown.yearText() != ran.yearText()) return false;
    switch (job.period) {
        case calendar::PeriodKind::Week:
            return shown.week() == ran.week();
        case calendar::PeriodKind::Month:
            return shown.month() == ran.month();
        case calendar::PeriodKind::Year:
            return true;
    }
    return true;
}

QString salespersonLabel(const QString& code, const QString& name) {
    const QString shownCode = platform::visibleText(code);
    return name.isEmpty() ? shownCode : shownCode + u' ' + platform::visibleText(name);
}

QString titleText(const SummaryTitle& title) {
    const calendar::Period& p = title.period;
    QString text = tr("公司 %1　%2 年 %3 月　第 %4 週")
                       .arg(platform::visibleText(title.companyCode), p.yearText())
                       .arg(p.month())
                       .arg(p.week());
    // The days the week's figures count: within the year, so a week at the year's turn is a part.
    if (const auto week = p.days(calendar::PeriodKind::Week)) {
        text += QStringLiteral("（%1 ~ %2）")
                    .arg(week->first.toString(Qt::ISODate), week->last.toString(Qt::ISODate));
    }
    return text;
}

QString safeSheetName(const QString& raw) {
    QString name;
    for (QChar c : platform::visibleText(raw)) {
        static const QString forbidden = QStringLiteral("[]:*?/\\");
        name += (forbidden.contains(c) || c.unicode() < 0x20) ? QChar(u'_') : c;
    }
    if (name.startsWith(u'\'')) name[0] = u'_';
    // Excel counts characters, not UTF-16 units: never cut a surrogate pair in two.
    int units = 0;
    // units counts UTF-16 units and chars the characters they make: 40 surrogate pairs stop at 31
    // characters, 62 units. A lone high surrogate at the end counts as one unit, so units never
    // passes the size.
    for (int chars = 0; units < name.size() && chars < 31; ++chars)
        units += name[units].isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
    name.truncate(units);
    // Looked at after the cut, which can leave an apostrophe from the middle of the text at the
    // end.
    if (name.endsWith(u'\'')) name[name.size() - 1] = u'_';
    return name;
}

QString periodName(const SummaryTitle& title) {
    const calendar::Period& p = title.period;
    return safeSheetName(QStringLiteral("%1年%2月第%3週").arg(p.yearText()).arg(p.month()).arg(p.week()));
}

std::vector<std::optional<platform::Decimal>> columnTotals(const Summary& summary) {
    std::vector<std::optional<platform::Decimal>> totals(kFigureColumns);
    for (size_t c = 0; c < kFigureColumns; ++c) {
        std::optional<platform::Decimal> sum;
        for (const SummaryRow& row : summary.rows) {
            const std::optional<platform::Decimal>& figure = row.figures[c].exact();
            if (!figure) continue;
            // The first number starts the sum, so absent, 5 and 7 give 12, and a column without
            // numbers has no total instead of 0.
            sum = sum ? sum->add(*figure) : figure;
            // Without leaving the loop, the next figure would start a new sum and give a partial
            // total.
            if (!sum) break;  // beyond exact arithmetic: no total rather than a wrong one
        }
        totals[c] = sum;
    }
    return totals;
}

bool hasFigures(const Summary& summary) {
    for (const SummaryRow& row : summary.rows) {
        for (const StoredFigure& figure : row.figures) {
            // A stored 0 counts, and so does a text that is no number.
            if (figure.present()) return true;
        }
    }
    return false;
}

QStringList shownCells(const SummaryRow& row) {
    QStringList cells{platform::visibleText(row.code), platform::visibleText(row.name)};
    for (const StoredFigure& figure : row.figures) cells << figure.shownText();
    return cells;
}

QStringList shownTotals(const Summary& summary) {
    QStringList cells{QString::fromUtf8(kTotalsLabel), QString()};
    for (const std::optional<platform::Decimal>& total : columnTotals(summary))
        cells << (total ? platform::localizedNumber(total->toPlainString()) : QString());
    return cells;
}

}  // namespace report
