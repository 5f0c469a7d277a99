// The rules of what the windows show around an error: the application title
// that captions their boxes, the full stop the error box adds, and the text
// shown for an exception that ended a handler.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Lower-cases a text as the window's toolkit does (Qt's QString::toLower,
// Windows' CharLowerBuffW): the standard library has no Unicode case mapping.
using LowerCase = std::u16string (*)(std::u16string_view text);

// The title built from the executable's path: the name after the last path
// separator ("/", and "\" too on Windows), cut before its first ".", every
// character after the first lower-cased ("/opt/ZAMKOWNIK.bin" gives
// "Zamkownik").
[[nodiscard]] std::u16string ApplicationTitleFromPath(std::u16string_view executablePath, LowerCase lower);

// The text the error box shows for a message: a "." is appended when the last
// code unit is above that of "." (so "?" gives "?." and a text ending in "."
// or "!" stays as it is).
[[nodiscard]] std::u16string ErrorDisplayText(std::u16string_view message);

// Runs a handler's work and returns what it threw, or nothing: where a
// window's handler meets its toolkit's code (a window procedure, Qt's event
// delivery), no exception may go on.
template <class Work>
[[nodiscard]] std::exception_ptr ExceptionFrom(Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The message shown for an exception, in UTF-8: kEmptyKeyMessage for
// EEmptyKey, the cipher's "out of memory" message for std::bad_alloc, and
// what() of any other. Allocates nothing, so that it serves when memory has
// run out; the text lives as long as error.
[[nodiscard]] std::string_view ErrorMessageOf(const std::exception& error) noexcept;

// The same for an exception that ended a handler: none for EAbort (a run the
// user stopped), and a fixed English text, as the platform's own, for what is
// not a std::exception.
[[nodiscard]] std::optional<std::string> ErrorMessageOf(const std::exception_ptr& error);

// The message with what the cipher says beside it (which file changed while
// it was read, which was being written, what of a replaced file could not be
// kept, a target that is the file being read, a file to decrypt that is not
// UTF-8 text, a content beyond the format's limit), in brackets after it, as
// the tool reports a failure.
[[nodiscard]] std::string ErrorDescriptionOf(const std::exception& error);
