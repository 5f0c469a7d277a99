// Where the command-line tool gets its key: a prompt on the terminal or a key
// file, never the command line. The key is the UTF-16 form of its UTF-8 text,
// as the window's key field would hold it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most a key file, or a line typed at the prompt, may hold, line end
// included: enough for any key, and a bound for /dev/zero or endless input.
inline constexpr std::size_t kMaxKeyBytes = 1024 * 1024;

// Reads one line from stdin, and nothing past the line's end: on a terminal
// after a prompt on stderr and without echo, from a pipe or file silently. Throws Exception when nothing
// can be read, when the line is longer than kMaxKeyBytes or not UTF-8.
[[nodiscard]] std::u16string PromptForKey();

// The whole content of the file, less one trailing LF or CR LF. Reads no more
// than kMaxKeyBytes + 1 bytes. Throws EFOpenError, EReadError, and Exception
// for a name or content that is not UTF-8 and for a file that is too long.
[[nodiscard]] std::u16string ReadKeyFile(const std::string& path);

// Overwrites the key's memory before it is released.
void Wipe(std::u16string& key) noexcept;

// A file name typed on the command line, as the window would hold it. Throws
// Exception naming the file when the name is not UTF-8, which the window could
// not hold.
[[nodiscard]] std::u16string FileNameFromArgument(const std::string& name);

// The text fit for a terminal: bytes outside well-formed UTF-8 and control
// characters are written as \xHH.
[[nodiscard]] std::string Escaped(std::string_view text);
