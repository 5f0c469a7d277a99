// The program's title, its error box, and the one helper that stops every
// exception where a handler meets a C callback (a window procedure, a dialog's
// callback).
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

// The title built from the executable's path: the name after the last "\" or
// "/", cut before its first ".", every character after the first in lower
// case ("C:\Programy\ZAMKOWNIK.exe" gives "Zamkownik").
[[nodiscard]] std::wstring ApplicationTitleFromPath(std::wstring_view executablePath);

// The title of this program, from GetModuleFileNameW.
[[nodiscard]] std::wstring ApplicationTitle();

// The path of the running executable and the folder that holds it.
[[nodiscard]] std::wstring ExecutablePath();
[[nodiscard]] std::wstring ExecutableFolder();

// UTF-8 (the core's messages and labels) as UTF-16.
[[nodiscard]] std::wstring Wide(std::string_view utf8);

// The text the error box shows: a "." is appended when the last character's
// code is above that of "." ("?" gives "?.", "." and "!" stay as they are).
[[nodiscard]] std::wstring ErrorDisplayText(std::wstring_view message);

// Releases the mouse capture, then shows the message in a box owned by the
// main window: the stop icon, one OK button, the application title.
void ShowError(std::wstring_view message) noexcept;

// The display of an exception that ended a handler: EAbort (a run the user
// cancelled) shows nothing; std::bad_alloc is "Out of memory"; what is no
// std::exception is "Unknown exception".
void ShowHandlerError(const std::exception_ptr& error) noexcept;

// Runs a handler's work and stops whatever it throws right there, so that
// nothing unwinds through the system's code that called us; the error is shown
// once the exception is done with.
template <class Work>
void RunGuarded(Work&& work) noexcept
{
    std::exception_ptr error;
    try {
        std::forward<Work>(work)();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        ShowHandlerError(error);
}
