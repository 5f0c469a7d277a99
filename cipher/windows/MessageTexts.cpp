// What the file layer on Windows gives the error messages: full paths, and
// the system's own texts for its error codes.
#include "SystemFiles.h"

#include "Paths.h"
#include "TextConversion.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <string>

using namespace files;

std::string FullPathText(std::u16string_view path)
{
    const std::wstring full = FullPath(Wide(path));
    return Utf8FromUtf16(std::u16string(full.begin(), full.end()));
}

std::string SystemErrorText(int code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    const unique_hlocal owned(text);
    if (length == 0)
        return "System Error.  Code: " + std::to_string(code) + ".";
    return Utf8FromUtf16(std::u16string(text, text + length));
}
