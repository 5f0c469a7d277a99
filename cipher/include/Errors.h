// The errors of the file cipher. Each carries, in what(), the exact message the
// user sees (UTF-8); the window and the command-line tool show it unchanged,
// except EEmptyKey, whose message is the commands' own.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The base kind.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string context = {})
        : std::runtime_error(message),
          context_(std::move(context))
    {
    }

    // What what() leaves unsaid, for the tool and the window to show beside
    // it: which file a read or write error concerns, what happened to it, what
    // could not be kept. Empty when the message says it all.
    [[nodiscard]] const std::string& context() const noexcept { return context_; }

private:
    std::string context_;
};

// A file to read cannot be opened: "Cannot open file "<full path>". <system text>".
class EFOpenError : public Exception {
    using Exception::Exception;
};

// A file to write cannot be created: "Cannot create file "<full path>". <system text>".
class EFCreateError : public Exception {
    using Exception::Exception;
};

// A target that is the file being read, by its own name or another (a hard or
// symbolic link): what() as CreateError gives it.
class ETargetIsSource : public EFCreateError {
    using EFCreateError::EFCreateError;
};

// A file at the target's name, which the run was asked never to replace
// (ExistingTarget::Keep): there at the start, or made by another program
// during the run. It is kept, and nothing of the result is left. what() as
// CreateError gives it for a name that is taken.
class ETargetExists : public EFCreateError {
    using EFCreateError::EFCreateError;
};

// An empty key, which the routines refuse before they open anything.
class EEmptyKey : public Exception {
public:
    EEmptyKey() : Exception("Empty key") {}
};

// A size that does not fit a byte buffer.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

// Also what the tool and the windows say for std::bad_alloc.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory";

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(kOutOfMemoryMessage) {}
};

// "Stream read error", followed by ": <system text>" when the system gave a reason.
class EReadError : public Exception {
    using Exception::Exception;
};

// "Stream write error", followed by ": <system text>" when the system gave a reason.
class EWriteError : public Exception {
public:
    explicit EWriteError(const std::string& message, std::string context = {}, int systemError = 0)
        : Exception(message, std::move(context)),
          systemError_(systemError)
    {
    }

    // The system's error code, 0 when it gave none: what tells a reader that
    // went away from a full disk.
    [[nodiscard]] int systemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

// The content of an encrypted file is not well-formed UTF-8.
class EEncodingError : public Exception {
public:
    EEncodingError() : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}
};

// Content to decrypt that is not well-formed UTF-8 (an encrypted file is
// ASCII): what() as EEncodingError's.
class ENotUtf8Text : public EEncodingError {};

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
// CreateError's, for a target that is the source.
[[nodiscard]] inline ETargetIsSource TargetIsSourceError(std::u16string_view path, int error)
{
    return ETargetIsSource(CreateError(path, error).what());
}
// CreateError's, for a target that is kept (error: the system's code for a
// name that is taken).
[[nodiscard]] inline ETargetExists TargetExistsError(std::u16string_view path, int error)
{
    return ETargetExists(CreateError(path, error).what());
}
// "Stream read error", and ": <system text>" unless error is 0.
[[nodiscard]] EReadError ReadError(int error);
// "Stream write error", and ": <system text>" unless error is 0.
[[nodiscard]] EWriteError WriteError(int error);

// The same errors with their context (see Exception::context()).

// "Stream read error", of a source that changed while it was read ("-" for
// standard input).
[[nodiscard]] EReadError SourceChangedError(std::u16string_view path);
// "Stream write error"..., of the target at path ("-" for standard output).
[[nodiscard]] EWriteError WriteError(int error, std::u16string_view target);
// "Cannot create file "<full path>". <system text>", of a target that would
// lose what, of the file it replaces, could not be copied to it.
[[nodiscard]] EFCreateError NotKeptError(std::u16string_view path, int error, const std::string& what);
// "Cannot create file "<full path>". <system text>", of a target that became
// something other than a regular file (a pipe, a link, a folder) during the
// run: it is kept, not replaced.
[[nodiscard]] EFCreateError KindChangedError(std::u16string_view path, int error);
// "Stream read error", of a regular source that grew past its size at the
// start while it was read, as standard output written into it would make it.
[[nodiscard]] EReadError SourceGrewError(std::u16string_view path);
// A standard stream that is closed or unusable: "Cannot open standard input.
// <system text>" and "Cannot create standard output. <system text>".
[[nodiscard]] EFOpenError StandardInputError(int error);
[[nodiscard]] EFCreateError StandardOutputError(int error);
