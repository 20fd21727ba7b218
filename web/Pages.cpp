#include "web/Pages.h"

#include "base/Decimal.h"
#include "base/Text.h"
#include "erp/Weeks.h"
#include "report/PeriodState.h"
#include "report/SummaryColumns.h"
#include "report/SummaryExport.h"
#include "report/SummaryRead.h"
#include "web/Html.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace web {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("web", text);
}

// A whole number of at most `digits` digits, without a sign or blanks, within [low, high].
std::optional<int> strictNumber(const std::optional<QString>& text, int digits, int low, int high) {
    if (!text || text->size() > digits) return std::nullopt;
    const std::optional<qint64> value = platform::parseDigits(*text, low, high);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

QString link(const QString& href, const QString& text, const QString& attributes = QString()) {
    return QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(escaped(href), attributes, escaped(text));
}

// The chart's data for the site's script, in an element the page does not run.
QString chartData(const QJsonObject& data) {
    return QStringLiteral("<script type=\"application/json\" id=\"chart-data\">%1</script>").arg(jsonInHtml(data));
}

double chartNumber(const std::optional<platform::Decimal>& figure) {
    return figure ? QString::fromStdString(figure->toString()).toDouble() : 0;
}

}  // namespace

QString siteName() {
    return tr("業務銷售統計");
}

QString document(const Frame& frame, const QString& content) {
    return QString::fromUtf8(documentBytes(frame, content.toUtf8()));
}

QByteArray documentBytes(const Frame& frame, const QByteArray& content) {
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>%2</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n"
                       "<link rel=\"icon\" href=\"/static/icon.svg\" type=\"image/svg+xml\">\n</head>\n<body>\n")
                       .arg(QLatin1String(languageTag(frame.language)),
                            escaped(frame.title.isEmpty() ? siteName() : frame.title + QStringLiteral(" - ") + siteName()));
    html += QStringLiteral("<header class=\"site\">\n<p class=\"name\">%1</p>\n").arg(escaped(siteName()));
    if (!frame.login.isEmpty()) {
        const QString period = frame.periodQuery.isEmpty() ? QString() : u'?' + frame.periodQuery;
        html += QStringLiteral("<nav aria-label=\"%1\"><ul>\n").arg(escaped(tr("頁面")));
        const struct {
            const char* section;
            const char* path;
            const char* text;
        } sections[] = {{"summary", "/summary", QT_TRANSLATE_NOOP("web", "銷售統計表")},
                        {"trend", "/trend", QT_TRANSLATE_NOOP("web", "銷售趨勢")},
                        {"attainment", "/attainment", QT_TRANSLATE_NOOP("web", "業績達成率")},
                        {"jobs", "/jobs", QT_TRANSLATE_NOOP("web", "執行統計作業")}};
        for (const auto& s : sections) {
            if (QLatin1String(s.section) == QLatin1String("jobs") && !frame.offerJobs) continue;
            const bool current = frame.section == QLatin1String(s.section);
            html += QStringLiteral("<li>%1</li>\n")
                        .arg(link(QLatin1String(s.path) + period, tr(s.text),
                                  current ? QStringLiteral(" aria-current=\"page\"") : QString()));
        }
        html += QStringLiteral("</ul></nav>\n");
        html += QStringLiteral(
                    "<form class=\"user\" method=\"post\" action=\"/sign-out\"><span>%1</span> "
                    "<input type=\"hidden\" name=\"csrf\" value=\"%2\"><button type=\"submit\">%3</button></form>\n")
                    .arg(escaped(tr("%1（公司 %2）").arg(frame.login, platform::visibleText(frame.companyCode))),
                         QString::fromLatin1(frame.csrf), escaped(tr("登出")));
    }
    html += QStringLiteral("</header>\n<main id=\"content\">\n");
    QString tail = QStringLiteral("</main>\n");
    if (frame.charts) tail += QStringLiteral("<script src=\"/static/chart.min.js\"></script>\n");
    if (frame.charts || frame.script) tail += QStringLiteral("<script src=\"/static/site.js\"></script>\n");
    tail += QStringLiteral("</body>\n</html>\n");
    const QByteArray head = html.toUtf8();
    const QByteArray end = tail.toUtf8();
    QByteArray bytes;
    bytes.reserve(head.size() + content.size() + end.size());
    return bytes.append(head).append(content).append(end);
}

// ---------------------------------------------------------------------------------------------
// The period

QString PeriodChoice::query() const {
    return queryString({{"year", yearText}, {"month", QString::number(month)}, {"week", QString::number(week)}});
}

PeriodChoice periodChoice(const std::function<std::optional<QString>(const char* name)>& value,
                          const calendar::DefaultPeriod& fallback) {
    PeriodChoice choice{fallback.yearText, fallback.month, fallback.week, {}};
    const std::optional<QString> year = value("year");
    const std::optional<QString> month = value("month");
    const std::optional<QString> week = value("week");
    if (year) choice.yearText = year->trimmed();
    if (year && !strictNumber(choice.yearText, 4, calendar::kFirstYear, calendar::kLastYear))
        choice.problem = tr("年份須是 1 到 9999 的數字。");
    if (month) {
        if (const auto m = strictNumber(month, 2, 1, 12)) {
            choice.month = *m;
        } else {
            choice.problem = tr("月份須是 1 到 12 的數字。");
        }
    }
    if (week) {
        if (const auto w = strictNumber(week, 2, 1, calendar::kLastWeek)) {
            choice.week = *w;
        } else {
            choice.problem = tr("週數須是 1 到 53 的數字。");
        }
    }
    return choice;
}

QString periodForm(const QString& action, const PeriodChoice& choice, const QString& extra, const QString& button) {
    QString months;
    for (int m = 1; m <= 12; ++m)
        months += QStringLiteral("<option value=\"%1\"%2>%1</option>").arg(m).arg(m == choice.month ? QStringLiteral(" selected") : QString());
    // Each week with its days, Sunday to Saturday, as the window's labels show them.
    const std::optional<int> year = strictNumber(choice.yearText, 4, calendar::kFirstYear, calendar::kLastYear);
    QString weeks;
    for (int w = 1; w <= calendar::kLastWeek; ++w) {
        QString text = QString::number(w);
        if (year) {
            const QDate first = erp::weekStart(*year, w);
            text = tr("%1（%2 ~ %3）").arg(w).arg(calendar::labelText(first), calendar::labelText(first.addDays(6)));
        }
        weeks += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                     .arg(w)
                     .arg(w == choice.week ? QStringLiteral(" selected") : QString(), escaped(text));
    }
    QString form = QStringLiteral(
                       "<form class=\"period\" method=\"get\" action=\"%1\">\n"
                       "<label>%2 <input name=\"year\" value=\"%3\" inputmode=\"numeric\" size=\"5\" maxlength=\"4\" "
                       "required></label>\n"
                       "<label>%4 <select name=\"month\">%5</select></label>\n"
                       "<label>%6 <select name=\"week\">%7</select></label>\n%8"
                       "<button type=\"submit\">%9</button>\n</form>\n")
                       .arg(escaped(action), escaped(tr("年")), escaped(choice.yearText), escaped(tr("月")), months,
                            escaped(tr("週")), weeks, extra, escaped(button.isEmpty() ? tr("查詢") : button));
    if (!choice.problem.isEmpty())
        form += QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>\n").arg(escaped(choice.problem));
    return form;
}

QString messageContent(const QString& heading, const QString& text, const QString& href, const QString& linkText) {
    QString content = QStringLiteral("<h1>%1</h1>\n<p>%2</p>\n").arg(escaped(heading), escaped(text));
    if (!href.isEmpty()) content += QStringLiteral("<p>%1</p>\n").arg(link(href, linkText));
    return content;
}

// ---------------------------------------------------------------------------------------------
// Signing in

QString signInContent(bool byLink, const QByteArray& formToken, const QString& message) {
    QString content = QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("登入")));
    if (!message.isEmpty())
        content += QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>\n").arg(escaped(message));
    if (byLink) {
        return content + QStringLiteral("<p>%1</p>\n").arg(escaped(
                             tr("這個示範網站以一次性的登入連結登入：請開啟啟動網站時印出的連結。")));
    }
    return content + QStringLiteral(
                         "<form class=\"sign-in\" method=\"post\" action=\"/sign-in\">\n"
                         "<input type=\"hidden\" name=\"csrf\" value=\"%1\">\n"
                         "<p><label>%2<br><input name=\"login\" autocomplete=\"username\" required autofocus "
                         "maxlength=\"128\"></label></p>\n"
                         "<p><label>%3<br><input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
                         "maxlength=\"128\"></label></p>\n"
                         "<p><button type=\"submit\">%4</button></p>\n</form>\n"
                         "<p class=\"note\">%5</p>\n")
                         .arg(QString::fromLatin1(formToken), escaped(tr("SQL Server 登入名稱")), escaped(tr("密碼")),
                              escaped(tr("登入")),
                              escaped(tr("以您自己的 SQL Server 登入：資料庫決定您能看到與執行什麼。")));
}

// ---------------------------------------------------------------------------------------------
// The summary

QString summaryContent(const session::SummaryFill& fill, const PeriodChoice& choice) {
    const report::Summary& summary = fill.reading.summary;
    const calendar::Period& period = summary.title.period;
    QString content = QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("業務銷售統計表")));
    content += periodForm(QStringLiteral("/summary"), choice);
    content += QStringLiteral("<p class=\"title\">%1</p>\n").arg(escaped(report::titleText(summary.title)));
    // The period's state, as the window's status line says it.
    QString state = fill.stateProblem.isEmpty() ? report::periodStateText(fill.states)
                                                : tr("無法讀取期間狀態：%1").arg(fill.stateProblem);
    if (const QString partWeek = period.partWeekText(); !partWeek.isEmpty()) state = partWeek + QStringLiteral("　") + state;
    content += QStringLiteral("<p class=\"state\" role=\"status\">%1</p>\n").arg(escaped(state));
    if (summary.rows.empty()) {
        return content + QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>\n")
                             .arg(escaped(QString::fromUtf8(report::kNoDataText)));
    }
    const std::vector<int> places = report::figurePlaces(summary);
    QString table = QStringLiteral("<table class=\"figures\">\n<caption>%1</caption>\n<thead><tr>")
                        .arg(escaped(report::titleText(summary.title)));
    for (const QString& header : report::headerTexts())
        table += QStringLiteral("<th scope=\"col\">%1</th>").arg(escaped(header));
    table += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const report::SummaryRow& row : summary.rows) {
        const QStringList cells = report::groupedCells(row, places);
        table += QStringLiteral("<tr><th scope=\"row\">%1</th><td>%2</td>")
                     .arg(escaped(report::cellText(cells, report::kCodeColumn)),
                          escaped(report::cellText(cells, report::kNameColumn)));
        for (const report::FigureColumn& column : report::figureColumns()) {
            const QString text = report::cellText(cells, column.column);
            // A job's figure leads to the orders behind it; a target is no orders' sum.
            if (!text.isEmpty() && !report::isTargetColumn(column) && period.year()) {
                const QString href = QStringLiteral("/orders?") + choice.query() + u'&' +
                                     queryString({{"job", QLatin1String(column.job->code)}, {"code", row.code}});
                table += QStringLiteral("<td class=\"n\">%1</td>")
                             .arg(link(href, text,
                                       QStringLiteral(" title=\"%1\"").arg(escaped(tr("%1 的訂單明細").arg(platform::visibleText(row.code))))));
            } else {
                table += QStringLiteral("<td class=\"n\">%1</td>").arg(escaped(text));
            }
        }
        table += QStringLiteral("</tr>\n");
    }
    const QStringList totals = report::groupedTotals(summary, places);
    table += QStringLiteral("</tbody>\n<tfoot><tr><th scope=\"row\">%1</th><td></td>")
                 .arg(escaped(report::cellText(totals, report::kCodeColumn)));
    for (const report::FigureColumn& column : report::figureColumns())
        table += QStringLiteral("<td class=\"n\">%1</td>").arg(escaped(report::cellText(totals, column.column)));
    table += QStringLiteral("</tr></tfoot>\n</table>\n");
    content += QStringLiteral("<div class=\"scroll\">\n") + table + QStringLiteral("</div>\n");
    content += QStringLiteral("<p class=\"actions\">%1 · %2</p>\n")
                   .arg(link(QStringLiteral("/summary.xlsx?") + choice.query(), tr("下載 Excel")),
                        link(QStringLiteral("/summary.csv?") + choice.query(), tr("下載 CSV")));
    return content;
}

// ---------------------------------------------------------------------------------------------
// The trend

namespace {

struct RangeChoice {
    const char* value;
    calendar::PeriodKind kind;
    int count;
};
constexpr RangeChoice kRanges[] = {
    {"w4", calendar::PeriodKind::Week, 4},    {"w8", calendar::PeriodKind::Week, 8},
    {"w13", calendar::PeriodKind::Week, 13},  {"w26", calendar::PeriodKind::Week, 26},
    {"w52", calendar::PeriodKind::Week, 52},  {"m3", calendar::PeriodKind::Month, 3},
    {"m6", calendar::PeriodKind::Month, 6},   {"m12", calendar::PeriodKind::Month, 12},
    {"m24", calendar::PeriodKind::Month, 24},
};
const struct {
    const char* value;
    report::TrendMeasure measure;
} kMeasures[] = {{"amount", report::TrendMeasure::Amount},
                 {"quantity", report::TrendMeasure::Quantity},
                 {"amount2", report::TrendMeasure::SecondAmount}};

QString rangeValue(const TrendChoice& choice) {
    return (choice.kind == calendar::PeriodKind::Week ? QStringLiteral("w") : QStringLiteral("m")) +
           QString::number(choice.count);
}

QString measureValue(report::TrendMeasure measure) {
    for (const auto& m : kMeasures)
        if (m.measure == measure) return QLatin1String(m.value);
    return {};
}

QString rangeText(const RangeChoice& range) {
    return range.kind == calendar::PeriodKind::Week ? tr("%1 週").arg(range.count) : tr("%1 個月").arg(range.count);
}

// The most salespeople the chart draws beside the totals: more lines are no longer told apart.
constexpr size_t kChartLines = 10;

}  // namespace

QString TrendChoice::query() const {
    return queryString({{"measure", measureValue(measure)}, {"range", rangeValue(*this)}, {"filter", filter}});
}

TrendChoice trendChoice(const std::function<std::optional<QString>(const char* name)>& value) {
    TrendChoice choice;
    if (const auto measure = value("measure")) {
        bool known = false;
        for (const auto& m : kMeasures) {
            if (*measure == QLatin1String(m.value)) {
                choice.measure = m.measure;
                known = true;
            }
        }
        if (!known) choice.problem = tr("沒有這種數字可看。");
    }
    if (const auto range = value("range")) {
        bool known = false;
        for (const RangeChoice& r : kRanges) {
            if (*range == QLatin1String(r.value)) {
                choice.kind = r.kind;
                choice.count = r.count;
                known = true;
            }
        }
        if (!known) choice.problem = tr("沒有這種期間長度可看。");
    }
    if (const auto filter = value("filter")) choice.filter = filter->trimmed().left(64);
    return choice;
}

std::vector<size_t> filteredRows(const report::TrendTable& table, const QString& filter) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const report::TrendRow& row = table.rows[i];
        if (filter.isEmpty() || row.code.contains(filter, Qt::CaseInsensitive) ||
            row.name.contains(filter, Qt::CaseInsensitive))
            rows.push_back(i);
    }
    return rows;
}

QString trendContent(const report::TrendTable& table, const PeriodChoice& period, const TrendChoice& choice) {
    QString extra = QStringLiteral("<label>%1 <select name=\"range\">").arg(escaped(tr("期間")));
    for (const RangeChoice& r : kRanges)
        extra += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                     .arg(QLatin1String(r.value), QLatin1String(r.value) == rangeValue(choice) ? QStringLiteral(" selected") : QString(),
                          escaped(rangeText(r)));
    extra += QStringLiteral("</select></label>\n<label>%1 <select name=\"measure\">").arg(escaped(tr("數字")));
    for (const auto& m : kMeasures)
        extra += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                     .arg(QLatin1String(m.value), m.measure == choice.measure ? QStringLiteral(" selected") : QString(),
                          escaped(report::measureName(m.measure)));
    extra += QStringLiteral("</select></label>\n<label>%1 <input name=\"filter\" value=\"%2\" size=\"10\" maxlength=\"64\"></label>\n")
                 .arg(escaped(tr("篩選代號或名稱")), escaped(choice.filter));
    QString content = QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("銷售趨勢")));
    content += periodForm(QStringLiteral("/trend"), period, extra);
    if (!choice.problem.isEmpty())
        content += QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>\n").arg(escaped(choice.problem));
    content += QStringLiteral("<p class=\"title\">%1</p>\n").arg(escaped(report::trendTitle(table)));
    if (table.rows.empty())
        return content + QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>\n")
                             .arg(escaped(QString::fromUtf8(report::kNoDataText)));

    const std::vector<size_t> shown = filteredRows(table, choice.filter);
    const int places = report::figurePlaces(table);
    const auto figure = [places](const std::optional<platform::Decimal>& value) {
        return value ? platform::groupedNumber(*value, places) : QString();
    };
    const auto change = [](const std::optional<double>& value) {
        return value ? platform::groupingLocale().toString(*value, 'f', 1) : QString();
    };

    // The chart: the chosen salespeople's lines (the largest of the shown period), the subtotal of
    // a filter and the team's total, the period to date marked as such.
    QJsonArray labels;
    for (const report::TrendPeriod& p : table.periods) labels.append(report::periodLabel(table.request.kind, p));
    QJsonArray lines;
    const auto lineOf = [&](const report::TrendRow& row, const QString& label, bool total) {
        QJsonArray values;
        for (size_t i = 0; i < table.periods.size(); ++i) {
            const auto& value = row.figures[i];
            values.append(value ? QJsonValue(chartNumber(value)) : QJsonValue());
        }
        lines.append(QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("values"), values},
                                 {QStringLiteral("total"), total}});
    };
    for (const size_t i : report::topRows(table, shown, kChartLines))
        lineOf(table.rows[i], report::salespersonLabel(table.rows[i].code, table.rows[i].name), false);
    std::optional<report::TrendRow> subtotal;
    if (!choice.filter.isEmpty() && !shown.empty()) {
        subtotal = report::subtotalOf(table, shown);
        lineOf(*subtotal, tr("篩選的 %1 位小計").arg(shown.size()), true);
    }
    lineOf(table.totals, report::teamTotalName(), true);
    QJsonObject chart{{QStringLiteral("kind"), QStringLiteral("lines")},
                      {QStringLiteral("labels"), labels},
                      {QStringLiteral("lines"), lines},
                      {QStringLiteral("measure"), report::measureName(table.request.measure)}};
    if (table.toDate)
        chart.insert(QStringLiteral("toDate"),
                     tr("最後一期只計到 %1").arg(table.toDate->toString(Qt::ISODate)));
    content += QStringLiteral("<figure class=\"chart\"><canvas id=\"chart\" role=\"img\" aria-label=\"%1\"></canvas>"
                              "<figcaption>%2</figcaption></figure>\n")
                   .arg(escaped(report::trendTitle(table)),
                        escaped(table.toDate ? chart.value(QStringLiteral("toDate")).toString() : report::trendTitle(table)));
    content += chartData(chart);

    QString html = QStringLiteral("<table class=\"figures\">\n<caption>%1</caption>\n<thead><tr>")
                       .arg(escaped(report::trendTitle(table)));
    for (const QString& header : report::trendHeaders(table))
        html += QStringLiteral("<th scope=\"col\">%1</th>").arg(escaped(header));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    const auto rowHtml = [&](const report::TrendRow& row, bool footer) {
        QString r = QStringLiteral("<tr><th scope=\"row\">%1</th><td>%2</td>").arg(escapedShown(row.code), escapedShown(row.name));
        for (const auto& value : row.figures) r += QStringLiteral("<td class=\"n\">%1</td>").arg(escaped(figure(value)));
        r += QStringLiteral("<td class=\"n\">%1</td></tr>\n").arg(escaped(change(row.change)));
        Q_UNUSED(footer);
        return r;
    };
    for (const size_t i : shown) html += rowHtml(table.rows[i], false);
    html += QStringLiteral("</tbody>\n<tfoot>\n");
    if (subtotal) html += rowHtml(*subtotal, true);
    html += rowHtml(table.totals, true) + QStringLiteral("</tfoot>\n</table>\n");
    content += QStringLiteral("<div class=\"scroll\">\n") + html + QStringLiteral("</div>\n");
    const QString query = period.query() + u'&' + choice.query();
    content += QStringLiteral("<p class=\"actions\">%1 · %2</p>\n")
                   .arg(link(QStringLiteral("/trend.xlsx?") + query, tr("下載 Excel")),
                        link(QStringLiteral("/trend.csv?") + query, tr("下載 CSV")));
    return content;
}

// ---------------------------------------------------------------------------------------------
// Attainment

QString attainmentContent(const report::AttainmentReport& report, const report::Summary& summary,
                          const PeriodChoice& choice) {
    QString content = QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("業績達成率")));
    content += periodForm(QStringLiteral("/attainment"), choice);
    content += QStringLiteral("<p class=\"title\">%1</p>\n").arg(escaped(report::titleText(summary.title)));
    const report::YearProgress& progress = report.progress;
    content += QStringLiteral("<p class=\"state\" role=\"status\">%1</p>\n")
                   .arg(escaped(tr("進度計到 %1：全年 %2 天已過 %3 天（%4 %）")
                                    .arg(report.paceDate.toString(Qt::ISODate))
                                    .arg(progress.daysInYear)
                                    .arg(progress.elapsedDays)
                                    .arg(QLocale().toString(100.0 * progress.elapsedDays /
                                                                std::max(progress.daysInYear, 1),
                                                            'f', 1))));
    // Which pace, and how it is made to the pace date.
    QStringList paceLines;
    for (const QString& line : QStringList{tr("進度依%1").arg(report::paceSourcesText(report))} + report::paceRuleLines(report))
        paceLines << escaped(line);
    content += QStringLiteral("<p class=\"state\">%1</p>\n").arg(paceLines.join(QStringLiteral("<br>")));
    QJsonArray labels, percents, paces;
    QString table = QStringLiteral("<table class=\"figures\">\n<caption>%1</caption>\n<thead><tr>"
                                   "<th scope=\"col\">%2</th><th scope=\"col\">%3</th><th scope=\"col\">%4</th>"
                                   "<th scope=\"col\">%5</th><th scope=\"col\">%6</th><th scope=\"col\">%7</th></tr></thead>\n<tbody>\n")
                        .arg(escaped(tr("年數量對年目標值")), escaped(tr("業務代號")), escaped(tr("業務名稱")),
                             escaped(tr("年目標值")), escaped(tr("年數量")), escaped(report::percentHeading()), escaped(tr("進度")));
    const auto rowHtml = [](const report::Attainment& row, const char* cell) {
        return QStringLiteral("<tr><%1 scope=\"row\">%2</%1><td>%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td>"
                              "<td class=\"n\">%6</td><td class=\"pace-%7\">%8</td></tr>\n")
            .arg(QLatin1String(cell), escapedShown(row.code), escapedShown(row.name), escaped(row.targetText),
                 escaped(row.yearQuantityText), escaped(report::percentText(row)))
            .arg(static_cast<int>(row.pace))
            .arg(escaped(report::paceText(row.pace)));
    };
    for (const report::Attainment& row : report.rows) {
        table += rowHtml(row, "th");
        if (row.pace == report::Pace::NoTarget) continue;
        labels.append(report::salespersonLabel(row.code, row.name));
        percents.append(row.percent);
        paces.append(row.target > 0 ? 100.0 * row.expected / row.target : 0.0);
    }
    table += QStringLiteral("</tbody>\n<tfoot>") + rowHtml(report.total, "th") + QStringLiteral("</tfoot>\n</table>\n");
    if (!labels.isEmpty()) {
        const QJsonObject chart{{QStringLiteral("kind"), QStringLiteral("bars")},
                                {QStringLiteral("labels"), labels},
                                {QStringLiteral("percents"), percents},
                                {QStringLiteral("pace"), paces},
                                {QStringLiteral("percentLabel"), tr("達成率 (%)")},
                                {QStringLiteral("paceLabel"), tr("應有進度 (%)")}};
        content += QStringLiteral("<figure class=\"chart\"><canvas id=\"chart\" role=\"img\" aria-label=\"%1\"></canvas></figure>\n")
                       .arg(escaped(tr("達成率與應有進度")));
        content += chartData(chart);
    } else {
        content += QStringLiteral("<p class=\"problem\">%1</p>\n").arg(escaped(tr("這一年沒有人有年目標值。")));
    }
    return content + QStringLiteral("<div class=\"scroll\">\n") + table + QStringLiteral("</div>\n");
}

// ---------------------------------------------------------------------------------------------
// The orders behind a figure

QString ordersContent(const report::OrdersBehind& orders, const PeriodChoice& choice) {
    QString content = QStringLiteral("<h1>%1</h1>\n<p class=\"title\">%2</p>\n")
                          .arg(escaped(tr("訂單明細")), escaped(report::ordersTitle(orders)));
    const int places = report::quantityPlaces(orders);
    QString table = QStringLiteral("<table class=\"figures\">\n<caption>%1</caption>\n<thead><tr>")
                        .arg(escaped(report::ordersTitle(orders)));
    for (const QString& header : report::orderHeaders())
        table += QStringLiteral("<th scope=\"col\">%1</th>").arg(escaped(header));
    table += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const report::OrderLine& line : orders.orders) {
        table += QStringLiteral("<tr>");
        const QStringList cells = report::orderShownCells(line, places);
        for (int c = 0; c < cells.size(); ++c)
            table += QStringLiteral("<td%1>%2</td>").arg(c >= cells.size() - 2 ? QStringLiteral(" class=\"n\"") : QString(), escaped(cells[c]));
        table += QStringLiteral("</tr>\n");
    }
    table += QStringLiteral("</tbody>\n<tfoot><tr>");
    const QStringList totals = report::orderTotals(orders);
    const int columns = static_cast<int>(report::orderHeaders().size());
    for (int c = 0; c < columns; ++c) {
        QString text = report::cellText(totals, c);
        if (c >= columns - 2) {
            if (const auto number = platform::Decimal::parse(text.toStdString()))
                text = platform::groupedNumber(*number, c == columns - 2 ? places : 2);
        }
        table += QStringLiteral("<td%1>%2</td>").arg(c >= columns - 2 ? QStringLiteral(" class=\"n\"") : QString(), escaped(text));
    }
    table += QStringLiteral("</tr></tfoot>\n</table>\n");
    content += QStringLiteral("<div class=\"scroll\">\n") + table + QStringLiteral("</div>\n");
    return content + QStringLiteral("<p>%1</p>\n").arg(link(QStringLiteral("/summary?") + choice.query(), tr("回銷售統計表")));
}

}  // namespace web
