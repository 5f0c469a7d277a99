/*
 * Shows the program's boxes and its file picker with the Win32 task dialog, the message box and
 * the shell's dialogs. Take turns a Box into a TTaskDialog's caption, text, buttons and icon.
 * Execute then shows it, and CentringCallback centres it on the owner's monitor once it is
 * created. ShowBox sends error boxes to MessageBoxW and every other kind through a TTaskDialog.
 * TOpenDialog::Execute tries the shell's IFileOpenDialog and falls back to the classic
 * GetOpenFileNameW when that object cannot be created.
 */
#include "Dialogs.h"

#include "ExtendedLengthPath.h"
#include "WideText.h"
#include "WindowHandles.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <algorithm>
#include <vector>

namespace {

// The owner arrives through lpCallbackData. Only the creation notification is acted on, and every
// notification is answered with S_OK.
HRESULT CALLBACK CentringCallback(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR owner) noexcept
{
    if (notification == TDN_CREATED)
        CentreOnOwnersMonitor(dialog, reinterpret_cast<HWND>(owner));
    return S_OK;
}

// The shell's item for a folder, in its usual form or, past 260 characters,
// in the long one; empty when neither parses.
com_ptr<IShellItem> ShellFolder(const std::wstring& path)
{
    // The usual form is tried first, and the extended-length form only when the usual one fails to
    // parse.
    for (const std::wstring& form : {path, files::ExtendedLengthPath(path)}) {
        com_ptr<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(form.c_str(), nullptr, IID_IShellItem, folder.put_void())))
            return folder;
    }
    return {};
}

// nullptr: no icon.
PCWSTR TaskDialogIconOf(BoxIcon icon) noexcept
{
    switch (icon) {
    case BoxIcon::Information:
        return TD_INFORMATION_ICON;
    case BoxIcon::Stop:
        return TD_ERROR_ICON;
    case BoxIcon::None:
        break;
    }
    return nullptr;
}

// Every BoxButtons value maps to the OK button alone.
TASKDIALOG_COMMON_BUTTON_FLAGS TaskDialogButtonsOf(BoxButtons) noexcept
{
    return TDCBF_OK_BUTTON;
}

}  // namespace

void CentreOnOwnersMonitor(HWND dialog, HWND owner) noexcept
{
    // With an owner, the monitor nearest to it is used; without one, the dialog's own monitor, or
    // the primary one when it is on none.
    HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT frame{};
    if (!GetMonitorInfoW(monitor, &info) || !GetWindowRect(dialog, &frame))
        return;
    const RECT& area = info.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred in the work area, which leaves out the taskbar: a 400×300 dialog on a work area of
    // 0..1920 by 0..1040 goes to (760, 370). Size and Z order are kept.
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TTaskDialog::Execute() const
{
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = Owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = CommonButtons;
    config.pszWindowTitle = Caption.c_str();
    config.pszMainIcon = MainIcon;
    config.pszContent = Text.c_str();
    config.nDefaultButton = IDOK;
    config.pfCallback = CentringCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(Owner);
    // IDCANCEL is also the result when the dialog fails to show, so a failure reads as a cancel.
    int button = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &button, nullptr, nullptr)))
        return IDCANCEL;
    return button;
}

void TTaskDialog::Take(const Box& box)
{
    Caption = Wide(box.caption);
    Text = Wide(box.text);
    CommonButtons = TaskDialogButtonsOf(box.buttons);
    MainIcon = TaskDialogIconOf(box.icon);
}

void ShowBox(HWND owner, const Box& box)
{
    // Error boxes use the plain message box, whose icon follows the box's; None gives no icon
    // flag.
    if (box.kind == BoxKind::Error) {
        const UINT icon = box.icon == BoxIcon::Stop          ? MB_ICONSTOP
                          : box.icon == BoxIcon::Information ? MB_ICONINFORMATION
                                                             : 0;
        MessageBoxW(owner, Wide(box.text).c_str(), Wide(box.caption).c_str(), MB_OK | icon);
        return;
    }
    TTaskDialog dialog;
    dialog.Owner = owner;
    dialog.Take(box);
    dialog.Execute();
}

bool TOpenDialog::Execute(HWND owner)
{
    com_ptr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.put_void())))
        return ExecuteClassic(owner);
    // None of the system's defaults: any name may be typed, links are not
    // followed, nothing is remembered for the next time.
    dialog->SetOptions(0);
    // A folder the shell cannot parse leaves the dialog where the system
    // puts it; never somewhere of our own making.
    if (const com_ptr<IShellItem> folder = ShellFolder(InitialDir))
        dialog->SetFolder(folder.get());
    if (!FileName.empty())
        dialog->SetFileName(FileName.c_str());
    if (FAILED(dialog->Show(owner)))
        return false;
    com_ptr<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put())))
        return false;
    unique_cotaskmem_string path;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, path.put())))
        return false;
    FileName = path.get();
    return true;
}

bool TOpenDialog::ExecuteClassic(HWND owner)
{
    // At least 32768 characters, enough for an extended-length path, and more room for a longer
    // preset name plus its terminator. The buffer starts with FileName so that the dialog shows
    // it.
    std::vector<wchar_t> buffer(std::max<std::size_t>(FileName.size() + 1, 32768), L'\0');
    FileName.copy(buffer.data(), FileName.size());
    OPENFILENAMEW options{};
    options.lStructSize = sizeof options;
    options.hwndOwner = owner;
    options.lpstrFile = buffer.data();
    options.nMaxFile = static_cast<DWORD>(buffer.size());
    options.lpstrInitialDir = InitialDir.c_str();
    options.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!GetOpenFileNameW(&options))
        return false;
    FileName = buffer.data();
    return true;
}
