#pragma once

// The sales targets beside a trend of months: a salesperson's month targets and the team's, per
// month of the trend, as the chart draws them dashed beside the figures. Targets are monthly and
// exist for the quantity and the amount only, so a trend of weeks or of the second amount has none.

#include "base/Decimal.h"
#include "report/Trend.h"
#include "targets/YearTargets.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace report {

// A trend and the targets of the years its months span, read together in one request.
struct TrendWithTargets {
    TrendTable trend;
    std::vector<targets::YearTargets> yearTargets;
};

// The measure of the targets a trend's figures are held against: nothing for the second amount.
std::optional<targets::TargetMeasure> trendTargetMeasure(TrendMeasure measure);

// The years whose targets the trend's chart draws, oldest first: those of its months when it counts
// months of the quantity or the amount; none otherwise.
std::vector<int> trendTargetYears(const TrendTable& table);

// A target per period of the table (as many as its periods), nothing for a period without one.
using TrendTargets = std::vector<std::optional<platform::Decimal>>;

// The salesperson's month targets (`code` as the trend holds it; the targets key it without
// characters of code 32 or below at either end) for each month of the table.
TrendTargets salespersonTrendTargets(const TrendTable& table, const std::vector<targets::YearTargets>& yearTargets,
                                     const QString& code);
// The team's month targets: for each month of the table, the exact sum of the salespeople's targets
// of that month (every salesperson of the year's targets, charted or not, who has one); nothing for
// a month that no one has a target of. Fails with platform::Exception past exact arithmetic.
TrendTargets teamTrendTargets(const TrendTable& table, const std::vector<targets::YearTargets>& yearTargets);

// The pieces of a target line as a chart draws them: each a run of neighbouring periods with a
// target, as (period index, value) pairs; a period without a target ends a run.
std::vector<std::vector<std::pair<int, double>>> targetRuns(const TrendTargets& targets);

}  // namespace report
