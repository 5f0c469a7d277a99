// A read or write that may wait for ever (of a pipe, a device, or a file on a
// network drive that stalls), and that StopSignal::Stop() ends from another
// thread.
#pragma once

#include "SystemFiles.h"
#include "UniqueHandles.h"

#include <windows.h>

namespace files {

// A handle on the thread that reads or writes a file, which Stop() needs to
// cancel its call. Opened at the first call and kept: opening one costs far
// more than the rest of a registration (some 300 microseconds under Wine,
// longer than reading a chunk from the cache); opened anew only when another
// thread takes over.
class CallingThread {
public:
    // The calling thread's handle; null if it cannot be opened.
    HANDLE get() noexcept;

private:
    unique_handle handle_;
    DWORD id_ = 0;
};

// While it lives, the calling thread is one that Stop() wakes from a wait on
// file. The thread looks at the stop flag before each call, after it has
// been registered here: a Stop() that comes between the look and the call
// still finds it, and retries until the call is under way. A null state
// (no stop signal) registers nothing.
class InterruptibleWait {
public:
    InterruptibleWait(StopSignal::State* state, CallingThread& thread, HANDLE file);
    ~InterruptibleWait();
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

private:
    StopSignal::State* state_;
    HANDLE thread_;
};

}  // namespace files
