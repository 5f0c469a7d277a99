// Starts a command in Zamkownik.exe as a user would, for the tests that kill
// the program mid-run: starts the program, types the path into its field and
// presses the command's button, then leaves it running and ends.
// Usage: start_window_run ZAMKOWNIK_EXE PATH encrypt|decrypt
#include "FormLayout.h"
#include "WaitUntil.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Search {
    DWORD process;
    HWND found = nullptr;
};

HWND MainWindowOf(DWORD process)
{
    Search search{process};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (owner == s.process && IsWindowVisible(window) && std::wstring_view(name) == L"TForm2")
                s.found = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ControlOf(HWND window, int id)
{
    struct Find {
        int id;
        HWND found = nullptr;
    } find{id};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) {
            auto& f = *reinterpret_cast<Find*>(data);
            if (GetDlgCtrlID(child) == f.id)
                f.found = child;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

int Fail(const char* why)
{
    std::fprintf(stderr, "start_window_run: %s\n", why);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return Fail("usage: start_window_run ZAMKOWNIK_EXE PATH encrypt|decrypt");
    const bool encrypt = std::wstring_view(argv[3]) == L"encrypt";
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return Fail("cannot start the program");
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    HWND window = nullptr;
    if (!WaitUntil([&] { return (window = MainWindowOf(started.dwProcessId)) != nullptr; }))
        return Fail("the window did not come up");
    SendMessageW(ControlOf(window, form::kEdtNazwaPlikuId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    // The button's own notification, as a click on it sends, whichever page shows.
    const int button = encrypt ? form::kButton2Id : form::kButton3Id;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ControlOf(window, button)));
    return 0;
}
