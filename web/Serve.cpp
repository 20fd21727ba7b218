#include "web/Serve.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "settings/DeploymentSettings.h"
#include "settings/TargetSettings.h"
#include "settings/WebSettings.h"
#include "translations/Translation.h"
#include "web/Site.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTextStream>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace web {
namespace {

int stopSignalWrite = -1;

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopSignalWrite, &byte, 1);
}

int settingsFault(const QString& message) {
    platform::FailureLog::write(QStringLiteral("web settings"), message);
    return 2;
}

}  // namespace

int serve(int argc, char** argv) {
    // A client that goes away mid-answer ends its connection, never the site.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("salesstats"));
    // Dates and numbers as Taiwan writes them ("2026/12/6", "1,234.5"), read alike in both of the
    // site's languages, whatever the server's own locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
    QTextStream out(stdout);

    const settings::DeploymentSettings deployment =
        settings::readInstalledSettings(QCoreApplication::applicationDirPath());
    if (!deployment.fileProblem.isEmpty()) return settingsFault(deployment.fileProblem);
    const bool embedded = deployment.engine.engine == platform::Engine::Embedded;
    const settings::WebSettingsReading reading = settings::readWebSettings(deployment.filePath, embedded);
    if (!reading.problem.isEmpty()) return settingsFault(reading.problem);
    const settings::WebSettings& web = reading.web;
    const settings::TargetSettingsReading targets = settings::readTargetSettings(deployment.filePath);
    if (!targets.problem.isEmpty()) return settingsFault(targets.problem);
    std::optional<platform::http::Tls> tls;
    if (!web.certificatePem.isEmpty())
        tls = platform::http::Tls{web.certificatePem.toStdString(), web.privateKeyPem.toStdString()};

    SiteOptions options;
    options.deployment = deployment;
    options.web = web;
    options.monthShares = targets.targets.monthlyShares;
    options.signInByLink = embedded;
    options.secure = tls.has_value();
    // The engine's preparations (FreeTDS's own settings) before any database thread starts.
    session::prepareProcess(deployment);
    Site site(std::move(options));

    platform::http::Limits limits;
    // Six connections for each browser the site may serve, as browsers open up to six.
    limits.maxConnections = std::max(64, web.maxSessions * 6);
    limits.maxConnectionsPerAddress = web.maxConnectionsPerAddress;
    std::unique_ptr<platform::http::Server> server;
    try {
        server = std::make_unique<platform::http::Server>(
            web.host.toStdString(), web.port, tls, limits,
            [&site](platform::http::Request request, platform::http::Responder respond) {
                QMetaObject::invokeMethod(
                    &site,
                    [&site, request = std::move(request), respond = std::move(respond)]() mutable {
                        site.handle(std::move(request), std::move(respond));
                    },
                    Qt::QueuedConnection);
            });
    } catch (const platform::Exception& e) {
        platform::FailureLog::write(QStringLiteral("web"), e.message());
        return tls || e.message().contains(QLatin1String("loopback")) ? 2 : 1;
    }

    int stopPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) != 0) return 1;
    stopSignalWrite = stopPipe[0];
    QSocketNotifier stopNotifier(stopPipe[1], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);

    server->start();
    const QString base = QStringLiteral("%1://%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                                      QString::fromStdString(server->address()));
    out << QStringLiteral("salesstats: serving on %1/").arg(base) << Qt::endl;
    if (embedded) {
        const auto offerLink = [&] { out << QStringLiteral("Sign in: %1%2").arg(base, site.newSignInLink()) << Qt::endl; };
        offerLink();
        QObject::connect(&site, &Site::signInLinkUsed, &site, offerLink);
    }
    const int status = application.exec();
    server->stop();
    out << QStringLiteral("salesstats: stopped") << Qt::endl;
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    return status;
}

}  // namespace web
