#include "report/SummaryMail.h"

#include "report/SummaryColumns.h"
#include "report/SummaryExport.h"
#include "report/Words.h"

#include <algorithm>

namespace report {
namespace {

// A row of the mail: a label and its value, as text and as an HTML table row.
struct Line {
    QString label;
    QString value;
};

QString htmlTable(const std::vector<Line>& lines) {
    QString html = QStringLiteral("<table cellpadding=\"4\" style=\"border-collapse:collapse\">");
    for (const Line& line : lines)
        html += QStringLiteral("<tr><td>%1</td><td style=\"text-align:right\">%2</td></tr>")
                    .arg(line.label.toHtmlEscaped(), line.value.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

QString textTable(const std::vector<Line>& lines) {
    QString text;
    for (const Line& line : lines) text += QStringLiteral("  %1　%2\n").arg(line.label, line.value);
    return text;
}

}  // namespace

QString summaryMailAttachmentName(const Summary& summary) {
    return tr("業務銷售統計_%1.xlsx").arg(periodName(summary.title));
}

SummaryMailText summaryMail(const Summary& summary, const AttainmentReport& attainment,
                            const std::optional<TrendTable>& changes) {
    SummaryMailText mail;
    const QString title = titleText(summary.title);
    mail.subject = tr("業務銷售統計　%1").arg(title);

    // The team's totals, each figure column grouped with its places.
    std::vector<Line> totals;
    const QStringList sums = groupedTotals(summary, figurePlaces(summary));
    for (const FigureColumn& column : figureColumns()) {
        const QString& sum = sums[2 + static_cast<qsizetype>(column.index)];
        totals.push_back({headerTexts()[column.column], sum.isEmpty() ? QStringLiteral("-") : sum});
    }

    // Attainment to date and who is behind the pace, the furthest behind first.
    const Attainment& team = attainment.total;
    const QString teamAttainment =
        team.pace == Pace::NoTarget
            ? tr("沒有年目標值")
            : tr("團隊 %1，%2（計至 %3）").arg(percentText(team), paceText(team.pace),
                                               attainment.paceDate.toString(Qt::ISODate));
    std::vector<const Attainment*> behind;
    for (const Attainment& row : attainment.rows) {
        if (row.pace == Pace::Behind) behind.push_back(&row);
    }
    std::stable_sort(behind.begin(), behind.end(),
                     [](const Attainment* a, const Attainment* b) { return a->percentTenths < b->percentTenths; });
    std::vector<Line> behindLines;
    for (const Attainment* row : behind) behindLines.push_back({salespersonLabel(row->code, row->name), percentText(*row)});

    // The largest changes of the chosen week's amount against the same week a year earlier.
    std::vector<Line> changeLines;
    QString changesTitle;
    if (changes && !changes->periods.empty()) {
        const TrendTable& t = *changes;
        const size_t chosen = t.periods.size() - 1;
        changesTitle = tr("與去年同期相比變化最大（%1，%2 對 %3）")
                           .arg(measureName(t.request.measure), periodLabel(t.request.kind, t.periods.back()),
                                periodLabel(t.request.kind, t.yearAgo));
        struct Change {
            const TrendRow* row;
            platform::Decimal difference;
        };
        const int places = figurePlaces(t);
        std::vector<Change> found;
        for (const TrendRow& row : t.rows) {
            const platform::Decimal now = row.figures[chosen].value_or(platform::Decimal());
            const platform::Decimal before = row.figures.back().value_or(platform::Decimal());
            const auto negated = before.multiply(platform::Decimal::fromInt(-1));
            const auto difference = negated ? now.add(*negated) : std::nullopt;
            if (difference && difference->sign() != 0) found.push_back({&row, *difference});
        }
        std::stable_sort(found.begin(), found.end(), [](const Change& a, const Change& b) {
            const auto magnitude = [](const platform::Decimal& d) {
                return d.sign() < 0 ? d.multiply(platform::Decimal::fromInt(-1)).value_or(d) : d;
            };
            return magnitude(b.difference).compare(magnitude(a.difference)) < 0;
        });
        if (found.size() > kMailChanges) found.resize(kMailChanges);
        for (const Change& change : found) {
            QString value = (change.difference.sign() > 0 ? QStringLiteral("+") : QString()) +
                            platform::groupedNumber(change.difference, places);
            if (change.row->change) value += QStringLiteral("（%1 %）").arg(changeText(change.row->change));
            changeLines.push_back({salespersonLabel(change.row->code, change.row->name), value});
        }
        if (const QString note = toDateNote(t); !note.isEmpty()) changesTitle += u'\n' + note;
    }

    const QString totalsTitle = tr("團隊合計");
    const QString attainmentTitle = tr("年度達成率");
    const QString behindTitle = tr("落後進度的業務（%1 位）").arg(behind.size());
    const QString attached = tr("附件是本期的業務銷售統計表（Excel）。");

    mail.text = title + QStringLiteral("\n\n") + totalsTitle + u'\n' + textTable(totals) + u'\n' + attainmentTitle +
                QStringLiteral("：") + teamAttainment + QStringLiteral("\n\n") + behindTitle + u'\n' +
                (behindLines.empty() ? tr("  沒有\n") : textTable(behindLines));
    if (!changesTitle.isEmpty())
        mail.text += u'\n' + changesTitle + u'\n' + (changeLines.empty() ? tr("  沒有\n") : textTable(changeLines));
    mail.text += u'\n' + attached + u'\n';

    mail.html = QStringLiteral("<html><body><h2>%1</h2><h3>%2</h3>%3<h3>%4</h3><p>%5</p><h3>%6</h3>%7")
                    .arg(title.toHtmlEscaped(), totalsTitle.toHtmlEscaped(), htmlTable(totals),
                         attainmentTitle.toHtmlEscaped(), teamAttainment.toHtmlEscaped(),
                         behindTitle.toHtmlEscaped(),
                         behindLines.empty() ? QStringLiteral("<p>%1</p>").arg(tr("沒有").toHtmlEscaped())
                                             : htmlTable(behindLines));
    if (!changesTitle.isEmpty())
        mail.html += QStringLiteral("<h3>%1</h3>%2")
                         .arg(changesTitle.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")),
                              changeLines.empty() ? QStringLiteral("<p>%1</p>").arg(tr("沒有").toHtmlEscaped())
                                                  : htmlTable(changeLines));
    mail.html += QStringLiteral("<p>%1</p></body></html>").arg(attached.toHtmlEscaped());
    return mail;
}

}  // namespace report
