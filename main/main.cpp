#include "data/DataModule.h"
#include "main/CommandLine.h"
#include "main/MainWindow.h"
#include "settings/DeploymentSettings.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    // Any argument is for the batch, which runs without a display.
    if (argc > 1) return commandline::run(argc, argv);
    if (!commandline::hasDisplay()) return commandline::withoutDisplay();
    platform::Application application(argc, argv);
    DataModule dataModule(nullptr, settings::readInstalledSettings(QCoreApplication::applicationDirPath()));
    MainWindow window(dataModule, application.dialogs());
    return application.run(window);
}
