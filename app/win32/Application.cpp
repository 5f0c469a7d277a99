/*
 * Derives the program's title from the running executable's path, using Windows' own lowercasing,
 * and shows the box for an exception that ended a handler. ExecutablePath grows its buffer until
 * GetModuleFileNameW fits. ExecutableFolder and ApplicationTitle build on that path, and
 * ApplicationTitleU16 hands the title to FailureBox.
 */
#include "Application.h"

#include "Dialogs.h"
#include "ErrorDisplay.h"
#include "WideText.h"

namespace {

std::u16string Lower(std::u16string_view text)
{
    std::wstring lowered = Wide(text);
    if (!lowered.empty())
        CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
    return U16(lowered);
}

}  // namespace

std::wstring ApplicationTitleFromPath(std::wstring_view executablePath)
{
    return Wide(::ApplicationTitleFromPath(U16(executablePath), Lower));
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut. A 300-character path in 260
        // slots returns 260, so the buffer doubles to 520 and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ExecutableFolder()
{
    std::wstring path = ExecutablePath();
    path.resize(path.find_last_of(L"\\/") + 1);
    return path;
}

std::wstring ApplicationTitle()
{
    return ApplicationTitleFromPath(ExecutablePath());
}

std::u16string ApplicationTitleU16()
{
    return U16(ApplicationTitle());
}

void ShowHandlerError(HWND owner, const std::exception_ptr& error) noexcept
{
    const std::optional<Box> box = FailureBox(error, ApplicationTitleU16);
    if (!box)
        return;
    try {
        // A pressed button that holds the mouse would keep it from the box.
        ReleaseCapture();
        ShowBox(owner, *box);
    } catch (...) {
        // No memory even for the box: nothing more can be shown.
    }
}
