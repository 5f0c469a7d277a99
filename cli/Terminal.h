// What the command-line tool needs of the terminal or console it runs in;
// implemented for each system in posix/ and windows/. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Asks at the terminal on standard input: for each prompt, writes it to
// standard error and reads one line into the line of the same place, its line
// end included, stopping after maxBytes + 1 bytes so that a longer line shows.
// Echo stays off from the first prompt to the last line, and comes back on
// however the reading ends, Ctrl-C included. Stops at the first line that
// comes empty (the input ended).
void AskWithoutEcho(std::span<const std::string_view> prompts, std::span<std::string> lines, std::size_t maxBytes);

// Whether standard input, or standard error, is a terminal (a console).
[[nodiscard]] bool InputIsTerminal() noexcept;
[[nodiscard]] bool ErrorIsTerminal() noexcept;

// Writes to standard output; returns 0, or the system's error code.
[[nodiscard]] int WriteOutput(std::string_view text) noexcept;

// Writes to standard error; failures there have nowhere to be told.
void WriteError(std::string_view text) noexcept;
