// The console on Windows: UTF-16 on a console, so that Polish letters show,
// and UTF-8 bytes when a stream is redirected to a file or a pipe.
#include "Terminal.h"

#include "TextConversion.h"

#include <windows.h>

namespace {

bool IsConsole(HANDLE handle) noexcept
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

int Write(DWORD which, std::string_view text) noexcept
{
    const HANDLE handle = GetStdHandle(which);
    try {
        if (IsConsole(handle)) {
            const std::u16string wide = Utf16FromUtf8(text);
            DWORD written = 0;
            return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)
                       ? 0
                       : static_cast<int>(GetLastError());
        }
    } catch (...) {
        // Not UTF-8: written as bytes below.
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return static_cast<int>(GetLastError());
        text.remove_prefix(written);
    }
    return 0;
}

// The console's input mode before echo went off, for the handler below.
HANDLE gInput = nullptr;
DWORD gSavedMode = 0;

BOOL WINAPI RestoreEcho(DWORD) noexcept
{
    SetConsoleMode(gInput, gSavedMode);
    return FALSE;  // and on to the next handler, which ends the program
}

// Turns echo off on the console while it lives; Ctrl-C or closing the
// console puts it back on first.
class EchoOff {
public:
    explicit EchoOff(HANDLE input)
    {
        if (!GetConsoleMode(input, &gSavedMode))
            return;
        gInput = input;
        SetConsoleCtrlHandler(RestoreEcho, TRUE);
        active_ = SetConsoleMode(input, gSavedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff()
    {
        if (active_)
            SetConsoleMode(gInput, gSavedMode);
        SetConsoleCtrlHandler(RestoreEcho, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    // Whether echo is off, so that the line end typed needs showing.
    [[nodiscard]] bool active() const noexcept { return active_; }

private:
    bool active_ = false;
};

// Reads one line typed at the console, in UTF-8, its line end an LF.
void ReadConsoleLine(HANDLE input, std::string& line, std::size_t maxBytes)
{
    line.reserve(maxBytes + 1);  // no reallocation, which would leave a copy behind
    // A console gives UTF-16, one unit at a time here; its UTF-8 form is what a file would hold.
    wchar_t unit;
    DWORD got = 0;
    char16_t pending = 0;
    while (line.size() <= maxBytes && ReadConsoleW(input, &unit, 1, &got, nullptr) && got == 1) {
        if (unit == L'\r')
            continue;  // the console ends a line with CR LF
        const char16_t pair[2] = {pending, static_cast<char16_t>(unit)};
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high) {
            pending = static_cast<char16_t>(unit);
            continue;
        }
        line += Utf8FromUtf16(pending != 0 ? std::u16string_view(pair, 2) : std::u16string_view(pair + 1, 1));
        pending = 0;
        if (unit == L'\n')
            break;
    }
}

} // namespace

void AskWithoutEcho(std::span<const std::string_view> prompts, std::span<std::string> lines, std::size_t maxBytes)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const EchoOff echoOff(input);
    for (std::size_t i = 0; i < prompts.size() && i < lines.size(); ++i) {
        WriteError(prompts[i]);
        ReadConsoleLine(input, lines[i], maxBytes);
        // The Enter typed was not echoed: what comes next starts a line of its own.
        if (echoOff.active())
            WriteError("\n");
        if (lines[i].empty())
            return;
    }
}

bool InputIsTerminal() noexcept
{
    return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool ErrorIsTerminal() noexcept
{
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

int WriteOutput(std::string_view text) noexcept
{
    return Write(STD_OUTPUT_HANDLE, text);
}

void WriteError(std::string_view text) noexcept
{
    (void)Write(STD_ERROR_HANDLE, text);
}
