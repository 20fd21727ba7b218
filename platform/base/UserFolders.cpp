/*
 * Reads the variable anew on each call; an empty value counts as an unset one.
 */
#include "base/UserFolders.h"

#include <QDir>

namespace platform {

QString userFolder(const char* variable, const QString& underHome) {
    const QString named = qEnvironmentVariable(variable);
    return named.isEmpty() || QDir::isRelativePath(named) ? QDir::home().filePath(underHome) : named;
}

}  // namespace platform
