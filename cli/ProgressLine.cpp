/*
 * Draws a progress line that shows the current file, its own progress and, in a run of many files,
 * the bytes done of the whole run. update stores progress and then draws only past two time gates
 * and only when the text differs from the text last drawn. finishFile adds the file's bytes to the
 * run's total and forgets the shown text, so the next file's first text is always drawn.
 */
#include "ProgressLine.h"

#include "CommandRunner.h"

#include <utility>

namespace {

constexpr auto kShownAfter = std::chrono::seconds(1);
constexpr auto kRedrawnAfter = std::chrono::milliseconds(100);

}  // namespace

std::string ByteAmountText(std::uint64_t bytes)
{
    constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB"};
    std::size_t unit = 0;
    // Whole divisions stop at GiB. For example, 1536 becomes "1 KiB", and 5 TiB becomes "5120
    // GiB".
    while (unit + 1 < std::size(kUnits) && bytes >= 1024) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

ProgressLine::ProgressLine(Clock clock, Draw draw, std::size_t files, std::uint64_t total)
    : clock_(std::move(clock)),
      draw_(std::move(draw)),
      files_(files),
      total_(total),
      start_(clock_())
{
}

void ProgressLine::startFile(std::size_t number, std::string name)
{
    number_ = number;
    name_ = std::move(name);
    doneNow_ = 0;
}

void ProgressLine::finishFile()
{
    doneBefore_ += doneNow_;
    doneNow_ = 0;
    shown_.clear();  // the line is erased between files: the next text is drawn whatever it is
}

void ProgressLine::update(std::uint64_t done, std::optional<std::uint64_t> size)
{
    // This is stored even when nothing is drawn, so finishFile still counts the file's last bytes.
    doneNow_ = done;
    const auto now = clock_();
    // lastDrawn_ stays empty until the first draw, so only the one-second gate applies before it.
    if (now - start_ < kShownAfter || (lastDrawn_ && now - *lastDrawn_ < kRedrawnAfter))
        return;
    // A run of one file needs no count of files.
    std::string text = name_ + ": " + ProgressAmountText(done, size);
    if (files_ > 1) {
        text = "[" + std::to_string(number_) + "/" + std::to_string(files_) + "] " + text + " (" +
               ByteAmountText(doneBefore_ + done) + " z " + ByteAmountText(total_) + ")";
    }
    if (text == shown_)
        return;
    draw_(text);
    shown_ = std::move(text);
    lastDrawn_ = now;
}
