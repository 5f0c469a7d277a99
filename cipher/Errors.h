// The errors of the file cipher. Each carries, in what(), the exact message the
// user sees (UTF-8); the window and the command-line tool show it unchanged.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The base kind. The empty-key error is raised as this kind itself.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file to read cannot be opened: "Cannot open file "<full path>". <system text>".
class EFOpenError : public Exception {
    using Exception::Exception;
};

// A file to write cannot be created: "Cannot create file "<full path>". <system text>".
class EFCreateError : public Exception {
    using Exception::Exception;
};

// A size that does not fit a byte buffer.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// "Stream read error", followed by ": <system text>" when the system gave a reason.
class EReadError : public Exception {
    using Exception::Exception;
};

// "Stream write error", followed by ": <system text>" when the system gave a reason.
class EWriteError : public Exception {
    using Exception::Exception;
};

// The content of an encrypted file is not well-formed UTF-8.
class EEncodingError : public Exception {
public:
    EEncodingError() : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}
};

// The system's text for one of its error codes, without the blanks, line
// breaks and full stops at its end, as every message shows it.
[[nodiscard]] std::string TrimmedSystemText(int error);

// A run stopped on purpose (the user cancelled it): nothing to show.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// The errors raised for a failed system call, given the call's error code.

// "Cannot open file "<full path>". <system text>"; the full path is absolute
// and normalised.
[[nodiscard]] EFOpenError OpenError(std::u16string_view path, int error);
// "Cannot create file "<full path>". <system text>"
[[nodiscard]] EFCreateError CreateError(std::u16string_view path, int error);
// "Stream read error", and ": <system text>" unless error is 0.
[[nodiscard]] EReadError ReadError(int error);
// "Stream write error", and ": <system text>" unless error is 0.
[[nodiscard]] EWriteError WriteError(int error);
