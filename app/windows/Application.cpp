/*
 * Gives the program its title, its executable's path and folder, UTF-8 to UTF-16 conversion, and
 * the error box. ShowHandlerError turns a caught exception into a message and hands it to
 * ShowError. ShowError adds the final period through ErrorDisplayText and titles the box with
 * ApplicationTitle, which is ApplicationTitleFromPath applied to ExecutablePath.
 */
#include "Application.h"

#include "Errors.h"
#include "Unit2.h"

#include <algorithm>
#include <new>

std::wstring ApplicationTitleFromPath(std::wstring_view executablePath)
{
    const std::size_t separator = executablePath.find_last_of(L"\\/");
    std::wstring name(separator == std::wstring_view::npos ? executablePath : executablePath.substr(separator + 1));
    if (const std::size_t dot = name.find(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    if (name.size() > 1)
        CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer's size means the path was cut. With a 300-character path,
        // the first call returns 260, the buffer grows to 520, and the second call returns 300.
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
    // With no separator, npos + 1 wraps to 0 and the folder is empty.
    path.resize(path.find_last_of(L"\\/") + 1);
    return path;
}

std::wstring ApplicationTitle()
{
    return ApplicationTitleFromPath(ExecutablePath());
}

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // A first call with no buffer returns the UTF-16 length, which sizes the string that the
    // second call fills.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::wstring ErrorDisplayText(std::wstring_view message)
{
    std::wstring text(message);
    if (!text.empty() && text.back() > L'.')
        text += L'.';
    return text;
}

void ShowError(std::wstring_view message) noexcept
{
    try {
        // A pressed button that holds the mouse would keep it from the box.
        ReleaseCapture();
        const std::wstring text = ErrorDisplayText(message);
        const std::wstring title = ApplicationTitle();
        MessageBoxW(Form2 ? Form2->Handle : nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
    } catch (...) {
        // No memory even for the box: nothing more can be shown.
    }
}

void ShowHandlerError(const std::exception_ptr& error) noexcept
{
    std::wstring message;
    try {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
            return;
        } catch (const std::bad_alloc&) {
            message = L"Out of memory";
        } catch (const std::exception& exception) {
            message = Wide(exception.what());
        } catch (...) {
            message = L"Unknown exception";
        }
    } catch (...) {
        // Building the message can throw too, since Wide allocates a string; the box then shows an
        // empty text.
        message.clear();
    }
    ShowError(message);
}
