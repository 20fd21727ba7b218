#include "Batch.h"

#include "DM.h"
#include "Exception.h"
#include "FailureLog.h"
#include "JobList.h"
#include "Jobs.h"
#include "LoginSettings.h"
#include "Period.h"
#include "RunRecords.h"
#include "SpinRule.h"

#include <QStringList>

namespace batch {
namespace {

// The bounds the window's month and week boxes hold when start-up sets their values: a default
// value outside them is clamped as the boxes clamp it.
constexpr platform::SpinRule kStoredBounds{1, 53};

// The window's default period: this year and month, and the week before today's week in the
// company calendar.
calendar::PeriodBoxes periodFor(const Options& options, const QDate& today,
                                const std::optional<qint32>& currentWeek) {
    calendar::PeriodBoxes boxes;
    boxes.yearBoxText = options.year.value_or(QString::number(today.year()));
    boxes.month = options.month.value_or(kStoredBounds.clamp(today.month()));
    boxes.week =
        options.week ? *options.week : kStoredBounds.clamp(static_cast<qint32>(currentWeek.value_or(1)) - 1);
    return boxes;
}

struct Failure {
    int status;
    QString message;
};

// The connections' configuration faults: a setting missing or a company code that names no database.
std::optional<Failure> configurationFault(const TFDM& dm) {
    for (const platform::TADOConnection* c : {dm.PUB_DB, dm.PUB_DS}) {
        if (!c->configurationError().isEmpty()) return Failure{kUsageOrSettings, c->configurationError()};
    }
    return std::nullopt;
}

}  // namespace

int runAll(const Options& options, const QString& programFolder, const std::function<QDate()>& today,
           QTextStream& out) {
    auto fail = [&](const Failure& f, const QString& operation, const QString& context = {}) {
        platform::FailureLog::write(operation, f.message, context);
        return f.status;
    };
    const settings::DeploymentSettings deployment = settings::readInstalledSettings(programFolder);
    if (!deployment.fileProblem.isEmpty())
        return fail({kUsageOrSettings, deployment.fileProblem}, QStringLiteral("batch settings"));
    QString companyCode;
    try {
        companyCode = settings::readLoginSettings(deployment.windowsDirectory).mb001;
    } catch (const platform::Exception& e) {
        return fail({kUsageOrSettings, e.message()}, QStringLiteral("batch settings"));
    }
    TFDM dm(nullptr, deployment);
    const QDate date = today();

    // As at the window's start-up: today's week from the company calendar, read over the system
    // connection in its first configuration, then both connections configured for the company.
    std::optional<qint32> currentWeek;
    if (!options.week) {
        try {
            platform::TADOQuery query;
            query.setConnection(dm.PUB_DS);
            currentWeek = calendar::lookUpCurrentWeek(query, date.toString(QStringLiteral("yyyyMMdd")));
        } catch (const platform::Exception& e) {
            return fail({kJobFailed, e.message()},
                        QStringLiteral("batch, today's week from the company calendar"));
        }
    }
    dm.configureCompany(companyCode);
    dm.configureSystem(companyCode);
    if (auto fault = configurationFault(dm)) return fail(*fault, QStringLiteral("batch settings"));

    QStringList items;
    try {
        platform::TADOQuery query;
        query.setConnection(dm.PUB_DS);
        statistics::loadJobItems(query, [&](const QString& item) { items << item; });
    } catch (const platform::Exception& e) {
        return fail({kJobFailed, e.message()}, QStringLiteral("batch, job list"));
    }

    const statistics::JobInputs inputs{companyCode, periodFor(options, date, currentWeek)};
    platform::TADOQuery query;
    query.setConnection(dm.PUB_DB);
    bool failed = false;
    for (const QString& item : items) {
        const auto index = statistics::findJob(statistics::itemCode(item));
        if (!index) continue;  // names no job, as in the window
        const statistics::JobSpec& job = statistics::jobTable()[*index];
        const QString head = QLatin1String(job.code) + u' ' + calendar::periodText(job.period, inputs.boxes);
        if (!options.again) {
            try {
                if (statistics::runRecordExists(job, inputs, query)) {
                    out << head
                        << QStringLiteral(
                               ": skipped, it has run for this period already (--again runs it anyway)")
                        << Qt::endl;
                    continue;
                }
            } catch (const platform::Exception& e) {
                failed = true;
                fail({kJobFailed, e.message()},
                     QStringLiteral("job %1, its run records").arg(QLatin1String(job.code)),
                     calendar::periodText(job.period, inputs.boxes));
                continue;
            }
        }
        // A job that fails writes its cause to the failure log itself.
        const statistics::JobOutcome outcome = statistics::runJob(job, inputs, query);
        if (outcome.stored) {
            out << head << QStringLiteral(": %1 rows added").arg(outcome.figureRows) << Qt::endl;
        } else {
            failed = true;
        }
    }
    return failed ? kJobFailed : kAllRan;
}

}  // namespace batch
