// What the file layer on Linux gives the error messages: full paths, and the
// system's own texts for its error codes.
#include "SystemFiles.h"

#include "TextConversion.h"

#include <cstring>
#include <filesystem>
#include <string>

// Absolute and without "." or "..": the path as the user would look it up.
std::string FullPathText(std::u16string_view path)
{
    const std::filesystem::path typed(Utf8FromUtf16(path));
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
    return (error ? typed : absolute.lexically_normal()).string();
}

std::string SystemErrorText(int code)
{
    return std::strerror(code);
}
