// The short hidden name a result is written under beside its target, and the
// folder that holds a path: the same on every system but for its separators.
#pragma once

#include <string>

// ".zamkownik-" and six random letters or digits.
[[nodiscard]] std::string TemporaryFileName();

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
