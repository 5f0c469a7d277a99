// Where the command-line tool gets its key: a prompt on the terminal or a key
// file, never the command line. The key is the UTF-16 form of its UTF-8 text,
// as the window's key field would hold it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most a key may hold, its line end not counted: enough for any key, and
// a bound for /dev/zero or endless input.
inline constexpr std::size_t kMaxKeyBytes = 1024 * 1024;

// Asks for the key at the terminal on stdin, on stderr and without echo:
// "Hasło : ", and when confirmed "Powtórz hasło : " too. Reads one line for
// each, and nothing past its end. Throws Exception when nothing can be read,
// when the line is longer than kMaxKeyBytes or not UTF-8, and when the two
// lines differ.
[[nodiscard]] std::u16string AskForKey(bool confirmed);

// The whole content of the file, or of stdin for "-", less one trailing LF or
// CR LF. Reads no more than kMaxKeyBytes + 3 bytes. Throws Exception naming
// the key file when it cannot be opened or read, its name or content is not
// UTF-8, or it is too long.
[[nodiscard]] std::u16string ReadKeyFile(const std::string& path);

// A file name typed on the command line, as the window would hold it. Throws
// Exception naming the file when the name is not UTF-8, which the window could
// not hold.
[[nodiscard]] std::u16string FileNameFromArgument(const std::string& name);

// The text fit for a terminal: bytes outside well-formed UTF-8 and control
// characters are written as \xHH.
[[nodiscard]] std::string Escaped(std::string_view text);
