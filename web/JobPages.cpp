#include "web/JobPages.h"

#include "report/OrdersBehind.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "web/Html.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace web {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("web", text);
}

}  // namespace

ChosenJobs chooseJobs(const QStringList& items, const QString& which) {
    ChosenJobs chosen;
    for (const QString& item : items) {
        const statistics::JobSpec* job = statistics::findJob(statistics::itemCode(item));
        if (!job) continue;
        const QString code = QLatin1String(job->code);
        if (which != QLatin1String("all") && code != which) continue;
        chosen.codes << code;
        chosen.labels << item;
        if (which != QLatin1String("all")) break;
    }
    return chosen;
}

QString stateText(BatchProgress::State state) {
    switch (state) {
        case BatchProgress::State::Waiting:
            return tr("等候中");
        case BatchProgress::State::Running:
            return tr("執行中…");
        case BatchProgress::State::Stored:
            return tr("已儲存");
        case BatchProgress::State::Failed:
            return tr("失敗，未儲存");
        case BatchProgress::State::Stopped:
            return tr("已中止，未儲存");
        case BatchProgress::State::NotRun:
            return tr("未執行");
    }
    return {};
}

QString jobsContent(const PeriodChoice& period, const QStringList& items, const QString& which) {
    const ChosenJobs all = chooseJobs(items, QStringLiteral("all"));
    QString select = QStringLiteral("<label>%1 <select name=\"jobs\"><option value=\"all\"%2>%3</option>")
                         .arg(escaped(tr("作業")), which == QLatin1String("all") ? QStringLiteral(" selected") : QString(),
                              escaped(tr("整個清單（%1 個作業）").arg(all.codes.size())));
    for (qsizetype i = 0; i < all.codes.size(); ++i)
        select += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                      .arg(escaped(all.codes[i]), all.codes[i] == which ? QStringLiteral(" selected") : QString(),
                           escaped(all.labels[i]));
    select += QStringLiteral("</select></label>\n");
    return QStringLiteral("<h1>%1</h1>\n<p>%2</p>\n")
               .arg(escaped(tr("執行統計作業")),
                    escaped(tr("選擇期間與作業；下一步會列出要執行的作業，確認後才執行。"))) +
           periodForm(QStringLiteral("/jobs/confirm"), period, select, tr("下一步"));
}

QString confirmContent(const PeriodChoice& period, const ChosenJobs& jobs, const QString& which, const QByteArray& csrf) {
    QString content = QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("確認執行統計作業")));
    const calendar::Period p = period.period();
    content += QStringLiteral("<p>%1</p>\n<ol class=\"jobs\">\n")
                   .arg(escaped(tr("以下作業將依序為 %1 年 %2 月第 %3 週執行，每個作業各自儲存其統計資料與執行記錄：")
                                    .arg(p.yearText())
                                    .arg(p.month())
                                    .arg(p.week())));
    for (qsizetype i = 0; i < jobs.codes.size(); ++i) {
        const statistics::JobSpec& job = statistics::jobByCode(jobs.codes[i].toLatin1().constData());
        const report::FigureSource source{&job, p.year().value_or(0), p.value(job.period), QString()};
        content += QStringLiteral("<li>%1 — %2</li>\n").arg(escaped(jobs.labels[i]), escaped(report::sourcePeriodText(source)));
    }
    content += QStringLiteral("</ol>\n");
    content += QStringLiteral(
                   "<form method=\"post\" action=\"/jobs/run\">\n"
                   "<input type=\"hidden\" name=\"csrf\" value=\"%1\">\n"
                   "<input type=\"hidden\" name=\"year\" value=\"%2\"><input type=\"hidden\" name=\"month\" value=\"%3\">"
                   "<input type=\"hidden\" name=\"week\" value=\"%4\"><input type=\"hidden\" name=\"jobs\" value=\"%5\">\n"
                   "<button type=\"submit\">%6</button> %7\n</form>\n")
                   .arg(QString::fromLatin1(csrf), escaped(period.yearText))
                   .arg(period.month)
                   .arg(period.week)
                   .arg(escaped(which), escaped(tr("執行")),
                        QStringLiteral("<a href=\"/jobs?%1\">%2</a>").arg(escaped(period.query()), escaped(tr("取消"))));
    return content;
}

QString progressContent(const BatchProgress& progress, const QByteArray& csrf) {
    QString content = QStringLiteral("<h1>%1</h1>\n<p class=\"title\">%2</p>\n")
                          .arg(escaped(tr("統計作業進度")), escaped(progress.periodText));
    content += QStringLiteral("<div id=\"batch-progress\" data-status=\"/jobs/status\"%4>\n<table class=\"figures\">\n"
                              "<thead><tr><th scope=\"col\">%1</th><th scope=\"col\">%2</th><th scope=\"col\">%3</th>"
                              "</tr></thead>\n<tbody>\n")
                   .arg(escaped(tr("作業")), escaped(tr("狀態")), escaped(tr("說明")),
                        progress.ended ? QStringLiteral(" data-ended") : QString());
    for (const BatchProgress::Item& item : progress.items) {
        const QString detail = item.state == BatchProgress::State::Stored ? tr("新增 %1 筆").arg(item.rows) : item.cause;
        content += QStringLiteral("<tr><th scope=\"row\">%1</th><td>%2</td><td>%3</td></tr>\n")
                       .arg(escaped(item.label), escaped(stateText(item.state)), escaped(detail));
    }
    content += QStringLiteral("</tbody>\n</table>\n<p class=\"state\" role=\"status\" aria-live=\"polite\">%1</p>\n</div>\n")
                   .arg(escaped(progress.ended ? progress.endText : tr("執行中…")));
    if (!progress.ended) {
        content += QStringLiteral(
                       "<form class=\"stop\" method=\"post\" action=\"/jobs/stop\"><input type=\"hidden\" name=\"csrf\" "
                       "value=\"%1\"><button type=\"submit\">%2</button> %3</form>\n")
                       .arg(QString::fromLatin1(csrf), escaped(tr("停止")),
                            escaped(tr("停止會結束執行中的作業，該作業不儲存；之後的作業不執行。")));
    }
    content += QStringLiteral("<p><a href=\"/summary?%1\">%2</a></p>\n")
                   .arg(escaped(progress.periodQuery), escaped(tr("回銷售統計表")));
    return content;
}

QJsonObject progressJson(const BatchProgress& progress) {
    QJsonArray items;
    for (const BatchProgress::Item& item : progress.items) {
        items.append(QJsonObject{
            {QStringLiteral("label"), item.label},
            {QStringLiteral("state"), stateText(item.state)},
            {QStringLiteral("detail"),
             item.state == BatchProgress::State::Stored ? tr("新增 %1 筆").arg(item.rows) : item.cause}});
    }
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("ended"), progress.ended},
                       {QStringLiteral("status"), progress.ended ? progress.endText : tr("執行中…")}};
}

}  // namespace web
