// The browser face's tests on SQL Server: an installation in FOLDER whose settings name the stand-in
// SQL Server (tests/support/tds_server.py), started here with two logins and the replies the site's
// statements get, and a TLS listener with the tests' certificates. Prints one line of JSON saying
// where everything is and what the summary holds, then keeps the server until standard input
// closes.
//
//   sqlserver_site FOLDER PROGRAM_FOLDER
//
// Logins: "reader" (password "Reader-pw-1") may read everything; "limited" ("Limited-pw-2") may sign
// in (the calendar, the connections) but the company's FADMXX refuses it, as a database that grants
// it less would.

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/PeriodState.h"
#include "report/SummaryColumns.h"
#include "report/SummaryRead.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "support/TdsServer.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using Reply = TdsServer::Reply;

QString sent(const QString& sql) {
    return TdsServer::normalise(QString::fromStdString(platform::parseParameters(sql).text));
}

bool copyExecutable(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool writePrivate(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: sqlserver_site FOLDER PROGRAM_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QDir programs(QString::fromLocal8Bit(argv[2]));
    folder.mkpath(QStringLiteral("bin"));
    folder.mkpath(QStringLiteral("windows"));
    const QString bin = folder.filePath(QStringLiteral("bin"));
    for (const char* name : {"salesstats", "salesstats-web"}) {
        if (!copyExecutable(programs.filePath(QLatin1String(name)), QDir(bin).filePath(QLatin1String(name)))) {
            std::fprintf(stderr, "cannot copy %s\n", name);
            return 1;
        }
    }

    TdsServer server;
    server.setLogin(QStringLiteral("reader"), QStringLiteral("Reader-pw-1"), {QStringLiteral("ERPSYS"), QStringLiteral("C01")});
    server.addLogin(QStringLiteral("limited"), QStringLiteral("Limited-pw-2"), {QStringLiteral("ERPSYS"), QStringLiteral("C01")});
    server.setReply(sent(calendar::currentWeekStatement()),
                    Reply::result({TdsServer::integer(QStringLiteral("DT002"))}, {{12}}));
    // The summary: two salespeople, one of them named with markup.
    std::vector<TdsServer::Column> columns{TdsServer::varchar(QStringLiteral("XX005"), 10),
                                           TdsServer::nvarchar(QStringLiteral("MV002"), 40)};
    for (const report::FigureColumn& figure : report::figureColumns()) {
        const bool amount = figure.job->measure == statistics::Measure::Amount;
        columns.push_back(TdsServer::decimal(report::figureResultColumn(figure), amount ? 18 : 38, amount ? 2 : 6));
    }
    const QJsonValue null;
    const std::vector<TdsServer::Row> rows{
        {QStringLiteral("S01"), QStringLiteral("王小明"), QStringLiteral("12.000000"), QStringLiteral("1234567.50"),
         QStringLiteral("40.500000"), QStringLiteral("99.00"), QStringLiteral("1200.000000"),
         QStringLiteral("2345678.25"), QStringLiteral("5000.000000")},
        {QStringLiteral("S02"), QStringLiteral("<b>林</b><script>alert(1)</script>"), null, null,
         QStringLiteral("3.000000"), QStringLiteral("30.00"), QStringLiteral("300.000000"), QStringLiteral("3000.00"), null},
    };
    const QString summary = sent(report::summaryStatement(platform::Dialect::TSql));
    server.setReply(summary, Reply::result(columns, rows));
    server.setReplyFor(QStringLiteral("limited"), summary, Reply::permissionDenied(QStringLiteral("FADMXX"), QStringLiteral("C01")));
    std::vector<TdsServer::Column> stateColumns;
    TdsServer::Row state;
    for (const report::FigureColumn& figure : report::figureColumns()) {
        const QString n = QString::number(figure.column);
        stateColumns.push_back(TdsServer::integer(QStringLiteral("RUNS") + n));
        stateColumns.push_back(TdsServer::integer(QStringLiteral("ROWS") + n));
        stateColumns.push_back(TdsServer::varchar(QStringLiteral("STAMP") + n, 20));
        stateColumns.push_back(TdsServer::integer(QStringLiteral("FUTURE") + n));
        state.push_back(1);
        state.push_back(2);
        state.push_back(QStringLiteral("20260316081500000"));
        state.push_back(0);
    }
    server.setReply(sent(report::periodStateStatement(platform::Dialect::TSql)), Reply::result(stateColumns, {state}));
    // The period's version, read before kept figures are shown: "limited" may not read FADMXX's
    // figures, so it is refused this too.
    std::vector<TdsServer::Column> versionColumns;
    TdsServer::Row version;
    for (const report::FigureColumn& figure : report::figureColumns()) {
        if (report::isTargetColumn(figure)) continue;
        versionColumns.push_back(TdsServer::integer(QStringLiteral("RUNS") + QString::number(figure.column)));
        version.push_back(1);
    }
    for (const char* name : {"TARGETS", "FIGURES", "NAMES"}) {
        versionColumns.push_back(TdsServer::integer(QLatin1String(name)));
        version.push_back(0);
    }
    const QString versionRead = sent(report::periodVersionStatement(platform::Dialect::TSql, report::PeriodSource::Figures));
    server.setReply(versionRead, Reply::result(versionColumns, {version}));
    server.setReplyFor(QStringLiteral("limited"), versionRead, Reply::permissionDenied(QStringLiteral("FADMXX"), QStringLiteral("C01")));

    // The jobs: "reader" may add their rows, "limited" may not, and the server refuses it them.
    const auto rights = [](int may) {
        return Reply::result({TdsServer::integer(QStringLiteral("FIGURES")), TdsServer::integer(QStringLiteral("RECORDS"))},
                             {{may, may}});
    };
    server.setReply(sent(statistics::insertRightsStatement()), rights(1));
    server.setReplyFor(QStringLiteral("limited"), sent(statistics::insertRightsStatement()), rights(0));
    std::vector<TdsServer::Row> jobList;
    for (const statistics::JobSpec& job : statistics::jobTable())
        jobList.push_back({QStringLiteral("40"), QLatin1String(job.code), QStringLiteral("統計")});
    server.setReply(sent(statistics::jobListStatement()),
                    Reply::result({TdsServer::varchar(QStringLiteral("FL000"), 4), TdsServer::varchar(QStringLiteral("FL001"), 10),
                                   TdsServer::nvarchar(QStringLiteral("FL002"), 40)},
                                  jobList));
    server.setReply(sent(statistics::stampWidthStatement()),
                    Reply::result({TdsServer::integer(QStringLiteral("Width"))}, {{20}}));
    for (const QString& sql : statistics::yearOrdersStatements(platform::Dialect::TSql)) server.setReply(sent(sql), Reply::rowCount(0));
    // No counted order's date is no date.
    server.setReply(sent(statistics::undatedOrdersStatement(platform::Dialect::TSql)),
                        Reply::result({TdsServer::varchar(QStringLiteral("TC001"), 4),
                                                  TdsServer::varchar(QStringLiteral("TC002"), 11),
                                                  TdsServer::varchar(QStringLiteral("TC003"), 8)},
                                                 {}));

    server.setReply(sent(statistics::openTransactionRollbackStatement()), Reply::rowCount(0));
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        for (const bool shared : {false, true}) {
            const QString batch = sent(statistics::jobBatchStatement(job, true, shared));
            // The month jobs take a moment, so that a second batch meets the first one running.
            server.setReply(batch, job.period == calendar::PeriodKind::Month ? Reply::rowCount(2).after(1) : Reply::rowCount(2));
            server.setReplyFor(QStringLiteral("limited"), batch,
                               Reply::permissionDenied(QStringLiteral("FADMXY"), QStringLiteral("C01"), QStringLiteral("INSERT")));
        }
    }

    const TestCertificates& certificates = TestCertificates::get();
    QFile certificate(certificates.localhost().certificate);
    QFile key(certificates.localhost().key);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) ||
        !writePrivate(folder.filePath(QStringLiteral("site.pem")), certificate.readAll()) ||
        !writePrivate(folder.filePath(QStringLiteral("site.key")), key.readAll()) ||
        !writePrivate(folder.filePath(QStringLiteral("windows/Lonin.Ini")), "[LOGIN_DS]\nUSER=T1\nMB001=C01\nMB002=\n")) {
        std::fprintf(stderr, "cannot write the certificate, the key or the login settings\n");
        return 1;
    }
    const QString settings = QStringLiteral(
                                 "[Deployment]\nEngine=SqlServer\nServerAddress=127.0.0.1,%1\nSystemCatalog=ERPSYS\n"
                                 "OdbcDriver=FreeTDS\nEncrypt=no\nWindowsDirectory=%2\n"
                                 "[Web]\nListen=127.0.0.1:0\nCertificate=%3\nPrivateKey=%4\nMaxSessions=5\n")
                                 .arg(server.port())
                                 .arg(folder.filePath(QStringLiteral("windows")), folder.filePath(QStringLiteral("site.pem")),
                                      folder.filePath(QStringLiteral("site.key")));
    if (!writePrivate(QDir(bin).filePath(QStringLiteral("salesstats.ini")), settings.toUtf8())) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }

    QJsonArray expected;
    for (const TdsServer::Row& row : rows) {
        QJsonArray cells;
        for (const QJsonValue& value : row) cells.append(value);
        expected.append(cells);
    }
    const QJsonObject description{
        {QStringLiteral("bin"), bin},
        {QStringLiteral("authority"), certificates.authority()},
        {QStringLiteral("tdsPort"), server.port()},
        {QStringLiteral("logins"), QJsonObject{{QStringLiteral("reader"), QStringLiteral("Reader-pw-1")},
                                               {QStringLiteral("limited"), QStringLiteral("Limited-pw-2")}}},
        {QStringLiteral("summaryRows"), expected}};
    std::cout << QJsonDocument(description).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    // Until the test is done with it.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "requests") {
            QJsonArray summaryUsers, versionUsers;
            for (const TdsServer::Request& r : server.requestsFor(summary)) summaryUsers.append(r.user);
            for (const TdsServer::Request& r : server.requestsFor(versionRead)) versionUsers.append(r.user);
            std::cout << QJsonDocument(QJsonObject{{QStringLiteral("summaryUsers"), summaryUsers},
                                                   {QStringLiteral("versionUsers"), versionUsers}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString()
                      << std::endl;
        }
    }
    return 0;
}
