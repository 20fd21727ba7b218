#include "base/FailureLog.h"
#include "base/ProcessSecrets.h"
#include "cli/CommandLine.h"
#include "gui/MainWindow.h"
#include "gui/Translation.h"
#include "session/SessionThread.h"
#include "settings/DeploymentSettings.h"
#include "ui/Application.h"

#include <QDate>

int main(int argc, char** argv) {
    // Before the password is read.
    if (const QString problem = platform::keepSecretsInProcess(); !problem.isEmpty())
        platform::FailureLog::write(QStringLiteral("start-up"), QStringLiteral("Core dumps stay possible: ") + problem);
    // Any argument is for the command line, which runs without a display.
    if (argc > 1) return cli::run(argc, argv);
    if (!cli::hasDisplay()) return cli::withoutDisplay();
    platform::Application application(argc, argv);
    gui::installTranslation(application, QLocale::system());
    session::SessionThread database(settings::readInstalledSettings(QCoreApplication::applicationDirPath()),
                                    QDate::currentDate());
    gui::MainWindow window(database, application.dialogs());
    return application.run(window);
}
