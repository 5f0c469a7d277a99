// A wait on a pipe or a device that a stop signal ends.
#pragma once

#include "SystemFiles.h"

namespace files {

// Waits until fd is ready for events (POLLIN, POLLOUT), or throws EAbort once
// stop is raised; wakeUp is stop's eventfd, -1 for none. Returns 0, or the
// errno of a failed poll().
[[nodiscard]] int WaitFor(int fd, short events, const StopSignal* stop, int wakeUp);

}  // namespace files
