// The short hidden name a result is written under beside its target, and the
// folder that holds a path: the same on every system but for its separators.
// A file of such a name that no live run holds is one that a run which died
// (a crash, a power cut, kill -9) left behind; the next run in its folder
// removes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kTemporaryNamePrefix = ".zamkownik-";
inline constexpr std::size_t kTemporaryNameSuffixLength = 6;

// ".zamkownik-" and six random letters or digits.
[[nodiscard]] std::string TemporaryFileName();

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

// All of path before its last separator (any of separators): "." for a bare
// name, and the root itself for a name in the root.
template <class Char>
[[nodiscard]] std::basic_string<Char> FolderOf(const std::basic_string<Char>& path, const Char* separators)
{
    const std::size_t last = path.find_last_of(separators);
    if (last == std::basic_string<Char>::npos)
        return {Char('.')};
    return path.substr(0, last == 0 ? 1 : last);
}

// A short hidden name in folder, not used yet when it was made: its length
// does not depend on the target's, so any valid target name has room for it.
template <class Char>
[[nodiscard]] std::basic_string<Char> TemporaryName(const std::basic_string<Char>& folder, Char separator)
{
    const std::string name = TemporaryFileName();
    return folder + separator + std::basic_string<Char>(name.begin(), name.end());
}
