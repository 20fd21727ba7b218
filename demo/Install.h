#pragma once

#include "Generator.h"

#include <QString>

namespace demo {

// The demo's folder when none is given: "demo-data" beside the program folder.
QString defaultDemoFolder(const QString& programFolder);

// Writes the settings that point an installation at the demo databases of `options`:
// <programFolder>/salesstats.ini on the embedded engine and Lonin.Ini, in Big5, in the "windows"
// folder inside the demo folder. A settings file of an installation on SQL Server is never
// replaced.
void writeDemoSettings(const QString& programFolder, const GeneratorOptions& options);

struct InstallResult {
    bool regenerated = false;  // the demo databases were there before and have been replaced
    QString settingsFile;
    QString loginFile;
};

// Generates the demo databases into options.folder and writes the settings for them.
InstallResult installDemo(const QString& programFolder, const GeneratorOptions& options);

}  // namespace demo
