// What the command-line tool needs of the terminal or console it runs in, and
// of its standard streams; implemented for each system in posix/ and
// windows/. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Where the key is asked for.
enum class KeyTerminal {
    // The terminal the program was started from (/dev/tty; the console's
    // CONIN$ and CONOUT$ on Windows), whatever the standard streams lead to:
    // prompts are written there too.
    Controlling,
    // Standard input, which is a terminal; prompts go to standard error.
    StandardInput,
};

// Whether the program has a terminal to ask on, standard streams aside.
[[nodiscard]] bool HasControllingTerminal() noexcept;

// Asks at the terminal: for each prompt, writes it and reads one line into
// the line of the same place, its line end included, stopping after
// maxBytes + 1 bytes so that a longer line shows. Echo stays off from the
// first prompt to the last line, and comes back on however the reading ends,
// Ctrl-C included. Stops at the first line that comes empty (the input
// ended, or there was no terminal to read).
void AskWithoutEcho(KeyTerminal where, std::span<const std::string_view> prompts, std::span<std::string> lines,
                    std::size_t maxBytes);

// Whether standard input, or standard error, is a terminal (a console).
[[nodiscard]] bool InputIsTerminal() noexcept;
[[nodiscard]] bool ErrorIsTerminal() noexcept;

// Whether path (UTF-8) names the very file standard input is, by any name:
// /dev/stdin, /proc/self/fd/0, or the file's own name.
[[nodiscard]] bool IsStandardInput(const std::string& path) noexcept;

// Whether standard output is the regular file that path (UTF-8) names, or
// the regular file standard input is: writing there would overwrite what is
// being read.
[[nodiscard]] bool OutputIsFile(const std::string& path) noexcept;
[[nodiscard]] bool OutputIsStandardInput() noexcept;

// The system's error codes for a write into a pipe whose reader has gone.
[[nodiscard]] std::span<const int> BrokenPipeCodes() noexcept;

// The system's error codes for a write that found no room: a full disk, an
// exceeded quota.
[[nodiscard]] std::span<const int> DiskFullCodes() noexcept;

// A status line on standard error (a terminal), redrawn in place by each
// call, and erased: by EraseStatusLine, and by a signal or Ctrl-C that ends
// the program, once EraseStatusLineWhenInterrupted has been called at start.
void DrawStatusLine(std::string_view text);
void EraseStatusLine() noexcept;
void EraseStatusLineWhenInterrupted();

// What a signal or Ctrl-C that ends the program says on standard error once
// it has erased the status line (the run's summary so far), set before each
// file; and the erasing and saying, for the handlers. Only async-signal-safe
// calls in SayInterruption on POSIX.
void SetInterruptionText(std::string text);
void SayInterruption() noexcept;

// Writes to standard output; returns 0, or the system's error code. On
// Windows, every LF is written as CR LF where the stream is not a console.
[[nodiscard]] int WriteOutput(std::string_view text) noexcept;

// Writes to standard error, as above; failures there have nowhere to be told.
void WriteError(std::string_view text) noexcept;
