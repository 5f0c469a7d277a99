// The commands' runner (CommandRunner) drawn in the Win32 window: the
// program's messages delivered while it works, and a progress dialog (what is
// done to which file, how far it has come, the cancel button) once the run
// lasts. The Qt
// window draws the same in app/qt/CommandRunnerDialog.h.
#pragma once

#include "CommandRunner.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

class CommandRunnerDialog {
public:
    // command and source: what the progress dialog says is being done to
    // which file; clock: what the dialog's delay is measured by.
    CommandRunnerDialog(Command command, std::u16string source, CommandRunner::Clock clock = CommandRunner::SteadyNow)
        : command_(command),
          source_(std::move(source)),
          clock_(std::move(clock))
    {
    }

    // Runs routine on a worker thread and returns when it has ended, rethrowing
    // what it threw (EAbort when it was cancelled). The owner is disabled
    // meanwhile, and enabled again on every path, before anything is thrown;
    // the calling thread goes on delivering the program's messages.
    void Run(HWND owner, CommandRunner::Routine routine);

    // Asks the run to stop; from the window's thread, while Run runs.
    void Cancel() noexcept;

private:
    void ShowProgressDialog(HWND owner, CommandRunner& runner);
    static HRESULT CALLBACK DialogCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                           LONG_PTR self) noexcept;
    // The dialog's content, as the run stands.
    [[nodiscard]] std::wstring ProgressText() const;

    Command command_;
    std::u16string source_;
    CommandRunner::Clock clock_;
    CommandRunner* runner_ = nullptr;  // while Run runs
    std::optional<int> shownPercent_;
    std::wstring shownText_;
    bool marquee_ = false;
};
