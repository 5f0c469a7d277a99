// Zamkownik.exe driven from outside, as a user drives it: started for real,
// its controls found by their identifiers, its fields set with WM_SETTEXT, its
// buttons pressed with BM_CLICK and keys typed with SendInput; every dialog it
// shows is found and read.
#pragma once

#include "UniqueHandles.h"
#include "WideText.h"

#include "WaitUntil.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The longest any wait for the program lasts before the test fails.
inline constexpr ULONGLONG kPatienceMs = std::chrono::milliseconds(kPatience).count();

// The program under test: the build's path, a Unix one, as Windows sees it.
std::wstring ProgramPath();
// The same window on a clock whose progress dialog is due as soon as a run
// starts (QuickProgressProgram.cpp), for the tests of long runs.
std::wstring QuickProgressProgramPath();

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
std::vector<HWND> Descendants(HWND window);
RECT WindowRect(HWND window);

// What Active Accessibility tells another process of a control, as a screen
// reader asks for it: its accessible object's name, role, state and value.
// COM must be initialised on the calling thread.
struct AccessibleFacts {
    HRESULT error = S_OK;  // of AccessibleObjectFromWindow; the rest is empty when it failed
    std::wstring name;
    std::wstring description;
    long role = 0;
    long state = 0;
    HRESULT valueError = S_OK;
    std::wstring value;
};
AccessibleFacts AccessibleFactsOf(HWND control);
// The names of the accessible object's children (a tab control's tabs).
std::vector<std::wstring> AccessibleChildNames(HWND control);

// Whether this process runs under Wine.
bool UnderWine();

// What a dialog showed when it was found.
struct ShownDialog {
    HWND window = nullptr;
    std::wstring caption;
    std::vector<std::wstring> texts;    // its labels' texts
    std::vector<std::wstring> buttons;  // its buttons' texts
    bool icon = false;                  // an icon shown beside the text
    bool progressBar = false;           // a run's progress dialog
    HWND owner = nullptr;
    RECT frame{};
};

// Where a dialog must stand: centred on the work area of the monitor nearest
// the window, halves truncated toward zero.
POINT CentredFor(HWND window, const RECT& frame);

// A running Zamkownik.exe; closed, or ended, when the test is done with it.
class Program {
public:
    // environment: entries added to this process's own, which never passes
    // ZAMKOWNIK_PRESET_KEY on; showCommand: STARTUPINFO's wShowWindow.
    explicit Program(const std::wstring& executable = ProgramPath(), const std::vector<std::wstring>& environment = {},
                     std::optional<WORD> showCommand = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND window = nullptr;

    HWND Control(int id) const;
    void SetText(int id, const std::wstring& text) const;
    // Presses a button the way BM_CLICK does, without waiting for its handler.
    void Click(int id) const;
    HWND Focus() const;
    int Page() const;
    // Types a key with modifiers (held in the order given) into the window,
    // or into another of its top-level windows (a dialog).
    void Type(const std::vector<WORD>& keys, HWND into = nullptr) const;
    // Types text into the window, a character at a time, as an input method
    // does (KEYEVENTF_UNICODE).
    void TypeText(std::wstring_view text) const;
    // A left click with the mouse at a point of a control, in its client
    // coordinates, through the system's input queue.
    void ClickAt(HWND control, POINT point) const;

    std::vector<ShownDialog> OpenDialogs() const;
    // The dialog the program shows next, read once it has its buttons. A
    // command's progress dialog is passed over unless asked for: under load
    // even a short run can outlast the half second before it comes up.
    ShownDialog WaitForDialog(bool progress = false) const;
    static bool IsProgressDialog(const ShownDialog& dialog);
    // Presses a dialog's button by its identifier and waits until it is gone.
    static void Press(const ShownDialog& dialog, int button);

    // Drops files on the window as the shell does, and returns once the
    // program has handled the drop.
    void Drop(const std::vector<std::wstring>& paths) const;
    // Copies bytes into the program's memory, for a message whose parameter
    // points at them; the block lives as long as the program.
    void* CopyIntoProgram(const void* bytes, std::size_t size) const;

    // Closes the window as the user does and returns the program's exit code.
    DWORD Close() const;
    // Asks the window to close, as its close box does, and returns once the
    // window has taken the request.
    void RequestClose() const;
    // The program's exit code once it has ended; STILL_ACTIVE if it goes on.
    DWORD ExitCode() const;

private:
    static ShownDialog Read(HWND window);

    unique_handle process_;
    DWORD id_ = 0;
    DWORD thread_ = 0;
};

std::wstring Text(const Program& program, int id);

// A source that holds a run at a known point: the test script mounts a file
// system (held_files.cpp, with FUSE) whose file stops being read a little way
// in, until Release(), and makes a folder whose duzy.bin and duzy.enc lead to
// it (ZAMKOWNIK_HELD_FOLDER; ZAMKOWNIK_HELD_RELEASE names the file whose
// reading releases it). A run over it thus lasts until the test has seen its
// progress dialog, however fast the machine: 64 MiB of zeros, known in size,
// whose last byte 0xFF is no UTF-8. The folder is the tests' to write in; what
// a test leaves there beside the two sources, the next one removes.
class HeldSource {
public:
    HeldSource();
    ~HeldSource();
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;

    bool Available() const { return !folder.empty() && !release_.empty(); }

    // Lets every run that is held now go on.
    void Release() const;

    const std::filesystem::path folder;

private:
    const std::filesystem::path release_;
};
