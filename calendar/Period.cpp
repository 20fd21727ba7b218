#include "calendar/Period.h"

#include "base/Text.h"

#include <QLocale>

namespace calendar {

Today Today::of(const QDate& date) {
    Today today;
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
    const qint32 week = query.fieldValue(QStringLiteral("DT002")).toInt();
    query.close();
    return week;
}

QString yearText(const PeriodBoxes& boxes) {
    return platform::trimControl(boxes.yearBoxText);
}

qint32 periodValue(PeriodKind kind, const PeriodBoxes& boxes) {
    switch (kind) {
        case PeriodKind::Week:
            return boxes.week;
        case PeriodKind::Month:
            return boxes.month;
        case PeriodKind::Year:
            break;
    }
    return rocYear(platform::strToInt(yearText(boxes)));
}

QString periodText(PeriodKind kind, const PeriodBoxes& boxes) {
    const QString year = yearText(boxes);
    switch (kind) {
        case PeriodKind::Week:
            return QStringLiteral("%1 week %2").arg(year).arg(boxes.week);
        case PeriodKind::Month:
            return QStringLiteral("%1 month %2").arg(year).arg(boxes.month);
        case PeriodKind::Year:
            break;
    }
    if (const auto number = platform::parseInt32(year))
        return QStringLiteral("%1 (ROC year %2)").arg(year).arg(rocYear(*number));
    return year;
}

qint32 rocYear(qint32 year) {
    return static_cast<qint32>(static_cast<quint32>(year) - 1911u);
}

QString labelText(const QDate& date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return {};
    return QLocale().toString(date, QLocale::ShortFormat);
}

}  // namespace calendar
