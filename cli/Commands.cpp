#include "cli/Commands.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "base/WholeFile.h"
#include "mail/SmtpMail.h"
#include "report/Attainment.h"
#include "report/SummaryExport.h"
#include "report/SummaryMail.h"
#include "report/SummaryRead.h"
#include "report/Trend.h"
#include "session/BatchRun.h"
#include "session/SessionThread.h"
#include "settings/MailSettings.h"
#include "settings/TargetSettings.h"
#include "statistics/JobList.h"
#include "targets/TargetFile.h"
#include "targets/TargetSheet.h"
#include "targets/TargetStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <variant>

namespace cli {
namespace {

// How long --run-all waits for another batch of the company to end.
constexpr std::chrono::seconds kWaitForAnotherBatch = std::chrono::minutes(30);

// A failure before or instead of the work: written to the failure log (and so to standard error),
// giving the exit status.
int fail(int status, const QString& message, const QString& operation) {
    platform::FailureLog::write(operation, message);
    return status;
}

// A session started up on its database thread as the window starts up, and the period the command
// works on.
struct Opened {
    std::unique_ptr<session::SessionThread> database;
    calendar::Period period;
    QStringList jobCodes;

    // Runs `work` on the session and waits for it; fails as `work` fails.
    template <class T>
    T call(std::function<T(session::Session&)> work) const {
        return database->begin<T>(std::move(work)).get();
    }
};

// The session, or the exit status of what stopped it. Settings faults come first, before any
// database work; today's week is read only for a default week, the job list only for the jobs.
std::variant<Opened, int> open(const PeriodOptions& options, const Installation& installation, bool jobList,
                               bool period = true) {
    const QString settingsOperation = QStringLiteral("batch settings");
    if (!installation.deployment.fileProblem.isEmpty())
        return fail(kUsageOrSettings, installation.deployment.fileProblem, settingsOperation);
    Opened opened;
    opened.database = std::make_unique<session::SessionThread>(installation.deployment, installation.today);
    // A command without a period (the targets') needs no week of the company calendar.
    const session::StartUpPlan plan{period && !options.week.has_value(), jobList, true};
    const session::StartUp startUp =
        opened.call<session::StartUp>([plan](session::Session& s) { return s.startUp(plan); });
    switch (startUp.failedStep) {
        case session::StartUpStep::Done:
            break;
        case session::StartUpStep::InitToday:
            return fail(kJobFailed, startUp.failure,
                        QStringLiteral("batch, today's week from the company calendar"));
        case session::StartUpStep::LoadJobList:
            return fail(kJobFailed, startUp.failure, QStringLiteral("batch, job list"));
        default:
            return fail(kUsageOrSettings, startUp.failure, settingsOperation);
    }
    const calendar::DefaultPeriod& fallback = startUp.defaultPeriod;
    opened.period = calendar::Period::fromBoxes(options.year.value_or(fallback.yearText),
                                                options.week.value_or(fallback.week),
                                                options.month.value_or(fallback.month));
    opened.jobCodes = statistics::itemCodes(startUp.jobItems);
    return opened;
}

// Writes a file's bytes whole under exactly the name given, or the CSV on standard output for
// "-"; fails with platform::Exception.
void writeOutput(const QByteArray& outputPath, const std::function<QByteArray()>& csv,
                 const std::function<QByteArray()>& xlsx, bool markOnStandardOutput = true) {
    if (outputPath == "-") {
        QByteArray bytes = csv();
        // The byte-order mark is for Excel opening a file; a pipe's reader takes plain UTF-8.
        if (!markOnStandardOutput && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
                static_cast<size_t>(bytes.size()) ||
            std::fflush(stdout) != 0)
            throw platform::Exception(QStringLiteral("standard output could not be written"));
        return;
    }
    platform::writeWholeFileAt(outputPath, outputPath.toLower().endsWith(".xlsx") ? xlsx() : csv());
}

// The output's name must end in .xlsx or .csv, or be "-".
std::optional<QString> unknownOutput(const QByteArray& outputPath) {
    const QByteArray lower = outputPath.toLower();
    if (outputPath == "-" || lower.endsWith(".xlsx") || lower.endsWith(".csv")) return std::nullopt;
    return QStringLiteral("--output names a .xlsx or a .csv file, not %1").arg(QFile::decodeName(outputPath));
}

// An export of the request's period to `output`: the output's name checked, the session
// opened, then `write`, whose failure is the export's. The exit status.
template <class Write>
int exportFile(const PeriodOptions& period, const QByteArray& output, const Installation& installation,
               const QString& operation, Write write, bool periodNeeded = true) {
    if (const auto problem = unknownOutput(output)) return fail(kUsageOrSettings, *problem, operation);
    auto opened = open(period, installation, false, periodNeeded);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    try {
        return write(std::get<Opened>(opened));
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), operation);
    }
}

}  // namespace

// The summary of the opened session's period.
report::SummaryReading readSummary(const Opened& o) {
    const calendar::Period period = o.period;
    return o.call<session::SummaryFill>([period](session::Session& s) { return s.fillSummary(period); }).reading;
}

int exportSummary(const SummaryRequest& request, const Installation& installation, QTextStream& out) {
    const QString operation = QStringLiteral("summary export");
    return exportFile(request.period, request.output, installation, operation, [&](Opened& o) {
        const report::SummaryReading reading = readSummary(o);
        const report::Summary& summary = reading.summary;
        if (summary.rows.empty())
            return fail(
                kJobFailed,
                QString::fromUtf8(report::kNoDataText) + QStringLiteral(" (no salesperson has figures)"),
                operation);
        if (reading.stoppedBy) return fail(kJobFailed, *reading.stoppedBy, operation);
        if (!report::hasFigures(summary))
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no figure and no target for the period)"),
                        operation);
        writeOutput(
            request.output,
            [&] {
                return report::summaryCsv(summary,
                                          request.plainCsv ? report::CsvStart::Headers : report::CsvStart::Title);
            },
            [&] { return report::summaryXlsx(summary); });
        out << QStringLiteral("%1: %2 salespeople, %3")
                   .arg(QFile::decodeName(request.output))
                   .arg(summary.rows.size())
                   .arg(report::titleText(summary.title))
            << Qt::endl;
        return kAllRan;
    });
}

int exportTrend(const TrendRequest& request, const Installation& installation, QTextStream& out) {
    const QString operation = QStringLiteral("trend export");
    return exportFile(request.period, request.output, installation, operation, [&](Opened& o) {
        const report::TrendRequest trend =
            report::trendRequestFor(request.measure, request.kind, request.count, o.period);
        const report::TrendTable table =
            o.call<report::TrendTable>([trend](session::Session& s) { return s.readTrend(trend); });
        if (table.rows.empty())
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no counted order in %1 or a year earlier)")
                                .arg(report::trendTitle(table)),
                        operation);
        const report::ExportTable file = report::trendExport(table);
        writeOutput(
            request.output, [&] { return report::tableCsv(file); }, [&] { return report::tableXlsx(file); },
            false);
        out << QStringLiteral("%1: %2 salespeople, %3")
                   .arg(QFile::decodeName(request.output))
                   .arg(table.rows.size())
                   .arg(report::trendTitle(table))
            << Qt::endl;
        return kAllRan;
    });
}

int writeTargetsTemplate(const TargetsTemplateRequest& request, const Installation& installation, QTextStream& out) {
    const QString operation = QStringLiteral("targets template");
    PeriodOptions period;
    period.year = request.year;
    const int year = request.year.toInt();
    return exportFile(
        period, request.output, installation, operation,
        [&](Opened& o) {
            const report::ExportTable table =
                o.call<report::ExportTable>([year](session::Session& s) { return s.targetsTemplate(year); });
            writeOutput(
                request.output, [&] { return report::tableCsv(table); }, [&] { return report::tableXlsx(table); },
                false);
            out << QStringLiteral("%1: %2 salespeople, the targets of %3")
                       .arg(QFile::decodeName(request.output))
                       .arg(table.rows.size())
                       .arg(year)
                << Qt::endl;
            return kAllRan;
        },
        false);
}

int importTargets(const ImportTargetsRequest& request, const Installation& installation, QTextStream& out) {
    const QString operation = QStringLiteral("targets import");
    constexpr int kFaultsShown = 20;
    const auto refused = [&](const QStringList& faults) {
        for (const QString& fault : faults.mid(0, kFaultsShown)) platform::FailureLog::write(operation, fault);
        const QString more = faults.size() > kFaultsShown
                                 ? QStringLiteral(", %1 of them not shown").arg(faults.size() - kFaultsShown)
                                 : QString();
        platform::FailureLog::write(operation, QStringLiteral("%1 %2 in %3%4: nothing is stored")
                                                   .arg(faults.size())
                                                   .arg(faults.size() == 1 ? QStringLiteral("fault") : QStringLiteral("faults"))
                                                   .arg(QFile::decodeName(request.file), more));
        return kUsageOrSettings;
    };
    targets::TargetFileContent content;
    try {
        content = targets::readTargetSheet(targets::readTargetFile(QFile::decodeName(request.file)));
    } catch (const targets::FileFault& e) {
        return refused({e.message()});
    }
    if (!content.faults.isEmpty()) return refused(content.faults);
    auto opened = open({}, installation, false, false);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    const Opened& o = std::get<Opened>(opened);
    const bool dryRun = request.dryRun;
    const int year = content.targets.year;
    session::TargetsImport result;
    try {
        result = o.call<session::TargetsImport>(
            [&content, dryRun](session::Session& s) { return s.importTargets(std::move(content), dryRun); });
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), operation);
    }
    if (!result.faults.isEmpty()) return refused(result.faults);
    if (dryRun) {
        for (const targets::TargetRow& row : result.rows) out << targets::targetRowText(row, year) << Qt::endl;
        out << QStringLiteral("Dry run: %1 target rows of %2 would be stored; nothing is stored")
                   .arg(result.rows.size())
                   .arg(year)
            << Qt::endl;
    } else {
        out << QStringLiteral("%1 target rows of %2 stored, stamp %3").arg(result.rows.size()).arg(year).arg(result.stamp)
            << Qt::endl;
    }
    return kAllRan;
}

namespace {

const QString kMailOperation = QStringLiteral("summary mail");

// What a mail needs besides the figures: section [Mail], the password it names, and the seasonal
// profile of section [Targets] its attainment's pace follows.
struct MailPlan {
    settings::MailSettings mail;
    QByteArray password;
    std::optional<report::MonthShares> profile;
};

// The plan, nothing for IfSet without [Mail], or the exit status of a settings fault (found
// before any database work).
std::variant<std::optional<MailPlan>, int> mailPlan(MailWhen when, const settings::DeploymentSettings& deployment) {
    if (when == MailWhen::Never) return std::nullopt;
    if (!deployment.fileProblem.isEmpty()) return fail(kUsageOrSettings, deployment.fileProblem, kMailOperation);
    const settings::MailSettingsReading reading = settings::readMailSettings(deployment.filePath);
    if (!reading.problem.isEmpty()) return fail(kUsageOrSettings, reading.problem, kMailOperation);
    if (!reading.mail) {
        if (when == MailWhen::IfSet) return std::nullopt;
        return fail(kUsageOrSettings,
                    QStringLiteral("The settings file %1 sets no section [Mail] (Server, From, To), so there is "
                                   "nowhere to mail the summary")
                        .arg(QDir::toNativeSeparators(deployment.filePath)),
                    kMailOperation);
    }
    // A refused profile is a settings error too: the mail never measures against a pace it was
    // not set to.
    const settings::TargetSettingsReading targets = settings::readTargetSettings(deployment.filePath);
    if (!targets.problem.isEmpty()) return fail(kUsageOrSettings, targets.problem, kMailOperation);
    MailPlan plan{*reading.mail, {}, targets.targets.monthlyShares};
    try {
        if (!plan.mail.user.isEmpty()) plan.password = settings::readMailPassword(plan.mail.passwordFile);
    } catch (const platform::Exception& e) {
        return fail(kUsageOrSettings, e.message(), kMailOperation);
    }
    return plan;
}

int mailFailureStatus(platform::MailFailure failure) {
    switch (failure) {
        case platform::MailFailure::None:
            return kAllRan;
        case platform::MailFailure::Security:
        case platform::MailFailure::TlsRequired:
            return kMailInsecure;
        case platform::MailFailure::Login:
            return kMailLoginRefused;
        case platform::MailFailure::Sender:
            return kMailSenderRefused;
        case platform::MailFailure::Recipient:
            return kMailRecipientRefused;
        case platform::MailFailure::Connection:
        case platform::MailFailure::Other:
            break;
    }
    return kMailUnreachable;
}

// The summary of the opened session's period, mailed as `plan` says. The exit status.
int sendSummaryMail(const Opened& o, const MailPlan& plan, const QDate& today, QTextStream& out) {
    const settings::MailSettings& mail = plan.mail;
    platform::MailMessage message;
    try {
        const calendar::Period period = o.period;
        const session::SummaryFill fill =
            o.call<session::SummaryFill>([period](session::Session& s) { return s.fillSummary(period); });
        const report::SummaryReading& reading = fill.reading;
        const report::Summary& summary = reading.summary;
        if (reading.stoppedBy) return fail(kJobFailed, *reading.stoppedBy, kMailOperation);
        if (summary.rows.empty() || !report::hasFigures(summary))
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no figure for %1): no mail is sent").arg(report::titleText(summary.title)),
                        kMailOperation);
        // The year's figures and the targets alone make no weekly summary: a period whose week and
        // month jobs have not run is not mailed. When its state cannot be read (written to the
        // failure log), the mail goes as its figures are.
        if (fill.stateProblem.isEmpty() && !report::weekOrMonthJobsRan(fill.states))
            return fail(kJobFailed,
                        QString::fromUtf8(report::kNoDataText) +
                            QStringLiteral(" (no week or month figure for %1: its week and month jobs have not "
                                           "run): no mail is sent")
                                .arg(report::titleText(summary.title)),
                        kMailOperation);
        // The pace: the year's month targets of the quantity, else the profile, else the days.
        std::optional<targets::YearTargets> yearTargets;
        if (const std::optional<qint32> year = o.period.year(); year && calendar::isPeriodYear(*year))
            yearTargets = o.call<targets::YearTargets>([year = *year](session::Session& s) { return s.readYearTargets(year); });
        const report::AttainmentReport attainment =
            report::computeAttainment(summary, today, yearTargets ? &*yearTargets : nullptr, plan.profile);
        // The largest changes: the chosen week's amount against the same week a year earlier. The
        // mail goes without them when they cannot be read.
        std::optional<report::TrendTable> changes;
        if (o.period.year()) {
            try {
                const report::TrendRequest weekAgainstYearAgo =
                    report::trendRequestFor(report::TrendMeasure::Amount, calendar::PeriodKind::Week, 1, o.period);
                changes = o.call<report::TrendTable>(
                    [weekAgainstYearAgo](session::Session& s) { return s.readTrend(weekAgainstYearAgo); });
            } catch (const platform::Exception& e) {
                platform::FailureLog::write(kMailOperation, QStringLiteral("The changes against a year earlier are left out: ") + e.message());
            }
        }
        const report::SummaryMailText text = report::summaryMail(summary, attainment, changes);
        message.from = mail.from;
        message.to = mail.to;
        message.subject = text.subject;
        message.text = text.text;
        message.html = text.html;
        message.attachmentName = report::summaryMailAttachmentName(summary);
        message.attachment = report::summaryXlsx(summary);
        message.attachmentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    } catch (const platform::Exception& e) {
        return fail(kJobFailed, e.message(), kMailOperation);
    }
    if (!mail.startTls)
        platform::FailureLog::write(
            kMailOperation,
            QStringLiteral("The mail to %1 goes to %2 without STARTTLS, as the settings set StartTls=no: the "
                           "figures cross the network readable%3")
                .arg(mail.to.join(QStringLiteral(", ")), mail.host,
                     mail.user.isEmpty() ? QString() : QStringLiteral(", and the password of %1 too").arg(mail.user)));
    const platform::SmtpServer server{mail.host, mail.port, mail.startTls, mail.certificateAuthority, mail.user,
                                      plan.password};
    const platform::MailResult sent = platform::sendMail(server, message);
    if (sent.failure == platform::MailFailure::TlsRequired)
        return fail(kMailInsecure, sent.message + QStringLiteral(" (the settings set StartTls=no in section [Mail])"),
                    kMailOperation);
    if (sent.failure != platform::MailFailure::None)
        return fail(mailFailureStatus(sent.failure), sent.message, kMailOperation);
    out << QStringLiteral("Mailed %1 to %2").arg(message.subject, message.to.join(QStringLiteral(", "))) << Qt::endl;
    return kAllRan;
}

}  // namespace

int runAll(const RunAllRequest& request, const Installation& installation, QTextStream& out) {
    // A fault in [Mail] is a settings error found before any job runs.
    auto plan = mailPlan(request.mail, installation.deployment);
    if (const int* status = std::get_if<int>(&plan)) return *status;
    auto opened = open(request.period, installation, true);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    const Opened& o = std::get<Opened>(opened);
    // A job that fails writes its cause to the failure log itself.
    session::BatchRun batch(*o.database, o.jobCodes, o.period);
    // Another batch of the company running (from a window, a browser, another schedule) is waited
    // for, up to half an hour; the two never interleave their jobs.
    batch.setHolder(session::BatchHolder::here(QStringLiteral("command line")));
    batch.setWaitForOthers(kWaitForAnotherBatch);
    QObject::connect(&batch, &session::BatchRun::waiting, [](const session::BatchHolder& running) {
        platform::FailureLog::write(QStringLiteral("batch"),
                                    QStringLiteral("Another batch of the company is running (%1): this one waits for it")
                                        .arg(running.description()));
    });
    QObject::connect(&batch, &session::BatchRun::jobStored,
                     [&out](const statistics::JobSpec& job, const calendar::Period& period,
                            const statistics::JobOutcome& outcome) {
                         out << QLatin1String(job.code) << u' ' << period.text(job.period)
                             << QStringLiteral(": %1 rows added").arg(outcome.figureRows) << Qt::endl;
                     });
    QEventLoop untilDone;
    QObject::connect(&batch, &session::BatchRun::finished, &untilDone, &QEventLoop::quit);
    batch.start();
    if (!batch.ended()) untilDone.exec();
    if (const auto& running = batch.refusedBy())
        return fail(kOtherBatchRunning,
                    QStringLiteral("Another batch of the company is still running (%1) after %2 minutes; no job ran")
                        .arg(running->description())
                        .arg(std::chrono::duration_cast<std::chrono::minutes>(kWaitForAnotherBatch).count()),
                    QStringLiteral("batch"));
    const bool failed = batch.progress().failed() > 0;
    // The figures are stored whatever the mail does; a failed job's status comes first.
    const auto& mail = std::get<std::optional<MailPlan>>(plan);
    const int mailed = mail ? sendSummaryMail(o, *mail, installation.today, out) : kAllRan;
    return failed ? kJobFailed : mailed;
}

int mailSummary(const MailRequest& request, const Installation& installation, QTextStream& out) {
    auto plan = mailPlan(request.mail, installation.deployment);
    if (const int* status = std::get_if<int>(&plan)) return *status;
    const auto& mail = std::get<std::optional<MailPlan>>(plan);
    if (!mail) return kAllRan;  // --mail-if-set without [Mail]
    auto opened = open(request.period, installation, false);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    return sendSummaryMail(std::get<Opened>(opened), *mail, installation.today, out);
}

}  // namespace cli
