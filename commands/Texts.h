// The texts the windows and the commands show, in one place: the messages
// and captions that are not a control's caption in the form (those stay in
// app/resources/TFORM2.ui). UTF-8 in std::string_view, UTF-16 where a
// window takes them as they are.
#pragma once

#include <string_view>

// When the path field names no file.
inline constexpr std::string_view kMissingFileToEncrypt =
    "Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...";
inline constexpr std::string_view kMissingFileToDecrypt =
    "Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...";

// An empty key, the one key the commands refuse.
inline constexpr std::string_view kEmptyKeyMessage = "Klucz nie może być pusty.";

// The labels of the result report, before the source and before the file written.
inline constexpr std::string_view kEncryptSourceLabel = "Zaszyfrowano plik : ";
inline constexpr std::string_view kEncryptTargetLabel = "Nowy zaszyfrowany plik to : ";
inline constexpr std::string_view kDecryptSourceLabel = "Zaszyfrowany plik to : ";
inline constexpr std::string_view kDecryptTargetLabel = "Nowy odszyfrowany plik to : ";

// What the progress dialog says is being done, before the file's name.
inline constexpr std::string_view kEncryptProgressLabel = "Szyfrowanie: ";
inline constexpr std::string_view kDecryptProgressLabel = "Deszyfrowanie: ";

// The caption of the window's result dialog.
inline constexpr std::u16string_view kResultCaption = u"Informacja";

// The progress dialog's one button.
inline constexpr std::u16string_view kCancelButtonText = u"Anuluj";

// What the tool says, in brackets after the message, of a target that is
// the file being read, of a file to decrypt that is no encrypted file, and of
// a content too large for the format ("Range check error").
inline constexpr std::string_view kTargetIsSourceContext = "the target is the file being read";
inline constexpr std::string_view kNotUtf8TextContext =
    "the source is not an encrypted file of this program: it is not UTF-8 text";
inline constexpr std::string_view kTooLargeContext =
    "the content is larger than the format's limit of 2,147,483,647 bytes";

// Shown for an exception that is not the program's own, as the platform would.
inline constexpr std::string_view kUnknownExceptionMessage = "Unknown exception";
