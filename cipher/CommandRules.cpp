/*
 * Builds the output paths of both commands: a.txt becomes a.txt.enc, and a.txt.enc becomes
 * a.txt.dec; a source under four code units gives just ".dec".
 */
#include "CommandRules.h"

std::u16string DropLastChars(std::u16string_view text, int count)
{
    const auto keep = static_cast<std::ptrdiff_t>(text.size()) - count;
    return keep <= 0 ? std::u16string() : std::u16string(text.substr(0, static_cast<std::size_t>(keep)));
}

std::u16string EncryptTargetFor(std::u16string_view source)
{
    return std::u16string(source) + u".enc";
}

std::u16string DecryptTargetFor(std::u16string_view source)
{
    return DropLastChars(source, 4) + u".dec";
}
