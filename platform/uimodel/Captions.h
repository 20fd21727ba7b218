#pragma once

#include <QString>

// Texts the toolkit gives its boxes and windows.

namespace platform {

// The message the default failure handler shows: a full stop is added when the last
// character sorts after ".".
QString failureText(const QString& message);

// The application title: the program file's name without its folder, cut at its first
// full stop, every letter after the first in small letters.
QString applicationTitle(const QString& programPath);

}  // namespace platform
