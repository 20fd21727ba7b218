#pragma once

#include "db/Database.h"

#include <QString>

namespace settings {

// The settings of an installation, from section [Deployment] of "salesstats.ini".
struct DeploymentSettings {
    QString filePath;  // where they were looked for
    QString serverAddress;
    QString alternateServer;
    QString sqlUser;  // no default: a site names the login it made for the program
    QString sqlPassword;
    QString systemCatalog;
    platform::EngineSettings engine;
    QString windowsDirectory;
    // Why the file could not be used, if it could not; empty when it was read.
    QString fileProblem;

    // The fault that stops a connection of this installation from opening, for the settings the
    // chosen login mode needs; empty when there is none.
    QString missingFor(bool integratedLogin, bool systemCatalogNeeded) const;
};

inline constexpr const char* kDeploymentFileName = "salesstats.ini";
QString defaultWindowsDirectory();

// Reads the settings file; never fails. A file that cannot be used leaves the defaults and says
// why in fileProblem.
DeploymentSettings readDeploymentSettings(const QString& filePath);

// Where an installation's settings file is looked for, in this order: beside the program (the demo
// and portable use), $XDG_CONFIG_HOME/salesstats/ (~/.config/salesstats/ by default), and
// /etc/salesstats/.
QStringList deploymentSettingsPlaces(const QString& programFolder);

// Reads the first of those places that holds a settings file. When none does, fileProblem names
// all three.
DeploymentSettings readInstalledSettings(const QString& programFolder);

}  // namespace settings
