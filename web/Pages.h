#pragma once

// The pages of the browser face as HTML, from the figures as data: no page reads a database, and
// every stored text goes through escaped(). The texts are written in the window's language and
// translated with the program's other added texts (context "web"); the caller picks the language
// (LanguageScope) before a page is written.

#include "calendar/Period.h"
#include "report/Attainment.h"
#include "report/OrdersBehind.h"
#include "report/Trend.h"
#include "session/Session.h"
#include "web/Language.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace web {

// What every page carries around its content: the title, who is signed in and the way out, the
// sections, and the scripts a chart needs.
struct Frame {
    Language language = Language::Chinese;
    QString title;
    QString login;  // empty: nobody is signed in
    QString companyCode;
    QByteArray csrf;    // the session's token, for the sign-out form
    QString section;    // "summary", "trend", "attainment", "orders": the one shown
    QString periodQuery;  // the period the section links carry: "year=2026&month=6&week=25"
    bool offerJobs = false;  // the login may run the jobs: their section shows
    bool charts = false;  // loads the chart library and the site's script
    bool script = false;  // the site's script alone
};
QString document(const Frame& frame, const QString& content);
// The same in UTF-8, around content that is UTF-8 already (a kept page's).
QByteArray documentBytes(const Frame& frame, const QByteArray& content);

// The period the pages show, as the user asked for it or as the window would start: the year as
// typed and the month and week, each checked. A page with a problem shows the form and the
// problem, and reads nothing.
struct PeriodChoice {
    QString yearText;
    int month = 1;
    int week = 1;
    QString problem;

    calendar::Period period() const { return calendar::Period::fromBoxes(yearText, week, month); }
    // "year=2026&month=6&week=25".
    QString query() const;
};
// `value(name)` gives a query parameter, or nothing.
PeriodChoice periodChoice(const std::function<std::optional<QString>(const char* name)>& value,
                          const calendar::DefaultPeriod& fallback);

// The form that picks the period (and whatever else `extra` holds, as more fields), sent with GET
// to `action` by a button saying `button` ("查詢" when empty).
QString periodForm(const QString& action, const PeriodChoice& choice, const QString& extra = QString(),
                   const QString& button = QString());

// A page that only tells something (not found, busy, signed out), with a way back.
QString messageContent(const QString& heading, const QString& text, const QString& link = QString(),
                       const QString& linkText = QString());

// The sign-in form: a login and a password, or, on a site that signs in by link, how to get one.
QString signInContent(bool byLink, const QByteArray& formToken, const QString& message);

// The summary: the period form, the period's state, the table with its totals (each figure a link
// to the orders behind it), the downloads and the other sections.
QString summaryContent(const session::SummaryFill& fill, const PeriodChoice& choice);

// The trend: the form (range, measure, filter), the chart and the table.
struct TrendChoice {
    report::TrendMeasure measure = report::TrendMeasure::Amount;
    calendar::PeriodKind kind = calendar::PeriodKind::Week;
    int count = report::kDefaultTrendWeeks;
    QString filter;
    QString problem;
    // "measure=amount&range=w13&filter=..."
    QString query() const;
};
TrendChoice trendChoice(const std::function<std::optional<QString>(const char* name)>& value);
// The rows a filter shows (by code or name, without regard to case), in the table's order.
std::vector<size_t> filteredRows(const report::TrendTable& table, const QString& filter);
QString trendContent(const report::TrendTable& table, const PeriodChoice& period, const TrendChoice& choice);

QString attainmentContent(const report::AttainmentReport& report, const report::Summary& summary,
                          const PeriodChoice& choice);

QString ordersContent(const report::OrdersBehind& orders, const PeriodChoice& choice);

// The texts every page needs in the user's language.
QString siteName();

}  // namespace web
