// The status line and the words said when a signal ends a run, the same on
// every system: only how a signal or Ctrl-C reaches them is the system's
// (EraseStatusLineWhenInterrupted, in posix/ and windows/).
#include "Terminal.h"

#include <array>
#include <atomic>
#include <string>

namespace {

// The status line is on the terminal: a signal that ends the program erases it first.
std::atomic<bool> gStatusLineDrawn{false};

// The words for an interruption. A handler may be reading one while the run
// sets the next, so the run writes each into the slot after the one in use,
// never into the slot a handler may be reading.
std::array<std::string, 3> gInterruptionTexts;
std::atomic<int> gInterruptionText{-1};

}  // namespace

void DrawStatusLine(std::string_view text)
{
    gStatusLineDrawn.store(true);  // before the line: a signal meanwhile erases what part of it came
    WriteError("\r" + std::string(text) + "\x1B[K");
}

void EraseStatusLine() noexcept
{
    if (gStatusLineDrawn.exchange(false))
        WriteError("\r\x1B[K");
}

void SetInterruptionText(std::string text)
{
    const int next = (gInterruptionText.load() + 1) % static_cast<int>(gInterruptionTexts.size());
    gInterruptionTexts[static_cast<std::size_t>(next)] = std::move(text);
    gInterruptionText.store(next);
}

void SayInterruption() noexcept
{
    EraseStatusLine();
    if (const int current = gInterruptionText.load(); current >= 0)
        WriteError(gInterruptionTexts[static_cast<std::size_t>(current)]);
}
