#pragma once

// The weekly summary as a mail: a subject naming company and period, and a plain-text body with
// an HTML alternative giving the team's totals, attainment to date and the pace it is measured
// against, the largest changes against the same period a year earlier, and the ones furthest
// behind the pace with how much each is short, the rest counted: a screen's length however large
// the team. The summary's XLSX goes with it.

#include "report/Attainment.h"
#include "report/Summary.h"
#include "report/Trend.h"

#include <QString>
#include <optional>

namespace report {

struct SummaryMailText {
    QString subject;
    QString text;
    QString html;
};

// How many changes the mail lists, largest first.
inline constexpr size_t kMailChanges = 5;
// How many of those behind the pace the mail names, furthest behind first; the rest are counted.
inline constexpr size_t kMailBehind = 10;

// `changes`: the trend of the chosen week's amount against a year earlier, when it could be read.
SummaryMailText summaryMail(const Summary& summary, const AttainmentReport& attainment,
                            const std::optional<TrendTable>& changes);

// The attachment's file name: "業務銷售統計_2026年12月第51週.xlsx", as the window suggests it.
QString summaryMailAttachmentName(const Summary& summary);

}  // namespace report
