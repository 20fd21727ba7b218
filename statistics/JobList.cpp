#include "statistics/JobList.h"

#include "base/FailureLog.h"
#include "base/Text.h"

namespace statistics {

QString jobListItem(const QString& fl001, const QString& fl002) {
    return platform::trimControl(fl001) + u'_' + platform::trimControl(fl002);
}

QString itemCode(const QString& item) {
    const qsizetype underscore = item.indexOf(u'_');
    return underscore < 0 ? QString() : item.left(underscore);
}

QStringList itemCodes(const QStringList& items) {
    QStringList codes;
    codes.reserve(items.size());
    for (const QString& item : items) codes << itemCode(item);
    return codes;
}

QString jobListStatement() {
    return QStringLiteral("SELECT FL001, FL002 FROM FCMSFL WHERE FL000 IN ('40', '41', '42')");
}

void loadJobItems(platform::Query& query, const std::function<void(const QString&)>& add) {
    query.setSql(jobListStatement());
    query.open();
    query.first();
    for (int count = 0; !query.atEnd() && count < kMaxJobListItems; ++count) {
        const platform::Variant fl001 = query.fieldValue(QStringLiteral("FL001"));
        const platform::Variant fl002 = query.fieldValue(QStringLiteral("FL002"));
        // A code that cannot be decoded names no job and would pass unnoticed.
        for (const auto& [name, value] : {std::pair{"FL001", &fl001}, std::pair{"FL002", &fl002}}) {
            if (!value->undecodable()) continue;
            platform::FailureLog::write(
                QStringLiteral("job list"),
                QStringLiteral("%1 of row %2 holds bytes that are not valid text in the database's encoding "
                               "(hex %3); it reads as \"%4\"")
                    .arg(QLatin1String(name))
                    .arg(count + 1)
                    .arg(QString::fromLatin1(value->storedBytes().toHex(' ')), value->asText()));
        }
        add(jobListItem(fl001.toString(), fl002.toString()));
        query.next();
    }
    query.close();
}

}  // namespace statistics
