#include "C1Const.h"

#include "Weeks.h"

namespace C1Const {

QDate WeekStartDate(quint16 year, qint32 week) {
    return platform::weekStart(year, week);
}

}  // namespace C1Const
