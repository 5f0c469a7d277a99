// The program's texts (UTF-16 code units in std::u16string, UTF-8 in
// std::string) as the wide strings of a system whose wchar_t is a UTF-16 code
// unit (Windows), and back: the same code units, nothing converted.
#pragma once

#include "TextConversion.h"

#include <climits>
#include <cwchar>
#include <string>
#include <string_view>

#if WCHAR_MAX <= 0xFFFF
[[nodiscard]] inline std::wstring Wide(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

[[nodiscard]] inline std::wstring Wide(std::string_view utf8)
{
    return Wide(Utf16FromUtf8(utf8));
}

[[nodiscard]] inline std::u16string U16(std::wstring_view text)
{
    return {text.begin(), text.end()};
}
#endif
