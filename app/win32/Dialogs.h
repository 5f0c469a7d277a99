// The window's dialogs: the boxes the commands describe (Box), the result
// among them through the task dialog they fill, and the file picker. Every
// task dialog is owned by the window it is given and centred on the work area
// of the monitor nearest to it.
#pragma once

#include "CommandFlow.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>

// The task dialog of the commands: the four properties they set before every
// showing, and Execute(). Created with OK and Cancel and the information icon.
class TTaskDialog {
public:
    HWND Owner = nullptr;  // the window it belongs to, set once that exists
    std::wstring Caption;
    std::wstring Text;
    TASKDIALOG_COMMON_BUTTON_FLAGS CommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
    PCWSTR MainIcon = TD_INFORMATION_ICON;  // nullptr: no icon

    // Sets the four properties to the box's caption, text, buttons and icon.
    void Take(const Box& box);

    // Shows the dialog modally and returns the identifier of the button that
    // closed it (IDCANCEL for Esc).
    int Execute() const;
};

// Shows a box the commands describe, modally, owned by owner: the error box
// as the system's message box, where the system puts it; any other as a task
// dialog centred as CentreOnOwnersMonitor does. Returns once it is closed.
void ShowBox(HWND owner, const Box& box);

// Centres a dialog on the work area of the monitor nearest its owner:
// left = area left + (area width - dialog width) / 2, the half truncated
// toward zero; the same for the top.
void CentreOnOwnersMonitor(HWND dialog, HWND owner) noexcept;

// The file picker: IFileOpenDialog, or GetOpenFileNameW where that is missing.
class TOpenDialog {
public:
    std::wstring InitialDir;  // where it opens, every time
    std::wstring FileName;    // the name box's text at the start; the choice after

    // True when the user picked a file, which is then in FileName.
    bool Execute(HWND owner);

private:
    bool ExecuteClassic(HWND owner);
};
