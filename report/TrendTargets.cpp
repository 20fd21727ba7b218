/*
 * Lays the sales targets alongside a trend's columns, so that slot c of each result belongs to
 * table.periods[c]. Both the salesperson's and the team's targets go through perMonth(), which
 * decides whether the table draws targets and finds each month's year, while the caller's function
 * supplies the value. trendTargetYears() names the years to read beforehand; a year absent from
 * what was read leaves its months empty. targetRuns() then cuts such a row into the pieces of a
 * line.
 */
#include "report/TrendTargets.h"

#include "base/Exception.h"

#include <algorithm>

namespace report {

using platform::Decimal;

namespace {

// The code as the targets key it: without characters of code 32 or below at either end.
const targets::YearTargets* targetsOf(const std::vector<targets::YearTargets>& yearTargets, int year) {
    const auto found = std::find_if(yearTargets.begin(), yearTargets.end(),
                                     [year](const targets::YearTargets& y) { return y.year == year; });
    // The pointer leads into the caller's vector and holds only as long as that vector is
    // unchanged.
    return found == yearTargets.end() ? nullptr : &*found;
}

// Per period of the table, `monthTarget(year's targets, month index)`; nothing for a table that
// draws no targets or a year whose targets were not read.
template <typename MonthTarget>
TrendTargets perMonth(const TrendTable& table, const std::vector<targets::YearTargets>& yearTargets,
                      MonthTarget monthTarget) {
    // One empty slot per period is made first, so the early return and the skipped periods still
    // line up with the table.
    TrendTargets out(table.periods.size());
    const std::optional<targets::TargetMeasure> measure = trendTargetMeasure(table.request.measure);
    if (!measure || table.request.kind != calendar::PeriodKind::Month) return out;
    for (size_t c = 0; c < table.periods.size(); ++c) {
        const TrendPeriod& period = table.periods[c];
        // The month becomes an index from 0 to 11 (March, 3, gives 2); any other value would reach
        // outside the year's months.
        if (period.value < 1 || period.value > 12) continue;
        if (const targets::YearTargets* year = targetsOf(yearTargets, period.year))
            out[c] = monthTarget(*year, *measure, static_cast<size_t>(period.value - 1));
    }
    return out;
}

}  // namespace

std::optional<targets::TargetMeasure> trendTargetMeasure(TrendMeasure measure) {
    switch (measure) {
        case TrendMeasure::Quantity:
            return targets::TargetMeasure::Quantity;
        case TrendMeasure::Amount:
            return targets::TargetMeasure::Amount;
        case TrendMeasure::SecondAmount:
            break;
    }
    return std::nullopt;
}

std::vector<int> trendTargetYears(const TrendTable& table) {
    std::vector<int> years;
    if (!trendTargetMeasure(table.request.measure) || table.request.kind != calendar::PeriodKind::Month) return years;
    for (const TrendPeriod& period : table.periods) {
        // Comparing with the last year alone is enough because the periods run oldest first:
        // November 2004 to February 2005 gives 2004, 2005.
        if (years.empty() || years.back() != period.year) years.push_back(period.year);
    }
    return years;
}

TrendTargets salespersonTrendTargets(const TrendTable& table, const std::vector<targets::YearTargets>& yearTargets,
                                     const QString& code) {
    return perMonth(table, yearTargets,
                    [&code](const targets::YearTargets& year, targets::TargetMeasure measure,
                            size_t month) -> std::optional<Decimal> {
                        const targets::SalespersonTargets* found = year.of(code);
                        if (!found) return std::nullopt;
                        return found->of(measure).months[month];
                    });
}

TrendTargets teamTrendTargets(const TrendTable& table, const std::vector<targets::YearTargets>& yearTargets) {
    return perMonth(table, yearTargets,
                    [](const targets::YearTargets& year, targets::TargetMeasure measure,
                       size_t month) -> std::optional<Decimal> {
                        // Starts as nothing, not zero, so a month without targets stays empty
                        // while a target of zero still counts. Targets of 100, none and 250 give
                        // 350.
                        std::optional<Decimal> sum;
                        for (const auto& [code, salesperson] : year.salespeople) {
                            const std::optional<Decimal>& target = salesperson.of(measure).months[month];
                            if (!target) continue;
                            // The first target is taken as it is; an empty sum after this line can
                            // only come from add(), and it abandons the whole row of months.
                            sum = sum ? sum->add(*target) : target;
                            if (!sum)
                                throw platform::Exception(
                                    QStringLiteral("The team's targets exceed exact arithmetic."));
                        }
                        return sum;
                    });
}

std::vector<std::vector<std::pair<int, double>>> targetRuns(const TrendTargets& targets) {
    std::vector<std::vector<std::pair<int, double>>> runs;
    bool inRun = false;
    for (size_t c = 0; c < targets.size(); ++c) {
        // Targets at periods 0, 1 and 3 give two runs, one with 0 and 1, the other with 3 alone.
        if (!targets[c]) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.emplace_back();
        inRun = true;
        runs.back().emplace_back(static_cast<int>(c), QString::fromStdString(targets[c]->toString()).toDouble());
    }
    return runs;
}

}  // namespace report
