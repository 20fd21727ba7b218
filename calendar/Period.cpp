#include "Period.h"

#include "Text.h"

#include <QLocale>

quint16 CurYear = 0;
quint16 CurMonth = 0;
quint16 CurWeek = 0;
QString TodayText;

namespace calendar {

void setToday(const QDate& today) {
    CurYear = static_cast<quint16>(today.year());
    CurMonth = static_cast<quint16>(today.month());
    TodayText = today.toString(QStringLiteral("yyyyMMdd"));
}

QString currentWeekStatement() {
    return QStringLiteral("SELECT DT002 FROM FCMSDT WHERE DT003 <= :Today AND DT004 >= :Today");
}

qint32 lookUpCurrentWeek(platform::TADOQuery& query, const QString& todayText) {
    query.setSQL(currentWeekStatement());
    query.setPrepared(true);
    query.setParameter(QStringLiteral("Today"), todayText);
    query.Open();
    const qint32 week = query.fieldValue(QStringLiteral("DT002")).toInt();
    query.Close();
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
