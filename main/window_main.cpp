#include "base/FailureLog.h"
#include "base/ProcessSecrets.h"
#include "gui/MainWindow.h"
#include "session/SessionThread.h"
#include "gui/SummaryActions.h"
#include "settings/DeploymentSettings.h"
#include "settings/TargetSettings.h"
#include "translations/Translation.h"
#include "ui/Application.h"

#include <QDate>

// The window, which salesstats starts when it is given no arguments.
int main(int argc, char** argv) {
    // Before the password is read.
    if (const QString problem = platform::keepSecretsInProcess(); !problem.isEmpty())
        platform::FailureLog::write(QStringLiteral("start-up"), QStringLiteral("Core dumps stay possible: ") + problem);
    platform::Application application(argc, argv);
    translations::install(application, QLocale::system());
    settings::DeploymentSettings deployment = settings::readInstalledSettings(QCoreApplication::applicationDirPath());
    // Attainment's seasonal profile, read once: a refused one is shown when attainment is opened.
    const settings::TargetSettingsReading targets = settings::readTargetSettings(deployment.filePath);
    session::SessionThread database(std::move(deployment), QDate::currentDate());
    gui::MainWindow window(database, application.dialogs());
    window.summaryActions().setPaceProfile({targets.targets.monthlyShares, targets.problem});
    return application.run(window);
}
