#include "erp/Weeks.h"

#include <algorithm>

namespace erp {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

int weekday(int year, int month, int day) {
    // Sakamoto's method; it counts 0 = Sunday.
    static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7 + 1;
}

int dayOfYear(int year, int month, int day) {
    static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return kBefore[month - 1] + day + (month > 2 && isLeapYear(year) ? 1 : 0);
}

int weekOfYear(int year, int month, int day) {
    return (dayOfYear(year, month, day) + weekday(year, 1, 1) - 2) / 7 + 1;
}

QDate weekStart(int year, qint32 week) {
    const QDate january1(year, 1, 1);
    const int sundayBefore = -(weekday(year, 1, 1) - 1);
    const auto weeks = static_cast<qint32>(static_cast<quint32>(week - qint64{1}) * 7u);
    return january1.addDays(sundayBefore + qint64{weeks});
}

std::optional<DayRange> weekDaysInYear(int year, qint32 week) {
    const QDate start = weekStart(year, week);
    if (!start.isValid()) return std::nullopt;
    const QDate first = std::max(start, QDate(year, 1, 1));
    const QDate last = std::min(start.addDays(6), QDate(year, 12, 31));
    if (first > last) return std::nullopt;
    return DayRange{first, last};
}

}  // namespace erp
