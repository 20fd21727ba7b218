#pragma once

#include <QString>

namespace platform {

// The process holds the database password: no core dump may carry it out of the process, and no
// other process of the user may read its memory (ptrace, /proc/<pid>/mem). Called first thing in
// main(), before any settings are read. The reason when it could not be done, else empty.
QString keepSecretsInProcess();

}  // namespace platform
