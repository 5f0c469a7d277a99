#include "Errors.h"

#include "TextConversion.h"

#include <cstring>
#include <filesystem>

namespace {

std::string SystemText(int error)
{
    std::string text = std::strerror(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.pop_back();
    return text;
}

// The path as the user would look it up: absolute and without "." or "..".
std::string FullPath(std::u16string_view path)
{
    const std::filesystem::path typed(Utf8FromUtf16(path));
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
    return (error ? typed : absolute.lexically_normal()).string();
}

std::string StreamMessage(const char* text, int error)
{
    std::string message = text;
    if (error != 0)
        message += ": " + SystemText(error);
    return message;
}

} // namespace

EFOpenError OpenError(std::u16string_view path, int error)
{
    return EFOpenError("Cannot open file \"" + FullPath(path) + "\". " + SystemText(error));
}

EFCreateError CreateError(std::u16string_view path, int error)
{
    return EFCreateError("Cannot create file \"" + FullPath(path) + "\". " + SystemText(error));
}

EReadError ReadError(int error)
{
    return EReadError(StreamMessage("Stream read error", error));
}

EWriteError WriteError(int error)
{
    return EWriteError(StreamMessage("Stream write error", error));
}
