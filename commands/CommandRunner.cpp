/*
 * Runs one command's routine on a worker thread while the window polls it. The worker writes its
 * progress into atomics through the Progress callbacks, and the window reads them with Percent and
 * State. Cancel raises the stop signal that the routine is given. Finish ends the run by joining
 * the worker and rethrowing the routine's exception on the caller's thread.
 */
#include "CommandRunner.h"

#include "TextConversion.h"

#include <algorithm>
#include <limits>
#include <utility>

int PercentDone(std::uint64_t done, std::uint64_t total) noexcept
{
    if (done >= total)
        return 100;
    constexpr std::uint64_t kExactBelow = std::numeric_limits<std::uint64_t>::max() / 100;
    // Below this bound, done * 100 cannot overflow; for example, 50 of 200 gives 5000 / 200 = 25.
    if (total <= kExactBelow)
        return static_cast<int>(done * 100 / total);  // done < total: no overflow
    // Sizes beyond any file: near enough, and never 100 before the end.
    return static_cast<int>(std::min<std::uint64_t>(done / (total / 100), 99));
}

std::u16string PercentText(int percent)
{
    const std::string digits = std::to_string(percent);
    return std::u16string(digits.begin(), digits.end()) + u'%';
}

std::string ProgressAmountText(std::uint64_t done, std::optional<std::uint64_t> total)
{
    // When the size is unknown, whole MiB are shown, rounded down: 209715200 bytes gives "200
    // MiB".
    if (!total)
        return std::to_string(done >> 20) + " MiB";
    const std::u16string percent = PercentText(PercentDone(done, *total));
    return std::string(percent.begin(), percent.end());  // digits and "%": ASCII
}

std::u16string ProgressDialogText(Command command, std::u16string_view source, const ProgressState& state)
{
    const std::string_view label = command == Command::Encrypt ? kEncryptProgressLabel : kDecryptProgressLabel;
    std::u16string text = Utf16FromUtf8(label) + FileNameOf(source) + u"\r\n" +
                          Utf16FromUtf8(ProgressAmountText(state.done, state.total));
    if (state.writingToDisk)
        text += u"\r\n" + Utf16FromUtf8(kWritingToDiskText);
    return text;
}

CommandRunner::CommandRunner(Routine routine, std::function<void()> ended, Clock clock)
    : ended_(std::move(ended)),
      clock_(std::move(clock)),
      started_(clock_()),
      worker_([this, routine = std::move(routine)] { Work(routine); })
{
}

CommandRunner::~CommandRunner()
{
    if (worker_.joinable()) {
        // The stop is raised first so that the join does not wait for a run that keeps going.
        stop_.Stop();
        worker_.join();
    }
}

void CommandRunner::Work(const Routine& routine) noexcept
{
    try {
        routine(Progress(
                    [this](std::uint64_t done, std::optional<std::uint64_t> total) {
                        done_ = done;
                        total_ = total.value_or(0);
                        sizeKnown_ = total.has_value();
                        return !stop_.Stopped();
                    },
                    [this] { writingToDisk_ = true; }),
                stop_);
    } catch (...) {
        error_ = std::current_exception();
    }
    // finished_ is set before ended_ runs, so code woken by ended_ already sees Ended() return
    // true.
    finished_ = true;
    if (ended_)
        ended_();
}

void CommandRunner::Cancel() noexcept
{
    stop_.Stop();
}

bool CommandRunner::Cancelled() const noexcept
{
    return stop_.Stopped();
}

bool CommandRunner::Ended() const noexcept
{
    return finished_;
}

std::chrono::milliseconds CommandRunner::UntilProgressDialog() const noexcept
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - started_);
    // At 200 ms elapsed this gives 300 ms; from 500 ms on, it gives zero.
    return std::max(kProgressDelay - elapsed, std::chrono::milliseconds(0));
}

std::optional<int> CommandRunner::Percent() const noexcept
{
    if (!sizeKnown_)
        return std::nullopt;
    return PercentDone(done_, total_);
}

ProgressState CommandRunner::State() const noexcept
{
    ProgressState state{done_, std::nullopt, writingToDisk_};
    if (sizeKnown_)
        state.total = total_;
    return state;
}

void CommandRunner::Finish()
{
    if (worker_.joinable())
        worker_.join();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}
