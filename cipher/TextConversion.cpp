/*
 * Converts text between UTF-16 and UTF-8. Utf8FromUtf16 joins valid surrogate pairs and writes any
 * lone surrogate in its three-byte form. DecodeUtf8Character checks one sequence strictly, and
 * Utf16From rebuilds UTF-16 from checked sequences. It can first turn those three-byte surrogate
 * forms back into lone units, so lone surrogates survive a round trip.
 */
#include "TextConversion.h"

#include "Errors.h"

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    // Each unit gives at least one byte, so the text's length is a lower bound on the result.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            // A lone surrogate, or a high one at the very end, is encoded as a code point: D800
            // becomes ED A0 80.
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool IsWellFormedUtf16(std::u16string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            return false;
    }
    return true;
}

std::size_t Utf8SequenceLength(unsigned char lead) noexcept
{
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start over-long forms, and F5 and above would pass U+10FFFF, so they
    // count as ill-formed.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

Utf8Character DecodeUtf8Character(std::string_view text) noexcept
{
    constexpr Utf8Character kIllFormed{0, 0};
    if (text.empty())
        return kIllFormed;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = Utf8SequenceLength(lead);
    if (length == 0 || text.size() < length)
        return kIllFormed;
    if (length == 1)
        return {lead, 1};
    // The second byte's range excludes over-long forms, surrogates and code
    // points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (byte(1) < low || byte(1) > high)
        return kIllFormed;
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return kIllFormed;
        c = c << 6 | (byte(i) & 0x3F);
    }
    return {c, length};
}

namespace {

// A surrogate's three-byte form (ED A0 80 to ED BF BF), which Utf8FromUtf16
// writes for a lone one; 0 where text does not start with one.
char16_t LoneSurrogateAt(std::string_view text) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() < 3 || byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80)
        return 0;
    // Example: ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
    return static_cast<char16_t>(0xD000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
}

std::u16string Utf16From(std::string_view text, bool keepLoneSurrogates)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Tested before DecodeUtf8Character, which rejects an ED lead with a second byte past 9F.
        if (const char16_t surrogate = keepLoneSurrogates ? LoneSurrogateAt(text.substr(i)) : 0) {
            out += surrogate;
            i += 3;
            continue;
        }
        const Utf8Character character = DecodeUtf8Character(text.substr(i));
        // A sequence cut off at the end of text is ill-formed too.
        if (character.length == 0)
            throw EEncodingError();
        const char32_t c = character.codePoint;
        if (c >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += character.length;
    }
    return out;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text)
{
    return Utf16From(text, false);
}

std::u16string Utf16FromUtf8KeepingLoneSurrogates(std::string_view text)
{
    return Utf16From(text, true);
}
