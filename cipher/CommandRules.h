// What the encrypt and decrypt commands share, in the window and on the
// command line: which paths they accept, how they name the file they write,
// and what they say when the path names no file.
#pragma once

#include "SystemFiles.h"  // IsExistingFile, the test both commands make first

#include <string>
#include <string_view>

inline constexpr std::string_view kMissingFileToEncrypt =
    "Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...";
inline constexpr std::string_view kMissingFileToDecrypt =
    "Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...";

// The first (length - count) code units of text; empty when that is zero or less.
[[nodiscard]] std::u16string DropLastChars(std::u16string_view text, int count);

// The path with ".enc" appended.
[[nodiscard]] std::u16string EncryptTargetFor(std::u16string_view source);

// The path less its last four code units, whatever they are, with ".dec" appended.
[[nodiscard]] std::u16string DecryptTargetFor(std::u16string_view source);

// The labels of the result report, before the source and before the file written.
inline constexpr std::string_view kEncryptSourceLabel = "Zaszyfrowano plik : ";
inline constexpr std::string_view kEncryptTargetLabel = "Nowy zaszyfrowany plik to : ";
inline constexpr std::string_view kDecryptSourceLabel = "Zaszyfrowany plik to : ";
inline constexpr std::string_view kDecryptTargetLabel = "Nowy odszyfrowany plik to : ";
