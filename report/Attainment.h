#pragma once

// How far each salesperson has come towards the annual target: the year quantity against the
// annual target (a quantity target), as a share of the target and against the pace the elapsed
// part of the year calls for: their month targets where they have any, else the settings' seasonal
// profile, else the annual target spread evenly over the year's days.

#include "report/Summary.h"
#include "targets/YearTargets.h"

#include "base/Decimal.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace report {

// The part of the summary's year that has passed on `today`, today included: a year before
// today's is fully elapsed, a later one not at all.
struct YearProgress {
    int year = 0;
    int elapsedDays = 0;
    int daysInYear = 0;
    // The month the pace stands in, its days elapsed (today included) and its days: months before
    // it count whole. A past year stands at 31 of 31 December, a later one at 0 of 31 January.
    int month = 1;
    int monthElapsedDays = 0;
    int daysInMonth = 31;
};
YearProgress yearProgress(int year, const QDate& today);

// What a salesperson's target to date is made of.
enum class PaceSource {
    MonthlyTargets,  // their month targets of the quantity: the whole months' before the pace
                     // date's month, and the current month's by its elapsed days
    Profile,         // the annual target x the settings' month shares ([Targets] MonthlyShares),
                     // the current month's by its elapsed days
    Even,            // the annual target x elapsed days / days in the year
};

// The seasonal profile: the per cent of the annual target each month calls for, January first;
// they add up to 100 (settings::readTargetSettings() refuses others).
using MonthShares = std::array<platform::Decimal, 12>;

enum class Pace {
    NoTarget,   // no target, or one not above zero: there is nothing to attain
    Behind,     // year quantity below the target's elapsed share
    OnPace,     // at or above it
    NoFigures,  // a target, but the year's quantities are not computed yet
};

struct Attainment {
    QString code;
    QString name;
    QString targetText;  // grouped in thousands, with the places the report's figures need
    QString yearQuantityText;
    Pace pace = Pace::NoTarget;
    // The pace the row is measured against (with or without a target: the one it would be).
    // Not set for the team's total: AttainmentReport::paceSources says which paces it sums.
    PaceSource paceSource = PaceSource::Even;
    // Only with a target. The per cent is rounded down to a tenth, so "100.0 %" is shown only
    // when the target is met; the doubles are for sorting and drawing, where their rounding in
    // the 16th digit changes nothing one can see.
    qint64 percentTenths = 0;
    double percent = 0;
    double target = 0;
    double actual = 0;    // an empty year quantity is 0
    double expected = 0;  // the target to date, as paceSource makes it
    // The target to date, exact and rounded (halves away from zero) to the places of the report's
    // targets and quantities, grouped in thousands; and its share of the annual target in tenths
    // of a per cent, rounded down.
    QString dueText;
    qint64 dueTenths = 0;
    // Only when behind: how far the year quantity falls short of the target to date, exact and
    // rounded (halves away from zero) to the same places, grouped in thousands.
    QString shortfallText;
};

struct AttainmentReport {
    // The pace counts the days up to the day the year figures were computed (their run stamp, in
    // local time): figures of 31 March measure against a quarter of the year however late they
    // are looked at. Figures without a stamp count to today.
    QDate paceDate;
    bool paceDateFromStamp = false;
    YearProgress progress;
    // No salesperson has a year quantity: the year job has not run for the year (or found no
    // order at all), so nobody can be behind or on pace yet.
    bool yearFiguresMissing = false;
    std::vector<Attainment> rows;  // in the summary's order
    // The team: the targets, the targets to date and the year quantities of the salespeople with
    // a target, summed exactly, with their per cent and pace (NoTarget when nobody has a target).
    Attainment total;
    // The paces the salespeople with a target are measured against, each once, in PaceSource's
    // order; when nobody has a target, the pace they would be measured against without month
    // targets (the profile's or the even one).
    std::vector<PaceSource> paceSources;
    // The seasonal profile the report was computed with, if any.
    std::optional<MonthShares> profile;
};

// One row per summary row. A target that is absent, no number, zero or negative means "no target":
// a per cent of nothing is undefined, and showing 0 % would read as a salesperson who sold
// nothing. A year quantity that is empty or no number counts as 0, unless no salesperson has one:
// then the year's figures are missing and every target's pace is NoFigures, never 0 % behind.
//
// The target to date of a salesperson with an annual target:
// - with month targets (`yearTargets` holds a month target of the quantity for their code, any
//   month): the whole months' targets before the pace date's month plus the current month's x its
//   elapsed days / its days; a month without a target, or with one not above zero, counts 0. The
//   annual target stays the summary's, for the per cent, whatever the months add up to;
// - else with `profile`: annual target x (the whole months' shares + the current month's x its
//   elapsed days / its days) / 100;
// - else annual target x elapsed days / days in the year.
// Behind or on pace compares the year quantity with it in exact decimals (platform::Decimal,
// cross-multiplied by the days), so a salesperson exactly on the line is on pace whatever the
// digits.
//
// `yearTargets` may be null (no month targets read); when given it must be of the summary's year.
// Fails with platform::Exception when the summary's year text is no year from 1 to 9999, `today`
// is no date, or `yearTargets` is of another year.
AttainmentReport computeAttainment(const Summary& summary, const QDate& today,
                                   const targets::YearTargets* yearTargets = nullptr,
                                   const std::optional<MonthShares>& profile = std::nullopt);

inline constexpr const char* kTeamTotalName = QT_TRANSLATE_NOOP("report", "團隊合計");

// "103.4 %" with the user's decimal separator, or the pace's text where there is no per cent.
QString percentText(const Attainment& row);
// The per cent column's heading, which says that it is rounded down.
QString percentHeading();
// "落後", "達標進度", "無目標" or "尚無年度數字".
QString paceText(Pace pace);
// "月目標", "季節比例" or "平均分配".
QString paceSourceText(PaceSource source);
// The report's paces, "月目標、平均分配".
QString paceSourcesText(const AttainmentReport& report);
// How the target to date is made, one line per pace the report uses, with the pace date's days:
// "平均分配：進度目標 = 年目標值 × 183 / 365". Shares are rounded down to a tenth of a per cent,
// as the line says.
QStringList paceRuleLines(const AttainmentReport& report);
// The team's target to date as a share of the team's annual target, "47.3 %", rounded down to a
// tenth; the share of the elapsed days for a team without a target.
QString teamDueShareText(const AttainmentReport& report);

// The share of the year's target the pace calls for: the elapsed days of the year, "96.4 %", rounded
// down to a tenth, so "100.0 %" only once the whole year has passed.
QString paceShareText(const YearProgress& progress);

}  // namespace report
