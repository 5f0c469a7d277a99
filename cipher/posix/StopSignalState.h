// The stop signal on Linux: an eventfd that Stop() makes readable for good,
// so that every wait on a pipe or a device, on any thread, wakes up for it.
// Without one (no descriptors left) the waits look at the flag ten times a
// second.
#pragma once

#include "FileDescriptor.h"
#include "SystemFiles.h"

#include <sys/eventfd.h>

#include <atomic>

struct StopSignal::State {
    std::atomic<bool> stopped{false};
    files::FileDescriptor wakeUp{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};
