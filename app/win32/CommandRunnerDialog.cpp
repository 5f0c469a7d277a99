#include "CommandRunnerDialog.h"

#include "Application.h"
#include "Dialogs.h"
#include "UniqueHandles.h"
#include "WideText.h"

#include <commctrl.h>

#include <stdexcept>

namespace {

// Delivers the messages waiting for this thread; false once WM_QUIT came,
// which is posted again for the loop that ends the program.
bool DeliverMessages() noexcept
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// Waits for the event, delivering messages meanwhile, at most timeout
// milliseconds (INFINITE: until it is set). True when it is set. A quitting
// program cancels the run.
bool WaitDelivering(HANDLE event, DWORD timeout, CommandRunner& runner) noexcept
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (timeout != INFINITE && elapsed >= timeout)
            return false;
        const DWORD left = timeout == INFINITE ? INFINITE : static_cast<DWORD>(timeout - elapsed);
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &event, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0)
            return true;
        if (woken == WAIT_OBJECT_0 + 1 && !DeliverMessages())
            runner.Cancel();
        if (runner.Cancelled() && timeout != INFINITE)
            return false;
    }
}

}  // namespace

void CommandRunnerDialog::Run(HWND owner, CommandRunner::Routine routine)
{
    const unique_handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ended)
        throw std::runtime_error("CreateEvent failed");
    HWND focus = GetFocus();
    EnableWindow(owner, FALSE);
    // Declared before the runner: the runner, ended first, stops and joins
    // its worker before the window is enabled again, on every path.
    const auto enable = scope_exit([&] {
        EnableWindow(owner, TRUE);
        if (focus && IsWindow(focus))
            SetFocus(focus);
    });
    CommandRunner runner(
        std::move(routine), [event = ended.get()] { SetEvent(event); }, clock_);
    runner_ = &runner;
    const auto forget = scope_exit([this] { runner_ = nullptr; });
    const auto delay = static_cast<DWORD>(runner.UntilProgressDialog().count());
    if (!WaitDelivering(ended.get(), delay, runner) && !runner.Cancelled())
        ShowProgressDialog(owner, runner);
    WaitDelivering(ended.get(), INFINITE, runner);
    runner.Finish();
}

void CommandRunnerDialog::Cancel() noexcept
{
    if (runner_)
        runner_->Cancel();
}

std::wstring CommandRunnerDialog::ProgressText() const
{
    return Wide(ProgressDialogText(command_, source_, runner_->State()));
}

void CommandRunnerDialog::ShowProgressDialog(HWND owner, CommandRunner& runner)
{
    const std::wstring cancel = Wide(kCancelButtonText);
    const TASKDIALOG_BUTTON button{IDCANCEL, cancel.c_str()};
    const std::wstring title = ApplicationTitle();
    shownPercent_ = runner.Percent();
    marquee_ = !shownPercent_;
    shownText_ = ProgressText();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_CALLBACK_TIMER | TDF_ALLOW_DIALOG_CANCELLATION |
                     (marquee_ ? TDF_SHOW_MARQUEE_PROGRESS_BAR : TDF_SHOW_PROGRESS_BAR);
    config.pszWindowTitle = title.c_str();
    config.pszContent = shownText_.c_str();
    config.cButtons = 1;
    config.pButtons = &button;
    config.nDefaultButton = IDCANCEL;
    config.pfCallback = DialogCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

HRESULT CALLBACK CommandRunnerDialog::DialogCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                                     LONG_PTR self) noexcept
{
    auto& run = *reinterpret_cast<CommandRunnerDialog*>(self);
    CommandRunner& runner = *run.runner_;
    switch (notification) {
    case TDN_CREATED:
        CentreOnOwnersMonitor(dialog, GetWindow(dialog, GW_OWNER));
        if (run.marquee_)
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 0);
        else
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, static_cast<WPARAM>(*run.shownPercent_), 0);
        break;
    case TDN_TIMER:
        if (const std::optional<int> percent = runner.Percent(); percent && percent != run.shownPercent_) {
            if (run.marquee_) {
                // The size came to be known: a bar of the percentage from now on.
                SendMessageW(dialog, TDM_SET_MARQUEE_PROGRESS_BAR, FALSE, 0);
                run.marquee_ = false;
            }
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, static_cast<WPARAM>(*percent), 0);
            run.shownPercent_ = percent;
        }
        RunGuarded(dialog, [&] {
            if (std::wstring content = run.ProgressText(); content != run.shownText_) {
                SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT, reinterpret_cast<LPARAM>(content.c_str()));
                run.shownText_ = std::move(content);
            }
        });
        if (runner.Ended())
            PostMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
        break;
    case TDN_BUTTON_CLICKED:
        // The dialog stays up until the work has ended, cancelled or not: on
        // closing it enables the window again, which must not happen before a
        // cancelled run has removed its temporary file.
        if (wParam == IDCANCEL && !runner.Ended()) {
            runner.Cancel();
            return S_FALSE;
        }
        break;
    default:
        break;
    }
    return S_OK;
}
