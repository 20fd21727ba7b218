#include "main/Batch.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "base/Text.h"
#include "base/WholeFile.h"
#include "calendar/Period.h"
#include "data/DataModule.h"
#include "report/OrderSummary.h"
#include "report/SummaryExport.h"
#include "report/SummaryTable.h"
#include "report/Trend.h"
#include "settings/LoginSettings.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "uimodel/GridModel.h"
#include "uimodel/SpinRule.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <variant>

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
    boxes.week = options.week ? *options.week : kStoredBounds.clamp(currentWeek.value_or(1) - 1);
    return boxes;
}

// A failure before any job or summary ran: written to the failure log (and so to standard error),
// giving the exit status.
int fail(int status, const QString& message, const QString& operation) {
    platform::FailureLog::write(operation, message);
    return status;
}

// What the window's start-up prepares, without the window: the settings, the company code, both
// connections configured, and the period.
struct Session {
    QString companyCode;
    std::unique_ptr<DataModule> dm;
    calendar::PeriodBoxes boxes;
};

// The session, or the exit status of what stopped it.
std::variant<Session, int> openSession(const Options& options, const QString& programFolder,
                                       const QDate& today) {
    const settings::DeploymentSettings deployment = settings::readInstalledSettings(programFolder);
    if (!deployment.fileProblem.isEmpty())
        return fail(kUsageOrSettings, deployment.fileProblem, QStringLiteral("batch settings"));
    Session session;
    try {
        session.companyCode = settings::readLoginSettings(deployment.windowsDirectory).mb001;
    } catch (const platform::Exception& e) {
        return fail(kUsageOrSettings, e.message(), QStringLiteral("batch settings"));
    }
    // Every settings fault is a settings error, found before any database work: the system
    // connection as the week lookup uses it, then both as the company code configures them.
    {
        DataModule probe(nullptr, deployment);
        QStringList problems;
        if (!options.week) problems << probe.systemDb->configurationError();
        probe.configureCompany(session.companyCode);
        probe.configureSystem(session.companyCode);
        problems << probe.companyDb->configurationError() << probe.systemDb->configurationError();
        problems.removeAll(QString());
        if (!problems.isEmpty())
            return fail(kUsageOrSettings, problems.front(), QStringLiteral("batch settings"));
    }
    session.dm = std::make_unique<DataModule>(nullptr, deployment);
    DataModule& dm = *session.dm;

    // As at the window's start-up: today's week from the company calendar, read over the system
    // connection in its first configuration, then both connections configured for the company.
    std::optional<qint32> currentWeek;
    if (!options.week) {
        try {
            platform::Query query;
            query.setConnection(dm.systemDb);
            currentWeek = calendar::lookUpCurrentWeek(query, today.toString(QStringLiteral("yyyyMMdd")));
        } catch (const platform::Exception& e) {
            return fail(kJobFailed, e.message(),
                        QStringLiteral("batch, today's week from the company calendar"));
        }
    }
    dm.configureCompany(session.companyCode);
    dm.configureSystem(session.companyCode);
    // A setting missing, or a company code that names no database.
    for (const platform::Connection* c : {dm.companyDb, dm.systemDb}) {
        if (!c->configurationError().isEmpty())
            return fail(kUsageOrSettings, c->configurationError(), QStringLiteral("batch settings"));
    }
    session.boxes = periodFor(options, today, currentWeek);
    return session;
}

// Writes a file's bytes whole under exactly the name given, or the CSV on standard output for
// "-"; fails with platform::Exception.
void writeOutput(const QByteArray& outputPath, const std::function<QByteArray()>& csv,
                 const std::function<QByteArray()>& xlsx) {
    if (outputPath == "-") {
        const QByteArray bytes = csv();
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
                static_cast<size_t>(bytes.size()) ||
            std::fflush(stdout) != 0)
            throw platform::Exception(QStringLiteral("standard output could not be written"));
        return;
    }
    platform::writeWholeFileAt(outputPath, outputPath.toLower().endsWith(".xlsx") ? xlsx() : csv());
}

// The output's name must end in .xlsx or .csv, or be "-".
bool knownOutput(const QByteArray& outputPath) {
    const QByteArray lower = outputPath.toLower();
    return outputPath == "-" || lower.endsWith(".xlsx") || lower.endsWith(".csv");
}

}  // namespace

int runAll(const Options& options, const QString& programFolder, const std::function<QDate()>& today,
           QTextStream& out) {
    auto opened = openSession(options, programFolder, today());
    if (const int* status = std::get_if<int>(&opened)) return *status;
    Session& session = std::get<Session>(opened);

    QStringList items;
    try {
        platform::Query query;
        query.setConnection(session.dm->systemDb);
        statistics::loadJobItems(query, [&](const QString& item) { items << item; });
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), QStringLiteral("batch, job list"));
    }

    const statistics::JobInputs inputs{session.companyCode, session.boxes};
    platform::Query query;
    query.setConnection(session.dm->companyDb);
    statistics::JobRunner runner(query);
    bool failed = false;
    for (const QString& item : items) {
        const auto index = statistics::findJob(statistics::itemCode(item));
        if (!index) continue;  // names no job, as in the window
        const statistics::JobSpec& job = statistics::jobTable()[*index];
        const QString period = calendar::periodText(job.period, inputs.boxes);
        const QString head = QLatin1String(job.code) + u' ' + period;
        // A job that fails writes its cause to the failure log itself.
        const statistics::JobOutcome outcome = runner.run(job, inputs);
        if (outcome.stored) {
            out << head << QStringLiteral(": %1 rows added").arg(outcome.figureRows) << Qt::endl;
        } else {
            failed = true;
        }
    }
    return failed ? kJobFailed : kAllRan;
}

int exportSummary(const Options& options, const QString& programFolder, const std::function<QDate()>& today,
                  const QByteArray& outputPath, QTextStream& out) {
    const QString shown = QFile::decodeName(outputPath);
    if (!knownOutput(outputPath))
        return fail(kUsageOrSettings,
                    QStringLiteral("--output names a .xlsx or a .csv file, not %1").arg(shown),
                    QStringLiteral("summary export"));
    auto opened = openSession(options, programFolder, today());
    if (const int* status = std::get_if<int>(&opened)) return *status;
    Session& session = std::get<Session>(opened);
    try {
        platform::GridModel grid(report::kColumnCount, 2);
        platform::Query query;
        query.setConnection(session.dm->companyDb);
        report::OrderSummary summary(grid, query);
        if (summary.fill(session.companyCode, session.boxes) == report::FillResult::NoData)
            return fail(
                kJobFailed,
                QString::fromUtf8(report::kNoDataText) + QStringLiteral(" (no salesperson has figures)"),
                QStringLiteral("summary export"));
        summary.writeGridHeaders();
        const report::SummaryTable table =
            report::summaryFromGrid(grid, report::summaryTitle(session.companyCode, session.boxes));
        if (!report::hasFigures(table))
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no figure and no target for the period)"),
                        QStringLiteral("summary export"));
        writeOutput(
            outputPath, [&] { return report::summaryCsv(table); },
            [&] { return report::summaryXlsx(table); });
        out << QStringLiteral("%1: %2 salespeople, %3")
                   .arg(shown)
                   .arg(table.rows.size())
                   .arg(report::titleText(table.title))
            << Qt::endl;
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), QStringLiteral("summary export"));
    }
    return kAllRan;
}

int exportTrend(const Options& options, const TrendOptions& trend, const QString& programFolder,
                const std::function<QDate()>& today, const QByteArray& outputPath, QTextStream& out) {
    const QString shown = QFile::decodeName(outputPath);
    if (!knownOutput(outputPath))
        return fail(kUsageOrSettings,
                    QStringLiteral("--output names a .xlsx or a .csv file, not %1").arg(shown),
                    QStringLiteral("trend export"));
    auto opened = openSession(options, programFolder, today());
    if (const int* status = std::get_if<int>(&opened)) return *status;
    Session& session = std::get<Session>(opened);
    try {
        report::TrendRequest request;
        request.measure = trend.measure;
        request.kind = trend.kind;
        request.count = trend.count;
        request.year = platform::strToInt(calendar::yearText(session.boxes));
        request.period = calendar::periodValue(trend.kind, session.boxes);
        platform::Query query;
        query.setConnection(session.dm->companyDb);
        const report::TrendTable table = report::computeTrend(query, request);
        if (table.rows.empty())
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no counted order in %1 or a year earlier)")
                                .arg(report::trendTitle(table)),
                        QStringLiteral("trend export"));
        const report::ExportTable file = report::trendExport(table);
        writeOutput(
            outputPath, [&] { return report::tableCsv(file); }, [&] { return report::tableXlsx(file); });
        out << QStringLiteral("%1: %2 salespeople, %3")
                   .arg(shown)
                   .arg(table.rows.size())
                   .arg(report::trendTitle(table))
            << Qt::endl;
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), QStringLiteral("trend export"));
    }
    return kAllRan;
}

}  // namespace batch
