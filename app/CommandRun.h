// One run of a command's file routine on a worker thread, while the window
// keeps handling its events: a progress dialog with a Cancel button once the
// run lasts, and the routine's exception carried back to the GUI thread.
#pragma once

#include "SystemFiles.h"
#include "XorFile.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

class QProgressBar;
class QProgressDialog;
class QWidget;

// The whole percent of total that done is, rounded down; 100 once done
// reaches total (an empty total included).
[[nodiscard]] int PercentDone(std::uint64_t done, std::uint64_t total) noexcept;

class TCommandRun {
public:
    // The file routine with its Progress callback and its stop signal bound in.
    using Routine = std::function<void(const Progress&, const StopSignal*)>;

    // How long a run goes on before its progress dialog comes up.
    static constexpr std::chrono::milliseconds kProgressDelay{500};

    // owner: the window the progress dialog belongs to; fileName: the name
    // that dialog shows.
    TCommandRun(QWidget* owner, QString fileName);
    // Cancels a worker still running and waits for it.
    ~TCommandRun();
    TCommandRun(const TCommandRun&) = delete;
    TCommandRun& operator=(const TCommandRun&) = delete;

    // Runs routine on a worker thread and returns once it has ended, the
    // program's events handled meanwhile; then throws again whatever the
    // routine threw (EAbort when the run was cancelled). The busy cursor shows
    // until the progress dialog does. Once only.
    void Execute(Routine routine);

    // Asks the routine to stop at its next report, or at once where it waits
    // on a pipe or a device, and hides the progress dialog. For the GUI
    // thread, while Execute runs.
    void Cancel();

private:
    // The total of a source whose size the system does not know.
    static constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

    void ShowProgressDialog();
    void ShowProgress();

    QWidget* owner_;
    QString fileName_;
    QEventLoop loop_;
    QTimer delay_;   // until the progress dialog comes up
    QTimer ticker_;  // refreshes the progress dialog's bar
    std::unique_ptr<QProgressDialog> dialog_;
    QProgressBar* bar_ = nullptr;  // owned by dialog_

    // Shared with the worker.
    std::atomic<bool> cancelled_{false};
    StopSignal stop_;  // raised with cancelled_, for a routine that waits
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{kUnknownSize};
    std::exception_ptr error_;  // set by the worker, read once it has been joined
    std::thread worker_;
};
