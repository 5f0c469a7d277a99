// A read or write of a pipe or a device that may wait for ever, and that
// StopSignal::Stop() ends from another thread.
#pragma once

#include "SystemFiles.h"
#include "UniqueHandles.h"

#include <windows.h>

namespace files {

// While it lives, the calling thread is one that Stop() wakes from a wait on
// file. The thread looks at the stop flag before each call, after it has
// been registered here: a Stop() that comes between the look and the call
// still finds it, and retries until the call is under way. A null state
// (no stop signal, or a file never waited on) registers nothing.
class InterruptibleWait {
public:
    InterruptibleWait(StopSignal::State* state, HANDLE file);
    ~InterruptibleWait();
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

private:
    StopSignal::State* state_;
    unique_handle thread_;
};

} // namespace files
