#include "JobList.h"

#include "Text.h"

namespace statistics {

QString jobListItem(const QString& fl001, const QString& fl002) {
    return platform::trimControl(fl001) + u'_' + platform::trimControl(fl002);
}

QString itemCode(const QString& item) {
    const qsizetype underscore = item.indexOf(u'_');
    return underscore < 0 ? QString() : item.left(underscore);
}

QString jobListStatement() {
    return QStringLiteral("SELECT * FROM FCMSFL WHERE FL000 IN ('40', '41', '42')");
}

void loadJobItems(platform::TADOQuery& query, const std::function<void(const QString&)>& add) {
    query.setSQL(jobListStatement());
    query.setPrepared(true);
    query.Open();
    query.First();
    for (int count = 0; !query.Eof() && count < kMaxJobListItems; ++count) {
        add(jobListItem(query.fieldValue(QStringLiteral("FL001")).toString(),
                        query.fieldValue(QStringLiteral("FL002")).toString()));
        query.Next();
    }
    query.Close();
}

}  // namespace statistics
