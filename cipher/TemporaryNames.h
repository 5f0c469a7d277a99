// The names under which a run writes a result before it takes the target's
// name: a hidden ".zamkownik-" and six small letters or digits. A file of
// such a name that no live run holds is one that a run which died left
// behind, and the next run in its folder removes it.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::string_view kTemporaryNamePrefix = ".zamkownik-";
inline constexpr std::size_t kTemporaryNameSuffixLength = 6;

// True for a name of exactly that form, in any character type the system
// names files with; a name that only looks like one is somebody else's.
template <class Char>
[[nodiscard]] constexpr bool IsTemporaryName(std::basic_string_view<Char> name) noexcept
{
    if (name.size() != kTemporaryNamePrefix.size() + kTemporaryNameSuffixLength)
        return false;
    for (std::size_t i = 0; i < kTemporaryNamePrefix.size(); ++i) {
        if (name[i] != static_cast<Char>(kTemporaryNamePrefix[i]))
            return false;
    }
    for (const Char sign : name.substr(kTemporaryNamePrefix.size())) {
        if (!((sign >= Char('a') && sign <= Char('z')) || (sign >= Char('0') && sign <= Char('9'))))
            return false;
    }
    return true;
}
