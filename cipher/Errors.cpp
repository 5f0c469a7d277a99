/*
 * Builds the exceptions raised when a system call fails or a file changes during a run. Each
 * function composes the message the user sees from a fixed English text, the path as FullPathText
 * renders it inside double quotes, and the system's text for the error code with its trailing
 * blanks and full stops cut off. Several also hand the exception a second text naming the file and
 * what happened to it. A path of "-" is named as the standard stream instead.
 */
#include "Errors.h"

#include "SystemFiles.h"

namespace {

std::string StreamMessage(const char* text, int error)
{
    std::string message = text;
    // An error of 0 means the system gave no reason, so the text stays bare, as in "Stream write
    // error".
    if (error != 0)
        message += ": " + TrimmedSystemText(error);
    return message;
}

}  // namespace

std::string TrimmedSystemText(int error)
{
    std::string text = SystemErrorText(error);
    // The cast keeps UTF-8 bytes from 0x80 up out of the test. Example: "Access is denied.\r\n"
    // loses LF, CR and the full stop, leaving "Access is denied".
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.pop_back();
    return text;
}

EFOpenError OpenError(std::u16string_view path, int error)
{
    return EFOpenError("Cannot open file \"" + FullPathText(path) + "\". " + TrimmedSystemText(error));
}

EFCreateError CreateError(std::u16string_view path, int error)
{
    return EFCreateError("Cannot create file \"" + FullPathText(path) + "\". " + TrimmedSystemText(error));
}

EReadError ReadError(int error)
{
    return EReadError(StreamMessage("Stream read error", error));
}

EWriteError WriteError(int error)
{
    return EWriteError(StreamMessage("Stream write error", error), {}, error);
}

namespace {

std::string Quoted(std::u16string_view path)
{
    std::string quoted = "\"";
    quoted += FullPathText(path);
    quoted += '"';
    return quoted;
}

}  // namespace

EReadError SourceChangedError(std::u16string_view path)
{
    return EReadError("Stream read error",
                      (path == u"-" ? std::string("standard input") : Quoted(path)) + " changed while it was read");
}

EWriteError WriteError(int error, std::u16string_view target)
{
    return EWriteError(StreamMessage("Stream write error", error),
                       target == u"-" ? "writing standard output" : "writing " + Quoted(target), error);
}

EFCreateError NotKeptError(std::u16string_view path, int error, const std::string& what)
{
    // The plain create message, taken through what(), stays the main text; the second text names
    // what cannot be kept.
    return EFCreateError(CreateError(path, error).what(), what + " of " + Quoted(path) + " cannot be kept");
}

EFCreateError KindChangedError(std::u16string_view path, int error)
{
    return EFCreateError(CreateError(path, error).what(),
                         Quoted(path) + " became something other than a regular file during the run, and is kept");
}

EReadError SourceGrewError(std::u16string_view path)
{
    return EReadError("Stream read error", (path == u"-" ? std::string("standard input") : Quoted(path)) +
                                               " grew while it was read: standard output may be that file, "
                                               "named through another mount");
}

EFOpenError StandardInputError(int error)
{
    return EFOpenError("Cannot open standard input. " + TrimmedSystemText(error));
}

EFCreateError StandardOutputError(int error)
{
    return EFCreateError("Cannot create standard output. " + TrimmedSystemText(error));
}
