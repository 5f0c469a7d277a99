// Conversions between the program's texts (UTF-16 code units) and UTF-8
// (RFC 3629), for paths handed to the file system, keys read from files, and
// messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A lone surrogate, which UTF-8 cannot carry, is written as its own three-byte
// form, so that nothing is dropped from a path.
[[nodiscard]] std::string Utf8FromUtf16(std::u16string_view text);

// True when text holds no lone surrogate, so that its UTF-8 form is valid.
[[nodiscard]] bool IsWellFormedUtf16(std::u16string_view text) noexcept;

// Strict: throws EEncodingError for input that is not well-formed UTF-8.
[[nodiscard]] std::u16string Utf16FromUtf8(std::string_view text);

// The exact inverse of Utf8FromUtf16, for texts that came from UTF-16 (the
// Windows tool's arguments) and must reach the system as they came: as
// strict as Utf16FromUtf8, but a lone surrogate's own three-byte form gives
// that surrogate back.
[[nodiscard]] std::u16string Utf16FromUtf8KeepingLoneSurrogates(std::string_view text);

// The program's one UTF-8 decoder (RFC 3629, the Unicode Standard's table
// 3-7), for every reader of UTF-8: a character read from the start of text,
// and its length in bytes; length 0 where text does not start with a
// well-formed sequence (a stray continuation byte, an over-long form, a
// surrogate, a code point past U+10FFFF, a sequence cut short, no text).
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;
};
[[nodiscard]] Utf8Character DecodeUtf8Character(std::string_view text) noexcept;

// The length of the sequence that lead starts, 1 to 4, told by that byte
// alone; 0 for a byte that starts none (a continuation byte, C0, C1, F5 to FF).
[[nodiscard]] std::size_t Utf8SequenceLength(unsigned char lead) noexcept;
