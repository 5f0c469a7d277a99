// Conversions between the program's texts (UTF-16 code units) and UTF-8
// (RFC 3629), for paths handed to the file system, keys read from files, and
// messages.
#pragma once

#include <string>
#include <string_view>

// A lone surrogate, which UTF-8 cannot carry, is written as its own three-byte
// form, so that nothing is dropped from a path.
[[nodiscard]] std::string Utf8FromUtf16(std::u16string_view text);

// True when text holds no lone surrogate, so that its UTF-8 form is valid.
[[nodiscard]] bool IsWellFormedUtf16(std::u16string_view text) noexcept;

// Strict: throws EEncodingError for input that is not well-formed UTF-8.
[[nodiscard]] std::u16string Utf16FromUtf8(std::string_view text);
