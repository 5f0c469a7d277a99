// The commands' runner (CommandRunner) drawn in the Qt window: the program's
// events delivered while it works, the busy cursor, and a progress dialog
// with its cancel button once the run lasts. The Win32 window draws the same
// in app/win32/CommandRunnerDialog.h.
#pragma once

#include "CommandRunner.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProgressBar;
class QProgressDialog;
class QWidget;

class CommandRunnerDialog {
public:
    // owner: the window the progress dialog belongs to; command and source:
    // what that dialog says is being done to which file; clock: what the
    // dialog's delay is measured by.
    CommandRunnerDialog(QWidget* owner, Command command, std::u16string source,
                        CommandRunner::Clock clock = CommandRunner::SteadyNow);
    ~CommandRunnerDialog();
    CommandRunnerDialog(const CommandRunnerDialog&) = delete;
    CommandRunnerDialog& operator=(const CommandRunnerDialog&) = delete;

    // Runs routine on a worker thread and returns once it has ended, the
    // program's events handled meanwhile; then throws again whatever the
    // routine threw (EAbort when the run was cancelled). The busy cursor shows
    // until the progress dialog does. Once only.
    void Run(CommandRunner::Routine routine);

    // Asks the routine to stop, and hides the progress dialog. For the GUI
    // thread, while Run runs.
    void Cancel();

private:
    void ShowProgressDialog();
    void ShowProgress();
    void CloseProgressDialog();
    // Disables the window's controls, which CloseProgressDialog enables again.
    void DisableControls();

    QWidget* owner_;
    Command command_;
    std::u16string source_;
    CommandRunner::Clock clock_;
    QEventLoop loop_;
    QTimer delay_;   // until the progress dialog comes up
    QTimer ticker_;  // refreshes the progress dialog's bar
    std::unique_ptr<QProgressDialog> dialog_;
    QProgressBar* bar_ = nullptr;          // owned by dialog_
    QPointer<QWidget> focusBeforeDialog_;  // given the focus back when the dialog goes
    std::vector<QPointer<QWidget>> disabled_;
    std::optional<CommandRunner> runner_;
};
