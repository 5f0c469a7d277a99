// The tool's progress line: which file of the run ("[2/5] zdjęcia/a.jpg"),
// how far it has come, and the bytes done of the whole run's. It shows once
// a run has lasted a second, and is redrawn only when its text changes and
// at most ten times a second: the routines report some 200 times a second,
// and a terminal over a slow link would lag behind. The clock is passed in,
// so that a test moves time on instead of waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// "12 B", "12 KiB", "12 MiB" or "12 GiB": whole units, rounded down.
[[nodiscard]] std::string ByteAmountText(std::uint64_t bytes);

class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Draw = std::function<void(std::string_view text)>;

    // total: the bytes of all the run's files, as far as they were known when it was planned.
    ProgressLine(Clock clock, Draw draw, std::size_t files, std::uint64_t total);

    // A new file begins: its number from 1 and its name (escaped).
    void startFile(std::size_t number, std::string name);
    // How far the current file has come; its size, where the system knows it.
    void update(std::uint64_t done, std::optional<std::uint64_t> size);
    // The current file is finished: its bytes count as done.
    void finishFile();

private:
    Clock clock_;
    Draw draw_;
    std::size_t files_;
    std::uint64_t total_;
    std::uint64_t doneBefore_ = 0;  // by the files finished
    std::uint64_t doneNow_ = 0;     // by the current one
    std::size_t number_ = 0;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastDrawn_;
    std::string shown_;
};
