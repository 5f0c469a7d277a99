// The main window on the Win32 API: a path field with its browse button, a key
// field, and the encrypt and decrypt commands on two pages, laid out by the
// same form definition as the Qt window (app/resources/TFORM2.ui).
#pragma once

#include "CommandFlow.h"
#include "Dialogs.h"
#include "CommandRunnerDialog.h"
#include "WindowHandles.h"

#include <windows.h>
#include <shellapi.h>  // HDROP

#include <string>
#include <string_view>

class TForm2 : private CommandWindow {
public:
    // Registers the window classes and creates the window and its controls,
    // hidden; show it with ShowWindow. clock: what the progress dialog's delay
    // is measured by.
    explicit TForm2(HINSTANCE instance, CommandRunner::Clock clock = CommandRunner::SteadyNow);
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    HWND Handle = nullptr;
    HWND PageControl1 = nullptr;  // the tab control
    HWND TabSheet1 = nullptr;     // its pages, laid over its display area
    HWND TabSheet2 = nullptr;
    HWND EdtNazwaPlikuLabel = nullptr;
    HWND EdtNazwaPliku = nullptr;
    HWND EdtHasloLabel = nullptr;
    HWND EdtHaslo = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    HWND Button3 = nullptr;
    TOpenDialog OpenDialog1;
    TTaskDialog TaskDialog1;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The window's own keys, taken from the message loop before translation:
    // Tab and Shift+Tab through the tab order, Ctrl+Tab and Ctrl+Shift+Tab
    // through the pages. True when the message was used up.
    bool PreTranslateMessage(const MSG& message);

private:
    void EncryptSelectedFile();
    void DecryptSelectedFile();
    // The commands' flow (CommandFlow.h) in this window.
    [[nodiscard]] std::u16string PathText() const override;
    [[nodiscard]] std::u16string KeyText() const override;
    [[nodiscard]] std::u16string ApplicationTitle() const override;
    // Through a CommandRunnerDialog; throws what it threw.
    [[nodiscard]] bool Run(Command command, const std::u16string& source, const std::u16string& target,
                           const std::u16string& key) override;
    // The result box through TaskDialog1, any other by ShowBox.
    void Show(const Box& box) override;

    void CreateControls(HINSTANCE instance);
    void ApplyDpi(UINT dpi);
    void ShowPage(int index);
    void MoveFocus(HWND control, bool byKeyboard);
    void DropFiles(HDROP drop);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    unique_hwnd window_;  // Handle, until the window is destroyed
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    unique_hfont font_;
    HWND lastFocus_ = nullptr;
    CommandRunner::Clock clock_;
    CommandRunnerDialog* run_ = nullptr;
    bool closeAfterRun_ = false;
};

// The field's text.
[[nodiscard]] std::wstring WindowText(HWND window);

// The one main window of the program.
extern TForm2* Form2;
