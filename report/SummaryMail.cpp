#include "report/SummaryMail.h"

#include "report/SummaryColumns.h"
#include "report/SummaryExport.h"
#include "report/Words.h"

#include <algorithm>
#include <limits>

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

// The year quantity as a share of the target to date, for ordering those behind it; nothing due
// puts one who sold less than nothing first.
double shareOfPace(const Attainment& row) {
    return row.expected > 0 ? row.actual / row.expected : -std::numeric_limits<double>::infinity();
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

    // Attainment to date, and the pace named: the share of the year's target due by the pace date
    // and what it is made of (month targets, the seasonal profile or the days).
    const Attainment& team = attainment.total;
    QString teamAttainment;
    QString paceLine;
    switch (team.pace) {
        case Pace::NoTarget:
            teamAttainment = tr("沒有年目標值");
            break;
        case Pace::NoFigures:
            teamAttainment = paceText(team.pace);
            break;
        case Pace::Behind:
        case Pace::OnPace:
            teamAttainment = tr("團隊 %1，%2").arg(percentText(team), paceText(team.pace));
            paceLine = tr("達標進度：全年目標的 %1（計至 %2），進度依%3")
                           .arg(teamDueShareText(attainment), attainment.paceDate.toString(Qt::ISODate),
                                paceSourcesText(attainment));
            break;
    }
    // Who is behind the pace: the furthest behind first (the lowest share of their target to date,
    // which differs from the share of the annual target where the paces do), the first
    // kMailBehind of them named with how much they are short.
    std::vector<const Attainment*> behind;
    for (const Attainment& row : attainment.rows) {
        if (row.pace == Pace::Behind) behind.push_back(&row);
    }
    std::stable_sort(behind.begin(), behind.end(),
                     [](const Attainment* a, const Attainment* b) { return shareOfPace(*a) < shareOfPace(*b); });
    std::vector<Line> behindLines;
    for (size_t i = 0; i < behind.size() && i < kMailBehind; ++i) {
        const Attainment& row = *behind[i];
        behindLines.push_back(
            {salespersonLabel(row.code, row.name), tr("%1，比進度少 %2").arg(percentText(row), row.shortfallText)});
    }
    const QString behindMore =
        behind.size() > kMailBehind ? tr("……另有 %1 位").arg(behind.size() - kMailBehind) : QString();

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

    const QString none = tr("沒有");
    // The short parts first, the changes before the list of who is behind.
    mail.text = title + QStringLiteral("\n\n") + totalsTitle + u'\n' + textTable(totals) + u'\n' + attainmentTitle +
                QStringLiteral("：") + teamAttainment + u'\n';
    if (!paceLine.isEmpty()) mail.text += paceLine + u'\n';
    if (!changesTitle.isEmpty())
        mail.text += u'\n' + changesTitle + u'\n' +
                     (changeLines.empty() ? QStringLiteral("  %1\n").arg(none) : textTable(changeLines));
    mail.text += u'\n' + behindTitle + u'\n' +
                 (behindLines.empty() ? QStringLiteral("  %1\n").arg(none) : textTable(behindLines));
    if (!behindMore.isEmpty()) mail.text += QStringLiteral("  %1\n").arg(behindMore);
    mail.text += u'\n' + attached + u'\n';

    const auto paragraph = [](const QString& text) { return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()); };
    mail.html = QStringLiteral("<html><body><h2>%1</h2><h3>%2</h3>%3<h3>%4</h3>%5")
                    .arg(title.toHtmlEscaped(), totalsTitle.toHtmlEscaped(), htmlTable(totals),
                         attainmentTitle.toHtmlEscaped(), paragraph(teamAttainment));
    if (!paceLine.isEmpty()) mail.html += paragraph(paceLine);
    if (!changesTitle.isEmpty())
        mail.html += QStringLiteral("<h3>%1</h3>%2")
                         .arg(changesTitle.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")),
                              changeLines.empty() ? paragraph(none) : htmlTable(changeLines));
    mail.html += QStringLiteral("<h3>%1</h3>%2")
                     .arg(behindTitle.toHtmlEscaped(), behindLines.empty() ? paragraph(none) : htmlTable(behindLines));
    if (!behindMore.isEmpty()) mail.html += paragraph(behindMore);
    mail.html += QStringLiteral("%1</body></html>").arg(paragraph(attached));
    return mail;
}

}  // namespace report
