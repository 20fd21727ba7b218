#include "MAIN.h"
#include "Application.h"
#include "DM.h"
#include "DeploymentSettings.h"

#include <QDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("salesstats %s\n", SALESSTATS_VERSION);
        return 0;
    }
    platform::Application application(argc, argv);
    // The data module belongs to the application object and is created before the main window.
    FDM = new TFDM(&application, settings::readDeploymentSettings(
                                     QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QLatin1String(settings::kDeploymentFileName))));
    TForm1 window(application.dialogs());
    return application.run(window);
}
