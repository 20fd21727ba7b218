#include "MAIN.h"
#include "Application.h"
#include "DM.h"
#include "DeploymentSettings.h"

#include <QDir>

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    // The data module belongs to the application object and is created before the main window.
    FDM = new TFDM(&application, settings::readDeploymentSettings(
                                     QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QLatin1String(settings::kDeploymentFileName))));
    TForm1 window(application.dialogs());
    return application.run(window);
}
