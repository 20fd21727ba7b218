#pragma once

#include <QString>

namespace platform {

// The one rule for database (catalog) names, on every engine: not empty, not only blanks, and no
// control character (a NUL would cut the name short on its way to the server).
bool isCatalogName(const QString& name);

// A catalog of the embedded engine names the file <name>.db in its data folder, so it must also
// stay in that folder: no path separator, no "..", and no leading "." (hidden and working files).
bool isEmbeddedCatalogName(const QString& name);

}  // namespace platform
