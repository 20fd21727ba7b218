#pragma once

#include "Database.h"

#include <QString>

namespace settings {

// The settings of an installation, from "salesstats.ini" beside the program, section
// [Deployment].
struct DeploymentSettings {
    QString filePath;  // where they were looked for
    QString serverAddress;
    QString alternateServer;
    QString sqlUser = QStringLiteral("sa");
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

}  // namespace settings
