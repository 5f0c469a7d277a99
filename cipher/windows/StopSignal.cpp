// The stop signal on Windows: a flag, and the threads in a read or a write,
// whose calls Stop() cancels.
#include "InterruptibleWait.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct StopSignal::State {
    std::atomic<bool> stopped{false};
    // The threads inside a read or a write, each with the file it may wait
    // on: a pipe, a device, or a file on a network drive that stalls.
    struct Waiter {
        HANDLE thread;
        HANDLE file;
    };
    std::mutex mutex;
    std::vector<Waiter> waiters;

    // Wakes every waiter; true once each one's wait has been cancelled or
    // none is left.
    bool cancelWaits() noexcept;
};

bool StopSignal::State::cancelWaits() noexcept
{
    const std::lock_guard lock(mutex);
    bool allWoken = true;
    for (const Waiter& waiter : waiters) {
        if (CancelSynchronousIo(waiter.thread))
            continue;
        // Not yet in its call (it sees the flag before it enters), or past it.
        if (GetLastError() == ERROR_NOT_FOUND)
            allWoken = false;
        else
            CancelIoEx(waiter.file, nullptr);  // the system cannot cancel one thread's call
    }
    return allWoken;
}

namespace files {

HANDLE CallingThread::get() noexcept
{
    const DWORD id = GetCurrentThreadId();
    if (!handle_ || id_ != id) {
        handle_.reset(OpenThread(THREAD_TERMINATE, FALSE, id));
        id_ = id;
    }
    return handle_.get();
}

InterruptibleWait::InterruptibleWait(StopSignal::State* state, CallingThread& thread, HANDLE file)
    : state_(state),
      thread_(state ? thread.get() : nullptr)
{
    if (!thread_)
        return;
    const std::lock_guard lock(state_->mutex);
    state_->waiters.push_back({thread_, file});
}

InterruptibleWait::~InterruptibleWait()
{
    if (!thread_)
        return;
    const std::lock_guard lock(state_->mutex);
    std::erase_if(state_->waiters, [&](const StopSignal::State::Waiter& w) { return w.thread == thread_; });
}

}  // namespace files

StopSignal::StopSignal() : state_(std::make_unique<State>())
{
}
StopSignal::~StopSignal() = default;

void StopSignal::Stop() noexcept
{
    state_->stopped.store(true, std::memory_order_release);
    // A waiter between its look at the flag and its call is there for a few
    // instructions; a bounded number of tries covers it.
    for (int attempt = 0; attempt < 10000 && !state_->cancelWaits(); ++attempt)
        SwitchToThread();
}

bool StopSignal::Stopped() const noexcept
{
    return state_->stopped.load(std::memory_order_acquire);
}
