#include "KeyInput.h"

#include "Errors.h"
#include "SystemFiles.h"
#include "Terminal.h"
#include "TextConversion.h"
#include "ToolTexts.h"
#include "WipeMemory.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <span>

namespace {

// Drops one trailing LF or CR LF, which is not part of the key, and only then
// measures what is left: a key of the greatest length may end a line.
void DropLineEndWithinLimit(std::string& text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    if (text.size() > kMaxKeyBytes) {
        Wipe(text);
        throw Exception(std::string(tool_texts::kKeyTooLong));
    }
}

// How messages name where the key came from.
std::string KeySourceName(const std::string& path)
{
    return path == "-" ? std::string(tool_texts::kKeyFromStandardInput) : tool_texts::KeyFileName(Escaped(path));
}

// Converts and wipes the UTF-8 form, whatever happens. The decoder's own
// message for text that is not UTF-8 speaks of encrypted files, hence ours.
std::u16string TakeKey(std::string& utf8, std::string_view notUtf8)
{
    try {
        std::u16string key = Utf16FromUtf8(utf8);
        Wipe(utf8);
        return key;
    } catch (const EEncodingError&) {
        Wipe(utf8);
        throw Exception(std::string(notUtf8));
    } catch (...) {
        Wipe(utf8);
        throw;
    }
}

}  // namespace

std::u16string AskForKey(KeyTerminal where, bool confirmed)
{
    const std::string_view prompts[] = {tool_texts::kKeyPrompt, tool_texts::kRepeatKeyPrompt};
    std::string lines[std::size(prompts)];
    const WipedOnExit wipeFirst(lines[0]), wipeSecond(lines[1]);
    const std::size_t asked = confirmed ? 2 : 1;
    // Room for a key of the greatest length, its CR LF, and one byte more to show a longer one.
    AskWithoutEcho(where, std::span(prompts, asked), std::span(lines, asked), kMaxKeyBytes + 2);
    for (std::size_t i = 0; i < asked; ++i) {
        if (lines[i].empty())
            throw Exception(std::string(tool_texts::kNoKeyTyped));
        DropLineEndWithinLimit(lines[i]);
    }
    if (confirmed && lines[0] != lines[1])
        throw Exception(std::string(tool_texts::kKeysDiffer));
    return TakeKey(lines[0], tool_texts::kTypedKeyNotUtf8);
}

std::u16string ReadKeyFile(const std::string& path)
{
    const std::string source = KeySourceName(path);
    const std::u16string name = path == "-" ? std::u16string() : FileNameFromArgument(path);
    // One buffer, never reallocated, so that wiping it leaves no copy behind:
    // room for a key of the greatest length, its CR LF, and one byte more to
    // show a longer one.
    std::string content(kMaxKeyBytes + 3, '\0');
    try {
        std::optional<SourceFile> file;
        if (path == "-")
            file.emplace(StandardStream{});
        else
            file.emplace(name);
        content.resize(file->read({reinterpret_cast<std::uint8_t*>(content.data()), content.size()}));
    } catch (const Exception& error) {
        // The file layer's message, kept whole, says what failed; ours, that it was the key's.
        Wipe(content);
        throw Exception(source + ": " + error.what());
    } catch (...) {
        Wipe(content);
        throw;
    }
    DropLineEndWithinLimit(content);
    return TakeKey(content, tool_texts::KeySourceNotUtf8(source));
}

std::u16string FileNameFromArgument(const std::string& name)
{
    try {
#ifdef _WIN32
        // The argument came from UTF-16, which a name may hold a lone surrogate in.
        return Utf16FromUtf8KeepingLoneSurrogates(name);
#else
        return Utf16FromUtf8(name);
#endif
    } catch (const EEncodingError&) {
        throw Exception(tool_texts::FileNameNotUtf8(Escaped(name)));
    }
}

std::string Escaped(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = DecodeUtf8Character(text.substr(i)).length;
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
