#include "PresetKey.h"

#include "Errors.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifndef _WIN32
// UTF-8 as UTF-16, each byte that starts no well-formed sequence read as
// U+FFFD, as Qt reads the environment: a stray byte spoils no other character.
std::u16string Utf16FromUtf8Replacing(std::string_view text)
{
    std::u16string result;
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        try {
            result += Utf16FromUtf8(text.substr(0, length));
            text.remove_prefix(std::min(length, text.size()));
        } catch (const EEncodingError&) {
            result += u'\uFFFD';
            text.remove_prefix(1);
        }
    }
    return result;
}
#endif

// The variable's value as the system holds it; none when it is unset.
std::optional<std::u16string> PresetKeyFromEnvironment()
{
#ifdef _WIN32
    // In UTF-16, as Windows keeps the environment; the C library's getenv
    // would pass it through the ANSI code page.
    const std::wstring name(kPresetKeyVariable.begin(), kPresetKeyVariable.end());
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::u16string>(u"");
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return std::u16string(value.begin(), value.end());
#else
    const char* value = std::getenv(std::string(kPresetKeyVariable).c_str());
    if (!value)
        return std::nullopt;
    return Utf16FromUtf8Replacing(value);
#endif
}

} // namespace

std::u16string PresetKey(std::u16string_view formKey)
{
    return PresetKeyFromEnvironment().value_or(std::u16string(formKey));
}
