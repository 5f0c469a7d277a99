// What the command-line tool needs of the terminal or console it runs in;
// implemented for each system in posix/ and windows/. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Readies the process: a named temporary file goes on interrupts, and a
// reader gone away is a write error to report, not a silent end.
void PrepareProcess();

// Reads one line from standard input, its line end included, and nothing
// after it, stopping after maxBytes + 1 bytes so that a longer line shows.
// Typed on a terminal, it is not echoed, and Ctrl-C puts echo back on.
[[nodiscard]] std::string ReadLineWithoutEcho(std::size_t maxBytes);

// Whether standard input, or standard error, is a terminal (a console).
[[nodiscard]] bool InputIsTerminal() noexcept;
[[nodiscard]] bool ErrorIsTerminal() noexcept;

// Overwrites memory in a way the compiler keeps.
void WipeMemory(void* data, std::size_t size) noexcept;

// Writes to standard output; returns 0, or the system's error code.
[[nodiscard]] int WriteOutput(std::string_view text) noexcept;

// Writes to standard error; failures there have nowhere to be told.
void WriteError(std::string_view text) noexcept;
