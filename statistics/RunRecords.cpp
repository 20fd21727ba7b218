/*
 * Counts the matching run records through the caller's query object and reduces the count to a yes
 * or no.
 */
#include "statistics/RunRecords.h"

namespace statistics {

QString runRecordCountStatement(const JobSpec& job) {
    // Only the job's code is written into the text itself; the other three values stay named
    // parameters, which runRecordExists sets before it opens the query.
    return QStringLiteral(
               "SELECT COUNT(*) AS Runs FROM FADMXY\n"
               "WHERE COMPANY = :Company AND XY000 = '1' AND XY001 = '%1' AND XY002 = :YearText AND XY003 = "
               ":Period")
        .arg(QLatin1String(job.code));
}

bool runRecordExists(const JobSpec& job, const JobInputs& inputs, platform::Query& query) {
    const qint32 period = calendar::periodValue(job.period, inputs.boxes);
    query.setSql(runRecordCountStatement(job));
    query.setParameter(QStringLiteral("Company"), inputs.companyCode);
    query.setParameter(QStringLiteral("YearText"), calendar::yearText(inputs.boxes));
    query.setParameter(QStringLiteral("Period"), period);
    query.open();
    const qint32 runs = query.fieldValue(QStringLiteral("Runs")).toInt();
    query.close();
    return runs > 0;
}

}  // namespace statistics
