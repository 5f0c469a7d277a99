// One run of a command's file routine on a worker thread, for a window that
// goes on delivering its events meanwhile: the stop signal its cancel raises,
// how far the run has come, when its progress dialog is due, and the
// routine's exception handed back. The window only waits and draws.
#pragma once

#include "CommandRules.h"
#include "SystemFiles.h"
#include "Texts.h"
#include "XorFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The whole percent of total that done is, rounded down; 100 once done
// reaches total (an empty total included).
[[nodiscard]] int PercentDone(std::uint64_t done, std::uint64_t total) noexcept;

// The percentage as the progress dialog shows it ("42%").
[[nodiscard]] std::u16string PercentText(int percent);

// How far a run has come, in UTF-8: the percentage where the source's size is
// known, the whole MiB read where it is not ("199 MiB").
[[nodiscard]] std::string ProgressAmountText(std::uint64_t done, std::optional<std::uint64_t> total);

// How much of the source a run has read, and the source's size where it is
// known.
struct ProgressState {
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total;  // none: a pipe, a device, or no report yet
    bool writingToDisk = false;          // every byte written, the result being flushed
};

// The progress dialog's text in both windows: what is done to which file
// ("Szyfrowanie: duzy.bin"), then, on a line of its own (CR LF), how far it
// has come (ProgressAmountText: "42%", or "199 MiB" for a source of unknown
// size), and on a third, once the bytes are all written, that the result is
// being written to the disk.
[[nodiscard]] std::u16string ProgressDialogText(Command command, std::u16string_view source,
                                                const ProgressState& state);

// What a window does once its command's run has ended, the run's exception
// (or none) in hand. Without a close request meanwhile, the exception goes on
// its way; true: there was none, and the report follows. With one, the window
// is leaving: a cancelled run says nothing, a run that failed on its own is
// told through showError as any failure is, then close closes the window;
// false: nothing more is shown.
template <class ShowError, class Close>
[[nodiscard]] bool AfterRun(const std::exception_ptr& error, bool closeRequested, ShowError&& showError, Close&& close)
{
    if (!closeRequested) {
        if (error)
            std::rethrow_exception(error);
        return true;
    }
    if (error)
        showError(error);
    close();
    return false;
}

class CommandRunner {
public:
    // The file routine with source, target and key bound in: it reports to
    // progress and stops for the signal.
    using Routine = std::function<void(const Progress& progress, const StopSignal& stop)>;

    // How long a run goes on before its progress dialog comes up.
    static constexpr std::chrono::milliseconds kProgressDelay{500};

    // What the progress dialog's delay is measured by; a test hands in its
    // own. It must not throw.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock of a real run.
    static std::chrono::steady_clock::time_point SteadyNow() noexcept { return std::chrono::steady_clock::now(); }

    // Starts routine on a worker thread. ended is called on that thread,
    // once, when the routine has ended however it ended; it must not throw.
    CommandRunner(Routine routine, std::function<void()> ended, Clock clock = SteadyNow);
    // Stops a worker still running and waits for it, so that no exception
    // that leaves the window's wait can leave a thread running.
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // Asks the routine to stop: it ends with EAbort at its next step, and a
    // wait on a pipe or a device wakes up. From any thread.
    void Cancel() noexcept;
    [[nodiscard]] bool Cancelled() const noexcept;
    [[nodiscard]] bool Ended() const noexcept;

    // How long until the progress dialog is due; zero once it is.
    [[nodiscard]] std::chrono::milliseconds UntilProgressDialog() const noexcept;

    // How much of the source has been read, in whole percent; none while its
    // size is unknown (a pipe, a device, or no report yet). An empty file's
    // size is known: it is done at once.
    [[nodiscard]] std::optional<int> Percent() const noexcept;

    // How much has been read, and of what size.
    [[nodiscard]] ProgressState State() const noexcept;

    // Waits for the worker, then throws what the routine threw (EAbort when
    // it was cancelled). Once.
    void Finish();

private:
    void Work(const Routine& routine) noexcept;

    StopSignal stop_;
    std::function<void()> ended_;
    Clock clock_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> sizeKnown_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> writingToDisk_{false};
    std::exception_ptr error_;  // set by the worker, read once it has been joined
    std::thread worker_;        // last: started once everything above is ready
};
