// What a screen reader is told of the Win32 window's controls, read through
// Microsoft Active Accessibility from outside the program, as a screen reader
// reads it: the browse button is named for what it does, its text stays "...".
#include "FormLayout.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

constexpr ULONGLONG kPatienceMs = 20000;

// The program under test: the build's path, a Unix one, as Windows sees it.
std::wstring ProgramPath()
{
    std::wstring path = std::filesystem::path(ZAMKOWNIK_EXE).wstring();
    if (!path.empty() && path.front() == L'/') {
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A running Zamkownik.exe and its window; closed when the test is done.
class RunningProgram {
public:
    RunningProgram()
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring executable = ProgramPath();
        std::wstring commandLine = L"\"" + executable + L"\"";
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            throw std::runtime_error("CreateProcess failed: error " + std::to_string(GetLastError()));
        process_ = started.hProcess;
        CloseHandle(started.hThread);
        WaitForInputIdle(process_, static_cast<DWORD>(kPatienceMs));
        for (const ULONGLONG start = GetTickCount64(); !window && GetTickCount64() - start < kPatienceMs; Sleep(20))
            window = FindWindowOfProcess(started.dwProcessId);
        if (!window)
            throw std::runtime_error("the window did not come up");
    }

    ~RunningProgram()
    {
        if (window)
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, static_cast<DWORD>(kPatienceMs)) == WAIT_TIMEOUT)
            TerminateProcess(process_, 1);
        CloseHandle(process_);
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    HWND Control(int id) const { return GetDlgItem(window, id); }

    HWND window = nullptr;

private:
    static HWND FindWindowOfProcess(DWORD process)
    {
        for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, L"TForm2", nullptr));) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == process && IsWindowVisible(found))
                return found;
        }
        return nullptr;
    }

    HANDLE process_ = nullptr;
};

// The name the control's accessible object gives, as a screen reader asks
// for it; the error when there is no accessible object.
std::wstring AccessibleName(HWND control, HRESULT& error)
{
    IAccessible* accessible = nullptr;
    error = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&accessible));
    if (FAILED(error))
        return {};
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(self, &name);
    accessible->Release();
    if (FAILED(result) || !name)
        return {};
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

class AccessibleNamesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(AccessibleNamesTest, BrowseButtonIsNamedForWhatItDoes)
{
    const RunningProgram program;
    const HWND button = program.Control(form::kButton1Id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(TextOf(button), L"...");
    HRESULT error = S_OK;
    const std::wstring name = AccessibleName(button, error);
    if (UnderWine() && (FAILED(error) || name == L"...")) {
        // Wine 8's oleacc gives no accessible object of another process's
        // control, and has the annotation service only as stubs
        // (IAccPropServices::SetHwndPropStr does nothing), so its proxy would
        // name a button by its text anyway.
        std::cout << "skipped under Wine (AccessibleObjectFromWindow: 0x" << std::hex
                  << static_cast<unsigned long>(error) << std::dec
                  << "): its oleacc reads no other process's control and keeps no annotation\n";
        GTEST_SKIP() << "Wine's oleacc cannot show the annotated name";
    }
    ASSERT_TRUE(SUCCEEDED(error)) << std::hex << static_cast<unsigned long>(error);
    EXPECT_EQ(name, form::kButton1AccessibleName);
}

} // namespace
