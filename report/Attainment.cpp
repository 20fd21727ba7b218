#include "report/Attainment.h"
#include "report/Words.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "report/PeriodState.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <cmath>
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

// actual x days < target x elapsed, exactly; nothing on overflow.
std::optional<bool> exactlyBehind(const Decimal& actual, const Decimal& target, const YearProgress& p) {
    const auto reached = actual.multiply(Decimal::fromInt(p.daysInYear));
    const auto due = target.multiply(Decimal::fromInt(-p.elapsedDays));
    if (!reached || !due) return std::nullopt;
    const auto difference = reached->add(*due);
    if (!difference) return std::nullopt;
    return isNegative(*difference);
}

// target x elapsed / days - actual, rounded to `places` (halves away from zero); nothing on
// overflow.
std::optional<Decimal> exactShortfall(const Decimal& actual, const Decimal& target, const YearProgress& p,
                                      int places) {
    const auto due = target.multiply(Decimal::fromInt(p.elapsedDays));
    const auto reached = actual.multiply(Decimal::fromInt(-p.daysInYear));
    if (!due || !reached) return std::nullopt;
    const auto owed = due->add(*reached);  // the shortfall x days
    if (!owed) return std::nullopt;
    const int scale = std::max(owed->scale(), places);
    const auto m = scaledInteger(*owed, scale);
    __int128 divisor = p.daysInYear;
    for (int i = places; i < scale; ++i) divisor *= 10;
    if (!m || divisor <= 0) return std::nullopt;
    const __int128 magnitude = *m < 0 ? -*m : *m;
    __int128 q = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor) ++q;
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
    if (year < today.year())
        p.elapsedDays = p.daysInYear;
    else if (year == today.year())
        p.elapsedDays = today.dayOfYear();
    return p;
}

namespace {

// Per cent and pace of one actual against one target; the row's texts are already set.
void attain(Attainment& row, const Decimal& actual, const std::optional<Decimal>& target, bool figuresMissing,
            const YearProgress& p, int places) {
    row.actual = toDouble(actual);
    if (!target || !isPositive(*target)) return;
    row.target = toDouble(*target);
    if (figuresMissing) {
        row.pace = Pace::NoFigures;
        return;
    }
    row.percent = row.actual / row.target * 100;
    row.expected = row.target * p.elapsedDays / p.daysInYear;
    // Figures beyond some 10^34 overflow the exact arithmetic; at that size the doubles'
    // rounding no longer decides anything a person could check.
    row.percentTenths =
        exactPercentTenths(actual, *target).value_or(static_cast<qint64>(std::floor(row.percent * 10)));
    const bool behind = exactlyBehind(actual, *target, p).value_or(row.actual < row.expected);
    row.pace = behind ? Pace::Behind : Pace::OnPace;
    if (behind) {
        const std::optional<Decimal> shortfall = exactShortfall(actual, *target, p, places);
        row.shortfallText = shortfall ? platform::groupedNumber(*shortfall, places)
                                      : QLocale().toString(row.expected - row.actual, 'f', places);
    }
}

}  // namespace

AttainmentReport computeAttainment(const Summary& summary, const QDate& today) {
    if (!today.isValid()) throw platform::Exception(QStringLiteral("Attainment needs today's date"));
    const calendar::Period& period = summary.title.period;
    const std::optional<qint32>& year = period.year();
    if (!year || !calendar::isPeriodYear(*year)) {
        throw platform::Exception(QStringLiteral("\"%1\" is no year from 1 to 9999").arg(period.yearText()));
    }
    AttainmentReport report;
    const QDateTime computed = stampTime(summary.yearFiguresStamp);
    report.paceDateFromStamp = computed.isValid();
    report.paceDate = computed.isValid() ? computed.toLocalTime().date() : today;
    report.progress = yearProgress(*year, report.paceDate);
    report.rows.reserve(summary.rows.size());
    report.yearFiguresMissing =
        std::none_of(summary.rows.begin(), summary.rows.end(),
                     [](const SummaryRow& row) { return row.figure(yearQuantityColumn()).present(); });
    // Targets and quantities grouped in thousands, with the places the most precise of them needs
    // (at most 6), so that their decimal points line up.
    int places = 0;
    for (const SummaryRow& summaryRow : summary.rows) {
        for (const FigureColumn& column : {annualTargetColumn(), yearQuantityColumn()}) {
            if (const auto& exact = summaryRow.figure(column).exact()) places = std::max(places, std::min(exact->places(), 6));
        }
    }
    const auto shown = [places](const StoredFigure& figure) {
        return figure.exact() ? platform::groupedNumber(*figure.exact(), places) : figure.shownText();
    };
    // Summed exactly; nothing once a sum overflows.
    std::optional<Decimal> targets = Decimal::fromInt(0), actuals = Decimal::fromInt(0);
    bool anyTarget = false;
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
        attain(row, actual, target, report.yearFiguresMissing, report.progress, places);
        if (row.pace != Pace::NoTarget) {
            if (targets) targets = targets->add(*target);
            if (actuals) actuals = actuals->add(actual);
            anyTarget = true;
        }
        report.rows.push_back(std::move(row));
    }
    Attainment& total = report.total;
    total.name = tr(kTeamTotalName);
    if (anyTarget && targets && actuals) {
        total.targetText = platform::groupedNumber(*targets, places);
        total.yearQuantityText = platform::groupedNumber(*actuals, places);
        attain(total, *actuals, targets, report.yearFiguresMissing, report.progress, places);
    }
    return report;
}

QString percentText(const Attainment& row) {
    if (row.pace == Pace::NoTarget || row.pace == Pace::NoFigures) return paceText(row.pace);
    // A tenth count as a double is exact up to 2^53, and one decimal place reproduces it.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);  // as the grid shows its figures
    return locale.toString(static_cast<double>(row.percentTenths) / 10, 'f', 1) + QStringLiteral(" %");
}

QString percentHeading() {
    return tr("達成率（捨去至 0.1 %）");
}

QString paceShareText(const YearProgress& progress) {
    const qint64 tenths =
        progress.daysInYear > 0 ? qint64(progress.elapsedDays) * 1000 / progress.daysInYear : 0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(tenths) / 10, 'f', 1) + QStringLiteral(" %");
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
