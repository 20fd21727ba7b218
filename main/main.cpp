#include "MAIN.h"
#include "Application.h"
#include "CommandLine.h"
#include "DM.h"
#include "DeploymentSettings.h"

int main(int argc, char** argv) {
    // Any argument is for the batch, which runs without a display.
    if (argc > 1) return commandline::run(argc, argv);
    platform::Application application(argc, argv);
    // The data module belongs to the application object and is created before the main window.
    FDM = new TFDM(&application, settings::readInstalledSettings(QCoreApplication::applicationDirPath()));
    TForm1 window(application.dialogs());
    return application.run(window);
}
