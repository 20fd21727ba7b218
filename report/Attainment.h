#pragma once

// How far each salesperson has come towards the annual target: the year quantity (column 6)
// against the annual target (column 8, a quantity target), as a share of the target and against
// the pace the elapsed part of the year calls for.

#include "report/SummaryTable.h"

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
    NoTarget,  // no target, or one not above zero: there is nothing to attain
    Behind,    // year quantity below the target's elapsed share
    OnPace,    // at or above it
};

struct Attainment {
    QString code;
    QString name;
    QString targetText;  // as the grid shows them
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
};

struct AttainmentReport {
    YearProgress progress;
    std::vector<Attainment> rows;  // in the summary's order
};

// One row per summary row. A target that is empty, no number, zero or negative means "no target":
// a per cent of nothing is undefined, and showing 0 % would read as a salesperson who sold
// nothing. A year quantity that is empty or no number counts as 0.
//
// Behind or on pace compares actual x days-in-year with target x elapsed-days in exact decimals
// (platform::Decimal), so a salesperson exactly on the line is on pace whatever the digits.
//
// Fails with platform::Exception when the summary's year text is no year from 1 to 9999 or
// `today` is no date.
AttainmentReport computeAttainment(const SummaryTable& table, const QDate& today);

// "103.4 %" with the user's decimal separator, or "無目標 (no target)".
QString percentText(const Attainment& row);
// "落後 (behind)", "達標進度 (on pace)" or "無目標 (no target)".
QString paceText(Pace pace);

}  // namespace report
