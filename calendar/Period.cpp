#include "calendar/Period.h"

#include "base/Exception.h"
#include "base/Text.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace calendar {

Today Today::of(const QDate& date) {
    Today today;
    today.date = date;
    today.year = static_cast<quint16>(date.year());
    today.month = static_cast<quint16>(date.month());
    today.text = date.toString(QStringLiteral("yyyyMMdd"));
    return today;
}

QString currentWeekStatement() {
    return QStringLiteral("SELECT DT002 FROM FCMSDT WHERE DT003 <= :Today AND DT004 >= :Today");
}

qint32 lookUpCurrentWeek(platform::Query& query, const QString& todayText) {
    query.setSql(currentWeekStatement());
    query.setParameter(QStringLiteral("Today"), todayText);
    query.open();
    const std::optional<platform::Variant> week =
        query.atEnd() ? std::nullopt : std::optional(query.fieldValue(QStringLiteral("DT002")));
    query.close();
    return checkedCurrentWeek(week, todayText);
}

qint32 checkedCurrentWeek(const std::optional<platform::Variant>& week, const QString& todayText) {
    const QDate date = QDate::fromString(todayText, QStringLiteral("yyyyMMdd"));
    const QString today = date.isValid() ? date.toString(Qt::ISODate) : todayText;
    if (!week)
        throw platform::Exception(
            QCoreApplication::translate("calendar", "公司行事曆 FCMSDT 沒有涵蓋今天 %1 的週").arg(today));
    if (week->isNull())
        throw platform::Exception(
            QCoreApplication::translate("calendar", "公司行事曆 FCMSDT 涵蓋今天 %1 的週沒有週次（DT002 是 Null）")
                .arg(today));
    std::optional<qint32> number;
    try {
        number = week->toInt();
    } catch (const platform::Exception&) {
        // Not a whole number: told below with the value itself.
    }
    if (!number || *number < 1 || *number > kLastWeek)
        throw platform::Exception(QCoreApplication::translate(
                                      "calendar", "公司行事曆 FCMSDT 涵蓋今天 %1 的週次 DT002 是「%2」，不是 1 到 %3 的整數")
                                      .arg(today, week->asText())
                                      .arg(kLastWeek));
    return *number;
}

DefaultPeriod defaultPeriod(const Today& today) {
    const auto clamped = [](qint32 value) { return std::clamp(value, kStoredMinimum, kStoredMaximum); };
    const qint32 lastWeek = static_cast<qint32>(today.week) - 1;
    return {QString::number(today.year), clamped(today.month), today.month, clamped(lastWeek), lastWeek};
}

qint32 rocYear(qint32 year) {
    return static_cast<qint32>(static_cast<quint32>(year) - 1911u);
}

std::optional<erp::DayRange> periodDays(PeriodKind kind, int year, qint32 value) {
    if (!isPeriodYear(year)) return std::nullopt;
    switch (kind) {
        case PeriodKind::Week:
            return erp::weekDaysInYear(year, value);
        case PeriodKind::Month:
            if (value < 1 || value > 12) return std::nullopt;
            return erp::DayRange{QDate(year, value, 1), QDate(year, value, erp::daysInMonth(year, value))};
        case PeriodKind::Year:
            break;
    }
    return erp::DayRange{QDate(year, 1, 1), QDate(year, 12, 31)};
}

Period Period::fromBoxes(const QString& yearBoxText, qint32 week, qint32 month) {
    Period period;
    period.yearText_ = platform::trimControl(yearBoxText);
    period.year_ = platform::parseInt32(period.yearText_);
    period.week_ = week;
    period.month_ = month;
    return period;
}

std::optional<qint32> Period::rocYear() const {
    if (!year_) return std::nullopt;
    return calendar::rocYear(*year_);
}

qint32 Period::value(PeriodKind kind) const {
    switch (kind) {
        case PeriodKind::Week:
            return week_;
        case PeriodKind::Month:
            return month_;
        case PeriodKind::Year:
            break;
    }
    return calendar::rocYear(requireYear());
}

qint32 Period::requireYear() const {
    // Without a year the conversion fails with its own message.
    return year_ ? *year_ : platform::strToInt(yearText_);
}

QString Period::yearProblem() const {
    try {
        static_cast<void>(value(PeriodKind::Year));
    } catch (const platform::Exception& e) {
        return e.message();
    }
    return {};
}

std::optional<erp::DayRange> Period::days(PeriodKind kind) const {
    if (!year_) return std::nullopt;
    return periodDays(kind, *year_, kind == PeriodKind::Month ? month_ : week_);
}

std::optional<erp::DayRange> Period::wholeWeek() const {
    if (!year_ || !isPeriodYear(*year_)) return std::nullopt;
    const QDate first = erp::weekStart(*year_, week_);
    return erp::DayRange{first, first.addDays(6)};
}

QString Period::partWeekText() const {
    const std::optional<erp::DayRange> days = this->days(PeriodKind::Week);
    const std::optional<erp::DayRange> whole = wholeWeek();
    if (!days || !whole || (days->first == whole->first && days->last == whole->last)) return {};
    return QCoreApplication::translate("calendar", "第 %1 週只計 %2 ~ %3")
        .arg(week_)
        .arg(days->first.toString(Qt::ISODate), days->last.toString(Qt::ISODate));
}

QString Period::text(PeriodKind kind) const {
    switch (kind) {
        case PeriodKind::Week:
            return QStringLiteral("%1 week %2").arg(yearText_).arg(week_);
        case PeriodKind::Month:
            return QStringLiteral("%1 month %2").arg(yearText_).arg(month_);
        case PeriodKind::Year:
            break;
    }
    if (year_) return QStringLiteral("%1 (ROC year %2)").arg(yearText_).arg(calendar::rocYear(*year_));
    return yearText_;
}

QString labelText(const QDate& date) {
    if (!date.isValid() || !isPeriodYear(date.year())) return {};
    return QLocale().toString(date, QLocale::ShortFormat);
}

}  // namespace calendar
