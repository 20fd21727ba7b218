#include "report/Attainment.h"
#include "report/Words.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "report/PeriodState.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace report {
namespace {

using platform::Decimal;

bool isNegative(const Decimal& d) {
    return d.sign() < 0;
}

bool isPositive(const Decimal& d) {
    return d.sign() > 0;
}

// The decimal as an integer count of 10^-scale (scale at least its own): exact, or nothing on
// overflow.
std::optional<__int128> scaledInteger(const Decimal& d, int scale) {
    const std::optional<Decimal> r = d.round(scale);
    if (!r) return std::nullopt;
    __int128 m = 0;
    for (char c : r->toString()) {
        if (c >= '0' && c <= '9') m = m * 10 + (c - '0');
    }
    return isNegative(*r) ? -m : m;
}

// floor(actual x 1000 / target): the per cent in tenths, rounded down; nothing when the exact
// arithmetic overflows.
std::optional<qint64> exactPercentTenths(const Decimal& actual, const Decimal& target) {
    const int scale = std::max(actual.scale(), target.scale());
    const auto a = scaledInteger(actual, scale);
    const auto t = scaledInteger(target, scale);
    __int128 product;
    if (!a || !t || *t <= 0 || __builtin_mul_overflow(*a, 1000, &product)) return std::nullopt;
    __int128 q = product / *t;
    if (product % *t != 0 && product < 0) --q;
    if (q > INT64_MAX || q < INT64_MIN) return std::nullopt;
    return static_cast<qint64>(q);
}

// numerator / divisor rounded to `places` (halves away from zero); nothing on overflow.
std::optional<Decimal> roundedQuotient(const Decimal& numerator, qint64 divisor, int places) {
    const int scale = std::max(numerator.scale(), places);
    const auto m = scaledInteger(numerator, scale);
    __int128 d = divisor;
    for (int i = places; i < scale; ++i) d *= 10;
    if (!m || d <= 0) return std::nullopt;
    const __int128 magnitude = *m < 0 ? -*m : *m;
    __int128 q = magnitude / d;
    if ((magnitude % d) * 2 >= d) ++q;
    std::string digits;
    for (; q > 0 || digits.size() <= static_cast<size_t>(places); q /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(q % 10)));
    if (places > 0) digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
    if (*m < 0) digits.insert(digits.begin(), '-');
    return Decimal::parse(digits);
}

double toDouble(const Decimal& d) {
    // QByteArray::toDouble reads "." whatever the C library's locale says; strtod would not.
    return QByteArray::fromStdString(d.toString()).toDouble();
}

}  // namespace

YearProgress yearProgress(int year, const QDate& today) {
    YearProgress p;
    p.year = year;
    p.daysInYear = QDate(year, 1, 1).daysInYear();
    if (year < today.year()) {
        p.elapsedDays = p.daysInYear;
        p.month = 12;
        p.monthElapsedDays = p.daysInMonth = 31;
    } else if (year == today.year()) {
        p.elapsedDays = today.dayOfYear();
        p.month = today.month();
        p.monthElapsedDays = today.day();
        p.daysInMonth = today.daysInMonth();
    }
    return p;
}

namespace {

// A target to date, exactly: numerator / denominator, the denominator a count of days (x 100 for
// a profile's per cents).
struct Fraction {
    Decimal numerator;
    qint64 denominator = 1;
};

std::optional<Fraction> sum(const std::optional<Fraction>& a, const std::optional<Fraction>& b) {
    if (!a || !b) return std::nullopt;
    const qint64 common = std::lcm(a->denominator, b->denominator);
    const auto left = a->numerator.multiply(Decimal::fromInt(common / a->denominator));
    const auto right = b->numerator.multiply(Decimal::fromInt(common / b->denominator));
    if (!left || !right) return std::nullopt;
    const auto total = left->add(*right);
    if (!total) return std::nullopt;
    return Fraction{*total, common};
}

// One salesperson's target to date and what it is made of.
struct Due {
    PaceSource source = PaceSource::Even;
    std::optional<Fraction> exact;  // nothing on overflow
    double approx = 0;              // for drawing, and where the exact arithmetic overflows
};

// (whole x days + current x elapsed) / (days x scale): the one shape of every pace's target to
// date, the whole months' part and the current month's (the year's, for the even pace).
Due dueOf(PaceSource source, const std::optional<Decimal>& whole, double wholeApprox,
          const std::optional<Decimal>& current, double currentApprox, int elapsed, int days, int scale) {
    Due due;
    due.source = source;
    due.approx = (wholeApprox + currentApprox * elapsed / days) / scale;
    if (!whole || !current) return due;
    const auto wholeDays = whole->multiply(Decimal::fromInt(days));
    const auto currentDays = current->multiply(Decimal::fromInt(elapsed));
    if (!wholeDays || !currentDays) return due;
    const auto numerator = wholeDays->add(*currentDays);
    if (numerator) due.exact = Fraction{*numerator, qint64(days) * scale};
    return due;
}

// The pace rule: the target to date of a salesperson with the annual target `annual`, from their
// month targets of the quantity (`months`, null when none were read), the profile, or the days.
Due dueToDate(const Decimal& annual, const targets::MeasureTargets* months, const std::optional<MonthShares>& profile,
              const YearProgress& p) {
    const size_t current = static_cast<size_t>(p.month - 1);
    if (months && months->anyMonth()) {
        // A month without a target, or with one not above zero, asks for nothing.
        const auto counted = [](const std::optional<Decimal>& m) {
            return m && isPositive(*m) ? *m : Decimal::fromInt(0);
        };
        std::optional<Decimal> whole = Decimal::fromInt(0);
        double wholeApprox = 0;
        for (size_t m = 0; m < current; ++m) {
            if (whole) whole = whole->add(counted(months->months[m]));
            wholeApprox += toDouble(counted(months->months[m]));
        }
        const Decimal now = counted(months->months[current]);
        return dueOf(PaceSource::MonthlyTargets, whole, wholeApprox, now, toDouble(now), p.monthElapsedDays,
                     p.daysInMonth, 1);
    }
    if (profile) {
        std::optional<Decimal> before = Decimal::fromInt(0);
        for (size_t m = 0; m < current; ++m)
            if (before) before = before->add((*profile)[m]);
        const std::optional<Decimal> whole = before ? annual.multiply(*before) : std::nullopt;
        const std::optional<Decimal> now = annual.multiply((*profile)[current]);
        double beforeApprox = 0;
        for (size_t m = 0; m < current; ++m) beforeApprox += toDouble((*profile)[m]);
        return dueOf(PaceSource::Profile, whole, toDouble(annual) * beforeApprox, now,
                     toDouble(annual) * toDouble((*profile)[current]), p.monthElapsedDays, p.daysInMonth, 100);
    }
    return dueOf(PaceSource::Even, Decimal::fromInt(0), 0, annual, toDouble(annual), p.elapsedDays, p.daysInYear, 1);
}

// The text of an exact amount, or of its double where the exact one overflowed.
QString amountText(const std::optional<Decimal>& exact, double approx, int places) {
    return exact ? platform::groupedNumber(*exact, places) : QLocale().toString(approx, 'f', places);
}

// Per cent and pace of one actual against one target and its target to date; the row's texts are
// already set.
void attain(Attainment& row, const Decimal& actual, const std::optional<Decimal>& target, bool figuresMissing,
            const Due& due, int places) {
    row.actual = toDouble(actual);
    if (!target || !isPositive(*target)) return;
    row.target = toDouble(*target);
    if (figuresMissing) {
        row.pace = Pace::NoFigures;
        return;
    }
    row.percent = row.actual / row.target * 100;
    row.expected = due.approx;
    // Figures beyond some 10^34 overflow the exact arithmetic; at that size the doubles'
    // rounding no longer decides anything a person could check.
    row.percentTenths =
        exactPercentTenths(actual, *target).value_or(static_cast<qint64>(std::floor(row.percent * 10)));
    std::optional<bool> exactlyBehind;
    std::optional<Decimal> owed;  // the shortfall x the denominator
    if (due.exact) {
        const Fraction& f = *due.exact;
        row.dueText = amountText(roundedQuotient(f.numerator, f.denominator, places), row.expected, places);
        const auto scaledTarget = target->multiply(Decimal::fromInt(f.denominator));
        const auto tenths = scaledTarget ? exactPercentTenths(f.numerator, *scaledTarget) : std::nullopt;
        row.dueTenths = tenths.value_or(static_cast<qint64>(std::floor(row.expected / row.target * 1000)));
        const auto reached = actual.multiply(Decimal::fromInt(-f.denominator));
        if (reached) owed = f.numerator.add(*reached);
        if (owed) exactlyBehind = owed->sign() > 0;
    } else {
        row.dueText = amountText(std::nullopt, row.expected, places);
        row.dueTenths = static_cast<qint64>(std::floor(row.expected / row.target * 1000));
    }
    const bool behind = exactlyBehind.value_or(row.actual < row.expected);
    row.pace = behind ? Pace::Behind : Pace::OnPace;
    if (behind) {
        const std::optional<Decimal> shortfall =
            owed ? roundedQuotient(*owed, due.exact->denominator, places) : std::nullopt;
        row.shortfallText = amountText(shortfall, row.expected - row.actual, places);
    }
}

// The code as the targets key it: without characters of code 32 or below at either end.
}  // namespace

AttainmentReport computeAttainment(const Summary& summary, const QDate& today, const targets::YearTargets* yearTargets,
                                   const std::optional<MonthShares>& profile) {
    if (!today.isValid()) throw platform::Exception(QStringLiteral("Attainment needs today's date"));
    const calendar::Period& period = summary.title.period;
    const std::optional<qint32>& year = period.year();
    if (!year || !calendar::isPeriodYear(*year)) {
        throw platform::Exception(QStringLiteral("\"%1\" is no year from 1 to 9999").arg(period.yearText()));
    }
    if (yearTargets && yearTargets->year != *year) {
        throw platform::Exception(QStringLiteral("The targets read are of %1, the summary's figures of %2")
                                      .arg(yearTargets->year)
                                      .arg(*year));
    }
    AttainmentReport report;
    report.profile = profile;
    const QDateTime computed = stampTime(summary.yearFiguresStamp);
    report.paceDateFromStamp = computed.isValid();
    report.paceDate = computed.isValid() ? computed.toLocalTime().date() : today;
    report.progress = yearProgress(*year, report.paceDate);
    report.rows.reserve(summary.rows.size());
    report.yearFiguresMissing =
        std::none_of(summary.rows.begin(), summary.rows.end(),
                     [](const SummaryRow& row) { return row.figure(yearQuantityColumn()).present(); });
    // Each salesperson's month targets of the quantity, when the year's targets were read.
    const auto monthsOf = [yearTargets](const SummaryRow& row) -> const targets::MeasureTargets* {
        if (!yearTargets) return nullptr;
        const targets::SalespersonTargets* found = yearTargets->of(row.code);
        return found ? &found->quantity : nullptr;
    };
    // Targets, targets to date and quantities grouped in thousands, with the places the most
    // precise of them needs (at most 6), so that their decimal points line up.
    int places = 0;
    for (const SummaryRow& summaryRow : summary.rows) {
        for (const FigureColumn& column : {annualTargetColumn(), yearQuantityColumn()}) {
            if (const auto& exact = summaryRow.figure(column).exact()) places = std::max(places, std::min(exact->places(), 6));
        }
        if (const targets::MeasureTargets* months = monthsOf(summaryRow)) {
            for (const auto& month : months->months)
                if (month) places = std::max(places, std::min(month->places(), 6));
        }
    }
    const auto shown = [places](const StoredFigure& figure) {
        return figure.exact() ? platform::groupedNumber(*figure.exact(), places) : figure.shownText();
    };
    // Summed exactly; nothing once a sum overflows.
    std::optional<Decimal> targets = Decimal::fromInt(0), actuals = Decimal::fromInt(0);
    Due teamDue;
    teamDue.exact = Fraction{Decimal::fromInt(0), 1};
    bool anyTarget = false;
    bool sources[3] = {false, false, false};
    for (const SummaryRow& summaryRow : summary.rows) {
        const StoredFigure& targetFigure = summaryRow.figure(annualTargetColumn());
        const StoredFigure& quantityFigure = summaryRow.figure(yearQuantityColumn());
        Attainment row;
        row.code = summaryRow.code;
        row.name = summaryRow.name;
        row.targetText = shown(targetFigure);
        row.yearQuantityText = shown(quantityFigure);
        const Decimal actual = quantityFigure.exact().value_or(Decimal::fromInt(0));
        const std::optional<Decimal>& target = targetFigure.exact();
        const Due due = dueToDate(target.value_or(Decimal::fromInt(0)), monthsOf(summaryRow), profile, report.progress);
        row.paceSource = due.source;
        attain(row, actual, target, report.yearFiguresMissing, due, places);
        if (row.pace != Pace::NoTarget) {
            if (targets) targets = targets->add(*target);
            if (actuals) actuals = actuals->add(actual);
            teamDue.exact = sum(teamDue.exact, due.exact);
            teamDue.approx += due.approx;
            sources[static_cast<int>(due.source)] = true;
            anyTarget = true;
        }
        report.rows.push_back(std::move(row));
    }
    for (const PaceSource source : {PaceSource::MonthlyTargets, PaceSource::Profile, PaceSource::Even}) {
        if (sources[static_cast<int>(source)]) report.paceSources.push_back(source);
    }
    if (report.paceSources.empty()) report.paceSources.push_back(profile ? PaceSource::Profile : PaceSource::Even);
    Attainment& total = report.total;
    total.name = tr(kTeamTotalName);
    if (report.paceSources.size() == 1) total.paceSource = report.paceSources.front();
    if (anyTarget && targets && actuals) {
        total.targetText = platform::groupedNumber(*targets, places);
        total.yearQuantityText = platform::groupedNumber(*actuals, places);
        attain(total, *actuals, targets, report.yearFiguresMissing, teamDue, places);
    }
    return report;
}

namespace {

// Tenths of a per cent as "96.4 %", with the user's decimal separator and no grouping, as the grid
// shows its figures. A tenth count as a double is exact up to 2^53, and one place reproduces it.
QString tenthsText(qint64 tenths) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(tenths) / 10, 'f', 1) + QStringLiteral(" %");
}

}  // namespace

QString percentText(const Attainment& row) {
    if (row.pace == Pace::NoTarget || row.pace == Pace::NoFigures) return paceText(row.pace);
    return tenthsText(row.percentTenths);
}

QString percentHeading() {
    return tr("達成率（捨去至 0.1 %）");
}

QString paceShareText(const YearProgress& progress) {
    return tenthsText(progress.daysInYear > 0 ? qint64(progress.elapsedDays) * 1000 / progress.daysInYear : 0);
}

QString teamDueShareText(const AttainmentReport& report) {
    const Pace pace = report.total.pace;
    if (pace == Pace::Behind || pace == Pace::OnPace) return tenthsText(report.total.dueTenths);
    return paceShareText(report.progress);
}

QString paceSourceText(PaceSource source) {
    switch (source) {
        case PaceSource::MonthlyTargets:
            return tr("月目標");
        case PaceSource::Profile:
            return tr("季節比例");
        case PaceSource::Even:
            break;
    }
    return tr("平均分配");
}

QString paceSourcesText(const AttainmentReport& report) {
    QStringList texts;
    for (const PaceSource source : report.paceSources) texts << paceSourceText(source);
    return texts.join(tr("、"));
}

QStringList paceRuleLines(const AttainmentReport& report) {
    const YearProgress& p = report.progress;
    QStringList lines;
    for (const PaceSource source : report.paceSources) {
        switch (source) {
            case PaceSource::MonthlyTargets: {
                const QString days = tr("%1 月目標 × %2 / %3 天").arg(p.month).arg(p.monthElapsedDays).arg(p.daysInMonth);
                QString before;
                if (p.month == 2) before = tr("1 月目標 + ");
                if (p.month > 2) before = tr("1–%1 月目標 + ").arg(p.month - 1);
                lines << tr("月目標：進度目標 = %1%2").arg(before, days);
                break;
            }
            case PaceSource::Profile: {
                // The shares due by the pace date, in per cent: (the whole months' x days + the
                // current month's x elapsed) / days, rounded down to a tenth.
                qint64 tenths = 0;
                if (report.profile) {
                    std::optional<Decimal> due = Decimal::fromInt(0);
                    for (int m = 0; m < p.month - 1; ++m)
                        if (due) due = due->add((*report.profile)[static_cast<size_t>(m)]);
                    if (due) due = due->multiply(Decimal::fromInt(p.daysInMonth));
                    const auto now = (*report.profile)[static_cast<size_t>(p.month - 1)].multiply(
                        Decimal::fromInt(p.monthElapsedDays));
                    if (due && now) due = due->add(*now);
                    if (due && now)
                        tenths = exactPercentTenths(*due, Decimal::fromInt(qint64(p.daysInMonth) * 100)).value_or(0);
                }
                lines << tr("季節比例：進度目標 = 年目標值 × %1（各月比例計至 %2 月 %3 / %4 天，捨去至 0.1 %）")
                             .arg(tenthsText(tenths))
                             .arg(p.month)
                             .arg(p.monthElapsedDays)
                             .arg(p.daysInMonth);
                break;
            }
            case PaceSource::Even:
                lines << tr("平均分配：進度目標 = 年目標值 × %1 / %2 天").arg(p.elapsedDays).arg(p.daysInYear);
                break;
        }
    }
    return lines;
}

QString paceText(Pace pace) {
    switch (pace) {
        case Pace::Behind:
            return tr("落後");
        case Pace::OnPace:
            return tr("達標進度");
        case Pace::NoFigures:
            return tr("尚無年度數字");
        case Pace::NoTarget:
            break;
    }
    return tr("無目標");
}

}  // namespace report
