// Zamkownik.exe given the names of devices: each gets the command's
// missing-path message, and no result is written anywhere.
#include "CommandRules.h"
#include "FormLayout.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Calls condition every 20 ms until it holds, and returns true. It gives up with false once more
// than 30000 ms have passed. A condition that already holds returns true at once, without
// sleeping.
template <class Condition>
bool WaitUntil(Condition condition)
{
    for (const ULONGLONG start = GetTickCount64(); !condition(); Sleep(20)) {
        if (GetTickCount64() - start > 30000)
            return false;
    }
    return true;
}

// Converts UTF-8 to char16_t and copies each unit into wchar_t, which is 16 bits on Windows, so
// every unit carries over unchanged.
std::wstring Wide(std::string_view utf8)
{
    const std::u16string text = Utf16FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

// The build's program, a Unix path, as Windows sees it.
std::wstring ProgramPath()
{
    // Example: "/build/Zamkownik.exe" becomes "Z:\build\Zamkownik.exe". A path that does not start
    // with "/" is returned as it is.
    std::wstring path = fs::path(ZAMKOWNIK_EXE).wstring();
    if (!path.empty() && path.front() == L'/') {
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

std::wstring TextOf(HWND window)
{
    // The buffer has one place more than the reported length, for the terminating null. WM_GETTEXT
    // returns the count copied without that null, so the resize drops it. An empty control gives
    // an empty string.
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> found;
    // EnumChildWindows also visits the children's children, so nested controls are included.
    // Returning TRUE keeps the enumeration going to the last window.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The visible top-level windows of a process with a class name.
std::vector<HWND> WindowsOf(DWORD process, std::wstring_view className)
{
    // EnumWindows passes only one LPARAM, so the inputs and the result list travel together in one
    // struct.
    struct Search {
        DWORD process;
        std::wstring_view className;
        std::vector<HWND> found;
    } search{process, className, {}};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s.process && IsWindowVisible(window) && s.className == name)
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A running Zamkownik.exe, closed (or ended) with the test.
class Program {
public:
    // Waits up to 30 s for a visible TForm2 window of this process. The first one found becomes
    // window. It throws if the process cannot start or no window appears.
    explicit Program(const std::wstring& executable)
    {
        std::wstring commandLine = L"\"" + executable + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            throw std::runtime_error("CreateProcess failed: error " + std::to_string(GetLastError()));
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        id_ = started.dwProcessId;
        if (!WaitUntil([&] { return !WindowsOf(id_, L"TForm2").empty(); }))
            throw std::runtime_error("the window did not come up");
        window = WindowsOf(id_, L"TForm2").front();
    }
    ~Program()
    {
        // First dismisses any dialog still showing with IDCANCEL, then asks the main window to
        // close. If the process has not ended after 30 s, it is terminated with status 1.
        for (HWND dialog : WindowsOf(id_, L"#32770"))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, 30000) == WAIT_TIMEOUT)
            TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Control(int id) const
    {
        // Searches every descendant rather than only the direct children, as GetDlgItem would, so
        // a control inside a page or panel is found too. It returns nullptr when no control has
        // the id.
        for (HWND child : Descendants(window))
            if (GetDlgCtrlID(child) == id)
                return child;
        return nullptr;
    }
    void SetText(int id, const std::wstring& text) const
    {
        SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The button's own notification, as a click sends it, whichever page shows.
    void Press(int id) const
    {
        // Posted, not sent: if the click handler shows a modal dialog, SendMessageW would not
        // return until that dialog closed, and the test could never read it.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    // The dialog the program shows next, once it has its buttons.
    HWND WaitForDialog() const
    {
        HWND dialog = nullptr;
        // A #32770 window counts only once it has a Button child. When several dialogs qualify,
        // the last one seen is returned. It throws after the 30 s wait.
        WaitUntil([&] {
            for (HWND shown : WindowsOf(id_, L"#32770")) {
                for (HWND child : Descendants(shown)) {
                    wchar_t name[16] = {};
                    GetClassNameW(child, name, 16);
                    if (_wcsicmp(name, L"Button") == 0)
                        dialog = shown;
                }
            }
            return dialog != nullptr;
        });
        if (!dialog)
            throw std::runtime_error("no dialog came up");
        return dialog;
    }

    HWND window = nullptr;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// The texts of a dialog's labels.
std::vector<std::wstring> LabelsOf(HWND dialog)
{
    std::vector<std::wstring> texts;
    for (HWND child : Descendants(dialog)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        // Only visible Static children with non-empty text are kept, in enumeration order, so a
        // text-less static is left out.
        if (_wcsicmp(name, L"Static") == 0 && IsWindowVisible(child))
            if (std::wstring text = TextOf(child); !text.empty())
                texts.push_back(text);
    }
    return texts;
}

void PressAndWaitGone(HWND dialog, int button)
{
    // Posts the button's click, then waits up to 30 s until the handle no longer names a window,
    // and throws otherwise.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    if (!WaitUntil([&] { return !IsWindow(dialog); }))
        throw std::runtime_error("the dialog stayed open");
}

// name labels the test case and path goes into the file-name field. encrypt chooses button 2,
// whose expected message is the encrypt one, and false chooses button 3, the decrypt one.
struct DeviceName {
    const char* name;
    const wchar_t* path;
    bool encrypt;
};

class DeviceNameTest : public testing::TestWithParam<DeviceName> {};

// A device's name gets the command's missing-path message, as a folder does,
// and no result is written anywhere.
TEST_P(DeviceNameTest, GetsTheMissingPathMessage)
{
    const DeviceName& c = GetParam();
    TemporaryFolder folder;
    // Relative names resolve against the program's current folder, which it
    // takes from the test: the test's own folder, where nothing may appear.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const Program program(ProgramPath());
    // The program has already taken the folder at start, so the test's own current folder is
    // restored at once.
    fs::current_path(previous);
    program.SetText(form::kEdtNazwaPlikuId, c.path);
    program.Press(c.encrypt ? form::kButton2Id : form::kButton3Id);
    const HWND dialog = program.WaitForDialog();
    // Exactly one non-empty label is expected, the command's missing-path message and nothing
    // else.
    EXPECT_EQ(LabelsOf(dialog),
              std::vector<std::wstring>{Wide(c.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt)});
    PressAndWaitGone(dialog, IDOK);
    EXPECT_TRUE(folder.entries().empty());
}

// Each case's name becomes the test name, e.g.
// "Cases/DeviceNameTest.GetsTheMissingPathMessage/Nul". NulEncDecrypted is the only case that
// decrypts.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceNameTest,
                         testing::Values(DeviceName{"Nul", L"NUL", true}, DeviceName{"NulTxt", L"nul.txt", true},
                                         DeviceName{"NulInTheWindowsFolder", L"C:\\windows\\nul", true},
                                         DeviceName{"AuxTxt", L"aux.txt", true}, DeviceName{"Com1", L"COM1", true},
                                         DeviceName{"NulEncDecrypted", L"NUL.enc", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
