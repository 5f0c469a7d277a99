// A command run on a worker thread while the window stays alive, with a
// progress dialog ("Anuluj" to cancel) once it has taken about half a second.
#pragma once

#include "SystemFiles.h"
#include "XorFile.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

class LongRun {
public:
    // How long a run goes before the progress dialog comes up.
    static constexpr DWORD kQuietMilliseconds = 500;

    // Runs work on a worker thread and returns when it has ended, rethrowing
    // what it threw (EAbort when it was cancelled). The owner is disabled
    // meanwhile; the calling thread goes on delivering the program's messages.
    // The work hands the stop signal on to the file routines.
    void Run(HWND owner, const std::function<void(const Progress&, const StopSignal*)>& work);

    // Asks the run to stop at the work's next step, waking a read or write
    // that waits on a device or a pipe; from any thread.
    void Cancel() noexcept
    {
        cancelled_ = true;
        stop_.Stop();
    }
    [[nodiscard]] bool Cancelled() const noexcept { return cancelled_; }

private:
    void ShowProgressDialog(HWND owner);
    static HRESULT CALLBACK DialogCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                           LONG_PTR self) noexcept;

    std::atomic<bool> cancelled_{false};
    StopSignal stop_;
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};  // 0: not known
};
