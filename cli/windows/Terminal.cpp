// The console on Windows: UTF-16 on a console, so that Polish letters show,
// and UTF-8 bytes with CR LF line ends when a stream is redirected to a file
// or a pipe.
#include "Terminal.h"

#include "TextConversion.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <atomic>
#include <optional>

namespace {

bool IsConsole(HANDLE handle) noexcept
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

int WriteBytes(HANDLE handle, std::string_view text) noexcept
{
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return static_cast<int>(GetLastError());
        text.remove_prefix(written);
    }
    return 0;
}

// The text with the system's line end, CR LF, for every LF.
std::string WithSystemLineEnds(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}

int Write(HANDLE handle, std::string_view text) noexcept
{
    try {
        if (IsConsole(handle)) {
            const std::u16string wide = Utf16FromUtf8(text);
            DWORD written = 0;
            return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)
                       ? 0
                       : static_cast<int>(GetLastError());
        }
        return WriteBytes(handle, WithSystemLineEnds(text));
    } catch (...) {
        // Not UTF-8, or no memory for the copy: written as it is.
    }
    return WriteBytes(handle, text);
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

// The console's own input or output, whatever the standard handles lead to.
unique_hfile OpenConsole(const wchar_t* name) noexcept
{
    return unique_hfile(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
}

// The console a question goes to, open while it is asked: the console itself
// (CONIN$ and CONOUT$), or standard input with the prompts on standard error.
class QuestionTerminal {
public:
    explicit QuestionTerminal(KeyTerminal where)
    {
        if (where == KeyTerminal::Controlling) {
            input_ = OpenConsole(L"CONIN$");
            output_ = OpenConsole(L"CONOUT$");
        }
    }

    [[nodiscard]] HANDLE in() const noexcept
    {
        return input_ ? input_.get() : GetStdHandle(STD_INPUT_HANDLE);
    }
    void say(std::string_view text) const noexcept
    {
        (void)Write(output_ ? output_.get() : GetStdHandle(STD_ERROR_HANDLE), text);
    }

private:
    unique_hfile input_;
    unique_hfile output_;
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

// A file's identity: its volume and its index there.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of a file on disk open under handle; none for a console, a pipe or a device.
std::optional<FileIdentity> IdentityOf(HANDLE handle) noexcept
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// The identity of the file at path (UTF-8), opened for nothing but that.
std::optional<FileIdentity> IdentityOf(const std::string& path) noexcept
{
    try {
        const std::u16string wide = Utf16FromUtf8KeepingLoneSurrogates(path);  // as the file routines get it
        const unique_hfile file(CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), 0,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file ? IdentityOf(file.get()) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Whether standard handle which is the file on disk that identity names.
bool StandardHandleIs(DWORD which, const std::optional<FileIdentity>& identity) noexcept
{
    return identity && IdentityOf(GetStdHandle(which)) == identity;
}

// The status line is on the console: Ctrl-C or closing the console erases it first.
std::atomic<bool> gStatusLineDrawn{false};

BOOL WINAPI EraseStatusLineFirst(DWORD) noexcept
{
    EraseStatusLine();
    return FALSE;  // and on to the next handler, which ends the program
}

} // namespace

bool HasControllingTerminal() noexcept
{
    const unique_hfile input = OpenConsole(L"CONIN$");
    return input && IsConsole(input.get());
}

void AskWithoutEcho(KeyTerminal where, std::span<const std::string_view> prompts, std::span<std::string> lines,
                    std::size_t maxBytes)
{
    const QuestionTerminal terminal(where);
    const EchoOff echoOff(terminal.in());
    for (std::size_t i = 0; i < prompts.size() && i < lines.size(); ++i) {
        terminal.say(prompts[i]);
        ReadConsoleLine(terminal.in(), lines[i], maxBytes);
        // The Enter typed was not echoed: what comes next starts a line of its own.
        if (echoOff.active())
            terminal.say("\n");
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

bool IsStandardInput(const std::string& path) noexcept
{
    return StandardHandleIs(STD_INPUT_HANDLE, IdentityOf(path));
}

bool OutputIsFile(const std::string& path) noexcept
{
    return StandardHandleIs(STD_OUTPUT_HANDLE, IdentityOf(path));
}

bool OutputIsStandardInput() noexcept
{
    return StandardHandleIs(STD_OUTPUT_HANDLE, IdentityOf(GetStdHandle(STD_INPUT_HANDLE)));
}

std::span<const int> BrokenPipeCodes() noexcept
{
    static constexpr int kCodes[] = {ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED, ERROR_BROKEN_PIPE};
    return kCodes;
}

void DrawStatusLine(std::string_view text)
{
    gStatusLineDrawn.store(true);  // before the line: Ctrl-C meanwhile erases what part of it came
    WriteError("\r" + std::string(text) + "\x1B[K");
}

void EraseStatusLine() noexcept
{
    if (gStatusLineDrawn.exchange(false))
        WriteError("\r\x1B[K");
}

void EraseStatusLineWhenInterrupted()
{
    SetConsoleCtrlHandler(EraseStatusLineFirst, TRUE);
}

int WriteOutput(std::string_view text) noexcept
{
    return Write(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void WriteError(std::string_view text) noexcept
{
    (void)Write(GetStdHandle(STD_ERROR_HANDLE), text);
}
