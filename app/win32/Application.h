// The program's title, its error box, and the one helper that stops every
// exception where a handler meets a C callback (a window procedure, a dialog's
// callback).
#pragma once

#include "ErrorDisplay.h"

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

// The commands' title rule with Windows' case mapping (CharLowerBuffW):
// "C:\Programy\ZAMKOWNIK.exe" gives "Zamkownik".
[[nodiscard]] std::wstring ApplicationTitleFromPath(std::wstring_view executablePath);

// The title of this program, from GetModuleFileNameW.
[[nodiscard]] std::wstring ApplicationTitle();

// The path of the running executable and the folder that holds it.
[[nodiscard]] std::wstring ExecutablePath();
[[nodiscard]] std::wstring ExecutableFolder();

// The title as the commands take it.
[[nodiscard]] std::u16string ApplicationTitleU16();

// The display of an exception that ended a handler: releases the mouse
// capture, then shows the commands' FailureBox for it (none for EAbort, a run
// the user cancelled), owned by owner. Never throws.
void ShowHandlerError(HWND owner, const std::exception_ptr& error) noexcept;

// Runs a handler's work and stops whatever it throws right there, so that
// nothing unwinds through the system's code that called us; the error is shown
// over owner once the exception is done with.
template <class Work>
void RunGuarded(HWND owner, Work&& work) noexcept
{
    if (const std::exception_ptr error = ExceptionFrom(std::forward<Work>(work)))
        ShowHandlerError(owner, error);
}
