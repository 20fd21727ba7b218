#pragma once

#include <QDate>
#include <QString>

namespace C1Const {

// The Sunday that starts week `week` of `year`: week 1 starts on the Sunday on or before
// 1 January. Weeks are not bounded: 0 and below give earlier Sundays, above 53 later years.
QDate WeekStartDate(quint16 year, qint32 week);

}  // namespace C1Const
