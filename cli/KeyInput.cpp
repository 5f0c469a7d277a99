#include "KeyInput.h"

#include "Errors.h"
#include "SystemFiles.h"
#include "Terminal.h"
#include "TextConversion.h"

#include <cstdio>

namespace {

const std::string kKeyTooLong = "Klucz jest za długi, może mieć najwyżej 1 MiB (1048576 bajtów).";

void Wipe(std::string& text) noexcept
{
    WipeMemory(text.data(), text.size());
    text.clear();
}

void DropLineEnd(std::string& text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
}

// Converts and wipes the UTF-8 form, whatever happens. The decoder's own
// message for text that is not UTF-8 speaks of encrypted files, hence ours.
std::u16string TakeKey(std::string& utf8, const std::string& notUtf8)
{
    try {
        std::u16string key = Utf16FromUtf8(utf8);
        Wipe(utf8);
        return key;
    } catch (const EEncodingError&) {
        Wipe(utf8);
        throw Exception(notUtf8);
    } catch (...) {
        Wipe(utf8);
        throw;
    }
}

// The length of the well-formed UTF-8 sequence (RFC 3629) text starts with, or 0.
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::u16string PromptForKey()
{
    // A prompt for a person at a terminal; from a pipe, the first line is the key.
    if (InputIsTerminal())
        WriteError("Hasło : ");
    std::string line = ReadLineWithoutEcho(kMaxKeyBytes);
    if (line.empty())
        throw Exception("Nie podano hasła.");
    if (line.size() > kMaxKeyBytes) {
        Wipe(line);
        throw Exception(kKeyTooLong);
    }
    DropLineEnd(line);
    return TakeKey(line, "Wpisane hasło nie jest poprawnym tekstem UTF-8.");
}

std::u16string ReadKeyFile(const std::string& path)
{
    SourceFile file(FileNameFromArgument(path));
    // One buffer, never reallocated, so that wiping it leaves no copy behind.
    std::string content(kMaxKeyBytes + 1, '\0');
    try {
        content.resize(file.read({reinterpret_cast<std::uint8_t*>(content.data()), content.size()}));
    } catch (...) {
        Wipe(content);
        throw;
    }
    if (content.size() > kMaxKeyBytes) {
        Wipe(content);
        throw Exception(kKeyTooLong);
    }
    DropLineEnd(content);
    return TakeKey(content, "Plik klucza \"" + Escaped(path) + "\" nie zawiera poprawnego tekstu UTF-8.");
}

void Wipe(std::u16string& key) noexcept
{
    WipeMemory(key.data(), key.size() * sizeof(char16_t));
    key.clear();
}

std::u16string FileNameFromArgument(const std::string& name)
{
    try {
        return Utf16FromUtf8(name);
    } catch (const EEncodingError&) {
        throw Exception("Nazwa pliku \"" + Escaped(name) + "\" nie jest poprawnym tekstem UTF-8.");
    }
}

std::string Escaped(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text.substr(i));
        const auto lead = static_cast<unsigned char>(text[i]);
        // C0 controls, DEL, and C1 controls (U+0080 to U+009F, lead byte C2) would steer the terminal.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (length == 0 || control) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", lead);
            shown += hex;
            ++i;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}
