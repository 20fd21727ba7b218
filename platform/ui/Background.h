#pragma once

#include <functional>

namespace platform {

// Runs `work` on a thread of its own while the calling (window) thread goes on handling its
// events: windows repaint, buttons answer. The busy cursor shows meanwhile. Returns when the work
// is done; a failure it raises is raised here. The work must touch no widget, and the caller must
// keep whatever the work uses from being used by the events meanwhile.
void runInBackground(const std::function<void()>& work);

}  // namespace platform
