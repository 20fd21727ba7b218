#pragma once

#include "uimodel/Dialogs.h"

#include <QString>

namespace gui {

// Asks through `dialogs` where to save an export as `extension` ("xlsx", "csv" or "pdf"), with the
// dialog's caption and filter for that kind of file, suggesting `fileName` in `folder`. The
// extension is added when the path given ends otherwise. Empty when the user cancels.
QString askExportPath(platform::Dialogs& dialogs, const QString& extension, const QString& folder,
                      const QString& fileName);

}  // namespace gui
