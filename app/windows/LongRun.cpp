#include "LongRun.h"

#include "Application.h"
#include "Dialogs.h"
#include "Handles.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kProgressRange = 1000;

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
// milliseconds (INFINITE: until it is set). True when it is set.
bool WaitDelivering(HANDLE event, DWORD timeout, LongRun& run) noexcept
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
        // The program is ending: the run stops too.
        if (woken == WAIT_OBJECT_0 + 1 && !DeliverMessages())
            run.Cancel();
        if (run.Cancelled() && timeout != INFINITE)
            return false;
    }
}

} // namespace

void LongRun::Run(HWND owner, const std::function<void(const Progress&, const StopSignal*)>& work)
{
    const unique_handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ended)
        throw std::runtime_error("CreateEvent failed");
    std::exception_ptr error;
    const Progress progress = [this](std::uint64_t done, std::optional<std::uint64_t> total) {
        done_ = done;
        total_ = total.value_or(0);
        return !cancelled_.load();
    };

    HWND focus = GetFocus();
    EnableWindow(owner, FALSE);
    std::thread worker([&] {
        try {
            work(progress, &stop_);
        } catch (...) {
            error = std::current_exception();
        }
        finished_ = true;
        SetEvent(ended.get());
    });
    if (!WaitDelivering(ended.get(), kQuietMilliseconds, *this) && !cancelled_)
        ShowProgressDialog(owner);
    WaitDelivering(ended.get(), INFINITE, *this);
    worker.join();
    EnableWindow(owner, TRUE);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    if (error)
        std::rethrow_exception(error);
}

void LongRun::ShowProgressDialog(HWND owner)
{
    static constexpr TASKDIALOG_BUTTON kButtons[] = {{IDCANCEL, L"Anuluj"}};
    const std::wstring title = ApplicationTitle();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_SHOW_PROGRESS_BAR | TDF_CALLBACK_TIMER | TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.cButtons = 1;
    config.pButtons = kButtons;
    config.nDefaultButton = IDCANCEL;
    config.pfCallback = DialogCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

HRESULT CALLBACK LongRun::DialogCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                         LONG_PTR self) noexcept
{
    auto& run = *reinterpret_cast<LongRun*>(self);
    switch (notification) {
    case TDN_CREATED:
        CentreOnMainWindowsMonitor(dialog);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, kProgressRange));
        break;
    case TDN_TIMER:
        if (const std::uint64_t total = run.total_; total > 0)
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS,
                         static_cast<WPARAM>(run.done_ * kProgressRange / total), 0);
        if (run.finished_)
            PostMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
        break;
    case TDN_BUTTON_CLICKED:
        // The dialog stays up until the work has ended, cancelled or not: on
        // closing it enables the window again, which must not happen before a
        // cancelled run has removed its temporary file.
        if (wParam == IDCANCEL && !run.finished_) {
            run.Cancel();
            return S_FALSE;
        }
        break;
    default:
        break;
    }
    return S_OK;
}
