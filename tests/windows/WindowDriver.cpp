/*
 * Starts the program under test as a child process with a chosen environment and drives it from
 * outside: its windows are found by enumerating the top-level windows of its process id, its
 * controls by their dialog identifiers among the main window's descendants. Input goes in as sent
 * or posted messages, or through SendInput once the target has been brought to the foreground.
 * Dialogs are read into ShownDialog snapshots and waited for with WaitUntil, no longer than
 * kPatienceMs. Program's destructor cancels open dialogs, closes the window and ends the process
 * if it lingers. HeldSource reads two paths from the environment, clears leftovers from its folder
 * and releases held runs by reading a file.
 */
#include "WindowDriver.h"

#include "FormLayout.h"
#include "TestFiles.h"
#include "WindowHandles.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shlobj.h>  // DROPFILES

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Keeps only visible top-level windows whose owning process is the given one and whose class name
// matches exactly, since EnumWindows visits every top-level window on the desktop.
std::vector<HWND> TopLevelWindowsOf(DWORD process, const wchar_t* className)
{
    // Passed through the LPARAM because the lambda captures nothing, which is what lets it convert
    // to a plain callback.
    struct Search {
        DWORD process;
        const wchar_t* className;
        std::vector<HWND> found;
    } search{process, className, {}};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.process && IsWindowVisible(window) && ClassOf(window) == s.className)
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives an empty path when the variable is unset (length 0) or too long for the buffer, in which
// case GetEnvironmentVariableW returns the size it needs, at least MAX_PATH, and copies nothing.
fs::path FromEnvironment(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? fs::path(value) : fs::path();
}

// A path of the build, a Unix one, as Windows sees it.
std::wstring WindowsPath(const char* built)
{
    // Example: "/opt/b/app.exe" becomes "Z:\opt\b\app.exe", the drive Wine maps to the Unix root
    // by default; a path not starting with '/' is returned unchanged.
    std::wstring path = fs::path(built).wstring();
    if (!path.empty() && path.front() == L'/') {
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

}  // namespace

std::wstring ProgramPath()
{
    return WindowsPath(ZAMKOWNIK_EXE);
}

std::wstring QuickProgressProgramPath()
{
    return WindowsPath(ZAMKOWNIK_QUICK_PROGRESS_EXE);
}

// Longer class names are cut to 255 characters; on failure the zeroed buffer gives "".
std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The length is asked first and one more character allocated for the terminator WM_GETTEXT writes;
// the string is then cut to the count actually copied. Example: length 5 gives a buffer of 6,
// WM_GETTEXT copies 5 characters and a null and returns 5.
std::wstring TextOf(HWND window)
{
    const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// EnumChildWindows goes down through all levels, so grandchildren are in the same flat list.
std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Every property is asked of the object itself (CHILDID_SELF); a getter that fails leaves its
// field at its default, but the value's HRESULT is kept so a caller can tell a missing value from
// an empty one.
AccessibleFacts AccessibleFactsOf(HWND control)
{
    AccessibleFacts facts;
    com_ptr<IAccessible> accessible;
    facts.error = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                             accessible.put_void());
    if (FAILED(facts.error))
        return facts;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    // Uses the BSTR's own length, so embedded nulls stay; a null BSTR gives "".
    const auto text = [](unique_bstr& value) {
        return value ? std::wstring(value.get(), SysStringLen(value.get())) : std::wstring();
    };
    unique_bstr name;
    if (SUCCEEDED(accessible->get_accName(self, name.put())))
        facts.name = text(name);
    unique_bstr description;
    if (SUCCEEDED(accessible->get_accDescription(self, description.put())))
        facts.description = text(description);
    VARIANT role{};
    // A role or state reported in another VARIANT type, such as a string, leaves 0.
    if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4)
        facts.role = role.lVal;
    VARIANT state{};
    if (SUCCEEDED(accessible->get_accState(self, &state)) && state.vt == VT_I4)
        facts.state = state.lVal;
    unique_bstr value;
    facts.valueError = accessible->get_accValue(self, value.put());
    facts.value = text(value);
    return facts;
}

std::vector<std::wstring> AccessibleChildNames(HWND control)
{
    com_ptr<IAccessible> accessible;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          accessible.put_void())))
        return {};
    long count = 0;
    accessible->get_accChildCount(&count);
    std::vector<std::wstring> names;
    // Child ids start at 1; children without a name are skipped, so the list can be shorter than
    // count.
    for (long child = 1; child <= count; ++child) {
        VARIANT which{};
        which.vt = VT_I4;
        which.lVal = child;
        unique_bstr name;
        if (SUCCEEDED(accessible->get_accName(which, name.put())) && name)
            names.emplace_back(name.get(), SysStringLen(name.get()));
    }
    return names;
}

bool UnderWine()
{
    // Only Wine's ntdll exports this function.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

POINT CentredFor(HWND window, const RECT& frame)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    const RECT& area = info.rcWork;
    // Example: a work area of 1920 by 1040 at the origin and a 400 by 201 frame give (760, 419),
    // as 839 / 2 truncates.
    return {area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
            area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2};
}

Program::Program(const std::wstring& executable, const std::vector<std::wstring>& environment,
                 std::optional<WORD> showCommand)
{
    // An environment block is "NAME=value" strings, each ending in a null, the whole ended by one
    // more null. ZAMKOWNIK_PRESET_KEY entries of this process are dropped, then the caller's
    // entries appended; a name both supply appears twice.
    std::wstring block;
    {
        const unique_environstrings_ptr own(GetEnvironmentStringsW());
        for (const wchar_t* entry = own.get(); *entry; entry += wcslen(entry) + 1)
            if (std::wstring_view(entry).rfind(L"ZAMKOWNIK_PRESET_KEY=", 0) != 0)
                block.append(entry).push_back(L'\0');
    }
    for (const std::wstring& entry : environment)
        block.append(entry).push_back(L'\0');
    block.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (showCommand) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *showCommand;
    }
    // Quoted so a path with spaces stays one argument; CreateProcessW may write into the command
    // line, hence a mutable string.
    std::wstring commandLine = L"\"" + executable + L"\"";
    PROCESS_INFORMATION started{};
    // Wine's process creation failed once, under load, with ERROR_INTERNAL_ERROR
    // for a copy of the program that a test had just made; Windows documents no
    // such passing failure. Only that error is tried again, twice at most: the
    // program never started, so nothing it does is hidden.
    bool created = false;
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        created = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started) != 0;
        if (!created && GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    if (!created)
        throw std::runtime_error("CreateProcess failed: error " + std::to_string(GetLastError()));
    // The process handle is kept; the thread handle closes when the constructor ends.
    process_.reset(started.hProcess);
    const unique_handle mainThread(started.hThread);
    id_ = started.dwProcessId;
    // Waits for a visible TForm2 window of this process; the first one found becomes the main
    // window.
    if (!WaitUntil([&] { return !TopLevelWindowsOf(id_, L"TForm2").empty(); })) {
        // The process may be up without a window, or hung before it: it must
        // not outlive the test that started it.
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), static_cast<DWORD>(kPatienceMs));
        throw std::runtime_error("the window did not come up");
    }
    window = TopLevelWindowsOf(id_, L"TForm2").front();
    // Focus asks this thread's GUI state.
    thread_ = GetWindowThreadProcessId(window, nullptr);
}

Program::~Program()
{
    // A zero timeout only polls: the cleanup runs only while the process still runs. Everything is
    // posted, so a hung program cannot block the destructor; after kPatienceMs it is terminated.
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        for (const ShownDialog& dialog : OpenDialogs())
            PostMessageW(dialog.window, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.get(), static_cast<DWORD>(kPatienceMs)) == WAIT_TIMEOUT)
            TerminateProcess(process_.get(), 1);
    }
}

HWND Program::Control(int id) const
{
    // The first descendant with the identifier wins; nullptr when none has it.
    for (HWND child : Descendants(window))
        if (GetDlgCtrlID(child) == id)
            return child;
    return nullptr;
}

void Program::SetText(int id, const std::wstring& text) const
{
    SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Program::Click(int id) const
{
    PostMessageW(Control(id), BM_CLICK, 0, 0);
}

HWND Program::Focus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread_, &info);
    return info.hwndFocus;
}

int Program::Page() const
{
    // TCM_GETCURSEL gives -1 when no tab is selected.
    return static_cast<int>(SendMessageW(Control(form::kPageControl1Id), TCM_GETCURSEL, 0, 0));
}

void Program::Type(const std::vector<WORD>& keys, HWND into) const
{
    // Keys go down in the given order and up in reverse, all in one SendInput so no other input
    // falls between them. Example: {VK_CONTROL, 'S'} sends Ctrl down, S down, S up, Ctrl up. Input
    // is sent even if the foreground wait timed out.
    const HWND target = into ? into : window;
    SetForegroundWindow(target);
    (void)WaitUntil([&] { return GetForegroundWindow() == target; });
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Each UTF-16 unit goes as a down and up pair with the unit in wScan and wVk 0; a character beyond
// the BMP goes as its two surrogates.
void Program::TypeText(std::wstring_view text) const
{
    SetForegroundWindow(window);
    (void)WaitUntil([&] { return GetForegroundWindow() == window; });
    std::vector<INPUT> inputs;
    for (wchar_t character : text) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = character;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void Program::ClickAt(HWND control, POINT point) const
{
    SetForegroundWindow(window);
    (void)WaitUntil([&] { return GetForegroundWindow() == window; });
    // The cursor is moved first because mouse input without MOUSEEVENTF_MOVE acts where the cursor
    // stands.
    ClientToScreen(control, &point);
    SetCursorPos(point.x, point.y);
    INPUT inputs[2]{};
    for (INPUT& input : inputs)
        input.type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

std::vector<ShownDialog> Program::OpenDialogs() const
{
    std::vector<ShownDialog> dialogs;
    // "#32770" is the system's dialog window class.
    for (HWND window : TopLevelWindowsOf(id_, L"#32770")) {
        ShownDialog dialog = Read(window);
        // A dialog closed while it was read gave the texts of controls
        // already gone (its button as ""): the system hides it before it
        // destroys them, so one still shown was read whole.
        if (IsWindowVisible(window))
            dialogs.push_back(std::move(dialog));
    }
    return dialogs;
}

ShownDialog Program::WaitForDialog(bool progress) const
{
    std::optional<ShownDialog> found;
    // Dialogs still without buttons are passed over; of several matches the last one listed is
    // kept.
    if (!WaitUntil([&] {
            for (const ShownDialog& dialog : OpenDialogs())
                if (!dialog.buttons.empty() && IsProgressDialog(dialog) == progress)
                    found = dialog;
            return found.has_value();
        }))
        throw std::runtime_error(progress ? "no progress dialog came up" : "no dialog came up");
    return *found;
}

bool Program::IsProgressDialog(const ShownDialog& dialog)
{
    // The button texts must be exactly this one label, nothing more.
    return dialog.buttons == std::vector<std::wstring>{L"Anuluj"};
}

void Program::Press(const ShownDialog& dialog, int button)
{
    // Sent as a button's own BN_CLICKED notification, with its handle as lParam; posted so a
    // handler that runs a modal loop does not block the test.
    PostMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, button)));
    if (!WaitUntil([&] { return !IsWindow(dialog.window); }))
        throw std::runtime_error("the dialog stayed open");
}

// A DROPFILES block with the paths after it, written into the program's
// memory (a fixed block's address is its handle), posted as WM_DROPFILES.
void Program::Drop(const std::vector<std::wstring>& paths) const
{
    // Paths form a double-null-terminated list. Example: {L"a", L"bc"} gives "a\0bc\0\0", six
    // wchar_t, so the block is sizeof(DROPFILES) plus 12 bytes.
    std::wstring names;
    for (const std::wstring& path : paths)
        names.append(path).push_back(L'\0');
    names.push_back(L'\0');
    DROPFILES header{};
    // pFiles is the offset from the block's start to the list, here right after the header; fWide
    // marks the names as UTF-16.
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    void* remote = CopyIntoProgram(block.data(), block.size());
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    // Messages posted to one thread come in the order they were posted:
    // once a selection posted after the drop shows in the key field, the
    // drop has been handled.
    HWND key = Control(form::kEdtHasloId);
    PostMessageW(key, EM_SETSEL, 1, 2);
    if (!WaitUntil([&] {
            DWORD start = 0;
            DWORD end = 0;
            SendMessageW(key, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            return start == 1 && end == 2;
        }))
        throw std::runtime_error("the drop was not handled");
}

void* Program::CopyIntoProgram(const void* bytes, std::size_t size) const
{
    // Committed read-write pages in the program's address space; throws if allocation or the write
    // fails.
    void* remote = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(process_.get(), remote, bytes, size, nullptr))
        throw std::runtime_error("cannot write into the program");
    return remote;
}

DWORD Program::Close() const
{
    // Example: a program that ends with code 0 in time gives 0; one still running after both waits
    // gives STILL_ACTIVE.
    RequestClose();
    return ExitCode();
}

void Program::RequestClose() const
{
    // Returns once the handler has run, or after kPatienceMs if the window's thread does not
    // answer.
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, static_cast<UINT>(kPatienceMs), nullptr);
}

DWORD Program::ExitCode() const
{
    WaitForSingleObject(process_.get(), static_cast<DWORD>(kPatienceMs));
    // Preset so a failing GetExitCodeProcess reads as still running.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

ShownDialog Program::Read(HWND window)
{
    ShownDialog dialog;
    dialog.window = window;
    dialog.caption = TextOf(window);
    dialog.owner = GetWindow(window, GW_OWNER);
    dialog.frame = WindowRect(window);
    // Only visible children count. An SS_ICON static sets icon if any of them holds an icon; other
    // statics add non-empty texts; every visible button adds its text, even an empty one. Class
    // names compare regardless of case.
    for (HWND child : Descendants(window)) {
        if (!IsWindowVisible(child))
            continue;
        const std::wstring name = ClassOf(child);
        if (_wcsicmp(name.c_str(), L"Static") == 0) {
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                dialog.icon = dialog.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else if (std::wstring text = TextOf(child); !text.empty())
                dialog.texts.push_back(text);
        } else if (_wcsicmp(name.c_str(), L"Button") == 0) {
            dialog.buttons.push_back(TextOf(child));
        } else if (_wcsicmp(name.c_str(), PROGRESS_CLASSW) == 0) {
            dialog.progressBar = true;
        }
    }
    return dialog;
}

std::wstring Text(const Program& program, int id)
{
    return TextOf(program.Control(id));
}

HeldSource::HeldSource()
    : folder(FromEnvironment(L"ZAMKOWNIK_HELD_FOLDER")),
      release_(FromEnvironment(L"ZAMKOWNIK_HELD_RELEASE"))
{
    // Without the script's folder nothing is removed, and Available stays false.
    if (folder.empty())
        return;
    // What an earlier test left beside the two sources.
    for (const std::string& name : EntriesOf(folder))
        if (name != "duzy.bin" && name != "duzy.enc")
            fs::remove_all(folder / name);
}

HeldSource::~HeldSource()
{
    // A run the test left held goes on, so that its program can end.
    if (Available()) {
        try {
            // Caught because an exception leaving a destructor would end the test process.
            Release();
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
        }
    }
}

void HeldSource::Release() const
{
    // All share modes are allowed, so an open elsewhere does not block this one. The one-byte read
    // itself is the release; the byte is ignored, and failing to open or read throws.
    const unique_hfile file(
        CreateFileW(release_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char byte = 0;
    DWORD read = 0;
    if (!file || !::ReadFile(file.get(), &byte, 1, &read, nullptr))
        throw std::runtime_error("cannot release the held source");
}
