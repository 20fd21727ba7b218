#pragma once

#include <QString>

namespace platform {

// A folder of the user's by the freedesktop base directories: the folder the environment variable
// names (as XDG_CONFIG_HOME or XDG_STATE_HOME), or `underHome` in the home folder when it is unset
// or relative, which those directories do not accept.
QString userFolder(const char* variable, const QString& underHome);

}  // namespace platform
