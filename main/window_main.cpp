#include "base/FailureLog.h"
#include "base/ProcessSecrets.h"
#include "gui/MainWindow.h"
#include "session/SessionThread.h"
#include "settings/DeploymentSettings.h"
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
    session::SessionThread database(settings::readInstalledSettings(QCoreApplication::applicationDirPath()),
                                    QDate::currentDate());
    gui::MainWindow window(database, application.dialogs());
    return application.run(window);
}
