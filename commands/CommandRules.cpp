/*
 * Derives the names, texts and page that the commands share, using plain string work on UTF-16
 * paths. TargetFor picks the encrypt or decrypt naming rule, and ResultText joins the command's
 * labels with the two paths. PageForDroppedFile looks only at the last four code units of the
 * path.
 */
#include "CommandRules.h"

#include "TextConversion.h"

namespace {

#ifdef _WIN32
constexpr std::u16string_view kPathSeparators = u"\\/";
#else
constexpr std::u16string_view kPathSeparators = u"/";
#endif

}  // namespace

std::u16string FileNameOf(std::u16string_view path)
{
    // On Windows, C:\dir\a.txt gives a.txt; a path that ends in a separator gives an empty name.
    const std::size_t separator = path.find_last_of(kPathSeparators);
    return std::u16string(separator == std::u16string_view::npos ? path : path.substr(separator + 1));
}

std::string_view MissingPathText(Command command) noexcept
{
    return command == Command::Encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt;
}

std::u16string DropLastChars(std::u16string_view text, int count)
{
    // The arithmetic is signed, so a count above the length goes negative instead of wrapping:
    // "a.b" with 4 gives -1 and an empty result.
    const auto keep = static_cast<std::ptrdiff_t>(text.size()) - count;
    return keep <= 0 ? std::u16string() : std::u16string(text.substr(0, static_cast<std::size_t>(keep)));
}

std::u16string EncryptTargetFor(std::u16string_view source)
{
    return std::u16string(source) + u".enc";
}

std::u16string DecryptTargetFor(std::u16string_view source)
{
    // "x.enc" gives "x.dec"; a path of four code units or fewer gives just ".dec".
    return DropLastChars(source, 4) + u".dec";
}

std::u16string TargetFor(Command command, std::u16string_view source)
{
    return command == Command::Encrypt ? EncryptTargetFor(source) : DecryptTargetFor(source);
}

std::string_view SourceLabel(Command command) noexcept
{
    return command == Command::Encrypt ? kEncryptSourceLabel : kDecryptSourceLabel;
}

std::string_view TargetLabel(Command command) noexcept
{
    return command == Command::Encrypt ? kEncryptTargetLabel : kDecryptTargetLabel;
}

std::u16string ResultText(Command command, std::u16string_view source, std::u16string_view target)
{
    return Utf16FromUtf8(SourceLabel(command)) + std::u16string(source) + u"\r\n\r\n" +
           Utf16FromUtf8(TargetLabel(command)) + std::u16string(target);
}

Page PageForDroppedFile(std::u16string_view path) noexcept
{
    constexpr std::u16string_view kSuffix = u".enc";
    if (path.size() < kSuffix.size())
        return Page::Szyfrowanie;
    const std::u16string_view end = path.substr(path.size() - kSuffix.size());
    // ASCII letters only: the suffix has no other.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    // For "DATA.ENC" the last four units ".ENC" lower to ".enc", so the page is decrypting;
    // "DATA.TXT" fails at the second unit.
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        if (lower(end[i]) != kSuffix[i])
            return Page::Szyfrowanie;
    }
    return Page::Deszyfrowanie;
}
