#include "C1Const.h"

namespace C1Const {

QDate WeekStartDate(quint16 year, qint32 week) {
    const QDate january1(year, 1, 1);
    const int weekday = january1.dayOfWeek() % 7 + 1;  // Sunday = 1 ... Saturday = 7
    // 7 * (week - 1) in 32-bit signed arithmetic, wrapping as the calendar module always has.
    const auto offset = static_cast<qint32>(static_cast<quint32>(week - static_cast<qint64>(1)) * 7u);
    return january1.addDays(-(weekday - 1) + static_cast<qint64>(offset));
}

}  // namespace C1Const
