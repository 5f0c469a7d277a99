#include "Errors.h"

#include "SystemFiles.h"

namespace {

std::string StreamMessage(const char* text, int error)
{
    std::string message = text;
    if (error != 0)
        message += ": " + TrimmedSystemText(error);
    return message;
}

} // namespace

std::string TrimmedSystemText(int error)
{
    std::string text = SystemErrorText(error);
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
    return EWriteError(StreamMessage("Stream write error", error));
}
