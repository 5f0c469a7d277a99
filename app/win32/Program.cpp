/*
 * Runs the program from its start to its end. It readies the process and holds OLE for the whole
 * run, then builds the one TForm2 and publishes it through Form2 only while it lives. It shows the
 * window as the starter asked and pumps messages until WM_QUIT. Each message goes first to the
 * form's PreTranslateMessage, which may use up Tab keys, and only otherwise is translated and
 * dispatched.
 */
#include "Program.h"

#include "Application.h"
#include "ProcessSetup.h"
#include "UniqueHandles.h"
#include "Unit2.h"

#include <ole2.h>

#include <utility>

namespace {

// OLE for the window's lifetime: the file picker and drag and drop need it.
class OleSession {
public:
    OleSession() : result_(OleInitialize(nullptr)) {}
    ~OleSession()
    {
        // A successful OleInitialize includes S_FALSE, returned when OLE was already initialised
        // on this thread; each such call is paired with one OleUninitialize, and a failed one with
        // none.
        if (SUCCEEDED(result_))
            OleUninitialize();
    }
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;

private:
    HRESULT result_;
};

// How whoever started the program asked for its window: maximised (3),
// minimised (7), or else normal.
int StartupShowCommand()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        if (startup.wShowWindow == SW_SHOWMAXIMIZED)
            return SW_SHOWMAXIMIZED;
        if (startup.wShowWindow == SW_SHOWMINNOACTIVE)
            return SW_SHOWMINNOACTIVE;
    }
    return SW_SHOWNORMAL;
}

}  // namespace

int RunProgram(HINSTANCE instance, CommandRunner::Clock clock)
{
    PrepareProcess();
    const OleSession ole;
    RunGuarded(nullptr, [&] {
        TForm2 window(instance, std::move(clock));
        Form2 = &window;
        // The reset runs however the lambda leaves, a throw included, so Form2 never points at a
        // destroyed form.
        const auto forget = scope_exit([] { Form2 = nullptr; });
        ShowWindow(window.Handle, StartupShowCommand());
        UpdateWindow(window.Handle);
        MSG message;
        // GetMessageW returns 0 for WM_QUIT and -1 on failure, and both end the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (!window.PreTranslateMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    });
    return 0;
}
