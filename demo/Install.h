#pragma once

#include "demo/Generator.h"

#include <QString>

namespace demo {

// The demo's folder when none is given: "demo-data" beside the program folder.
QString defaultDemoFolder(const QString& programFolder);

// Writes the settings that point an installation at the demo databases of `options`:
// <programFolder>/salesstats.ini on the embedded engine and Lonin.Ini, in Big5, in the "windows"
// folder inside the demo folder. A settings file of an installation on SQL Server is never
// replaced.
void writeDemoSettings(const QString& programFolder, const GeneratorOptions& options);

// When databases already in the demo folder are generated again.
enum class Renewal {
    WhenStale,  // only when they no longer serve today (see inspectDemo in Stamp.h)
    Always,     // asked for fresh ones
};

struct DemoOutcome {
    bool kept = false;         // the databases there still served and were left as they were
    bool regenerated = false;  // databases were there before and have been replaced
    QString reason;            // why they were kept or replaced, for the user
};

// Generates the demo databases of `options` into options.folder, stamped, unless databases there
// still serve options.today and `renewal` allows keeping them; a user's figures in kept databases
// stay. Fails with platform::Exception.
DemoOutcome prepareDemo(const GeneratorOptions& options, Renewal renewal);

struct InstallResult : DemoOutcome {
    bool settingsWritten = false;  // false when both files already held what the demo writes
    QString settingsFile;
    QString loginFile;
};

// Prepares the demo databases as prepareDemo() does and writes the settings for them. A settings
// file that already holds what would be written is left as it is.
InstallResult installDemo(const QString& programFolder, const GeneratorOptions& options,
                          Renewal renewal = Renewal::WhenStale);

}  // namespace demo
