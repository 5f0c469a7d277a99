// What the encrypt and decrypt commands share, in both windows and on the
// command line: how they name the file they write, what they say when the
// path names no file, the report of a written file, and the page a dropped
// file brings up.
#pragma once

#include "Texts.h"

#include <string>
#include <string_view>

enum class Command { Encrypt, Decrypt };

// The command's missing-path message, in UTF-8.
[[nodiscard]] std::string_view MissingPathText(Command command) noexcept;

// The last component of a path: what follows its last separator ("/", and
// "\" too on Windows); the whole path when it has none.
[[nodiscard]] std::u16string FileNameOf(std::u16string_view path);

// The first (length - count) code units of text; empty when that is zero or less.
[[nodiscard]] std::u16string DropLastChars(std::u16string_view text, int count);

// The path with ".enc" appended.
[[nodiscard]] std::u16string EncryptTargetFor(std::u16string_view source);

// The path less its last four code units, whatever they are, with ".dec" appended.
[[nodiscard]] std::u16string DecryptTargetFor(std::u16string_view source);

[[nodiscard]] std::u16string TargetFor(Command command, std::u16string_view source);

// The command's labels of the result report, in UTF-8: before the source,
// and before the file written.
[[nodiscard]] std::string_view SourceLabel(Command command) noexcept;
[[nodiscard]] std::string_view TargetLabel(Command command) noexcept;

// The window's result text: the source's line and the target's, one empty
// line between them (CR LF line ends), no line end after the second.
[[nodiscard]] std::u16string ResultText(Command command, std::u16string_view source, std::u16string_view target);

// The window's pages, in their order.
enum class Page { Szyfrowanie = 0, Deszyfrowanie = 1 };

// The page of the command a dropped file most likely wants: decrypting for a
// name that ends in ".enc" in any case (Windows names ignore it, and one rule
// serves both systems), encrypting for any other.
[[nodiscard]] Page PageForDroppedFile(std::u16string_view path) noexcept;
