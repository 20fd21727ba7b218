#pragma once

#include "uimodel/Dialogs.h"

#include <QString>

namespace gui {

// Asks through `dialogs` where to save an export as `extension` ("xlsx", "csv" or "pdf"), with the
// dialog's caption and filter for that kind of file, suggesting `fileName` in exportFolder(). The
// extension is added when the path given ends otherwise. Empty when the user cancels.
QString askExportPath(platform::Dialogs& dialogs, const QString& extension, const QString& fileName);

// Where every export of the windows (the summary, the trend, the orders, a chart) asks first: the
// folder of the last file one of them wrote, at first the home folder.
QString exportFolder();
// A file an export has written: the next export asks in its folder.
void rememberExportFolder(const QString& writtenPath);

}  // namespace gui
