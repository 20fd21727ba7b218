#pragma once

// How far each salesperson has come towards the annual target: the year quantity against the
// annual target (a quantity target), as a share of the target and against the pace the elapsed
// part of the year calls for.

#include "report/Summary.h"

#include <QDate>
#include <QString>
#include <vector>

namespace report {

// The part of the summary's year that has passed on `today`, today included: a year before
// today's is fully elapsed, a later one not at all.
struct YearProgress {
    int year = 0;
    int elapsedDays = 0;
    int daysInYear = 0;
};
YearProgress yearProgress(int year, const QDate& today);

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
    // Only with a target. The per cent is rounded down to a tenth, so "100.0 %" is shown only
    // when the target is met; the doubles are for sorting and drawing, where their rounding in
    // the 16th digit changes nothing one can see.
    qint64 percentTenths = 0;
    double percent = 0;
    double target = 0;
    double actual = 0;    // an empty year quantity is 0
    double expected = 0;  // target x elapsed days / days in the year
    // Only when behind: how far the year quantity falls short of the pace, target x elapsed days /
    // days in the year less the year quantity, exact and rounded (halves away from zero) to the
    // places of the report's targets and quantities, grouped in thousands.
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
    // The team: the targets and the year quantities of the salespeople with a target, summed
    // exactly, with their per cent and pace (NoTarget when nobody has a target).
    Attainment total;
};

// One row per summary row. A target that is absent, no number, zero or negative means "no target":
// a per cent of nothing is undefined, and showing 0 % would read as a salesperson who sold
// nothing. A year quantity that is empty or no number counts as 0, unless no salesperson has one:
// then the year's figures are missing and every target's pace is NoFigures, never 0 % behind.
//
// Behind or on pace compares actual x days-in-year with target x elapsed-days in exact decimals
// (platform::Decimal), so a salesperson exactly on the line is on pace whatever the digits.
//
// Fails with platform::Exception when the summary's year text is no year from 1 to 9999 or
// `today` is no date.
AttainmentReport computeAttainment(const Summary& summary, const QDate& today);

inline constexpr const char* kTeamTotalName = QT_TRANSLATE_NOOP("report", "團隊合計");

// "103.4 %" with the user's decimal separator, or the pace's text where there is no per cent.
QString percentText(const Attainment& row);
// The per cent column's heading, which says that it is rounded down.
QString percentHeading();
// "落後", "達標進度", "無目標" or "尚無年度數字".
QString paceText(Pace pace);
// The share of the year's target the pace calls for: the elapsed days of the year, "96.4 %", rounded
// down to a tenth, so "100.0 %" only once the whole year has passed.
QString paceShareText(const YearProgress& progress);

}  // namespace report
