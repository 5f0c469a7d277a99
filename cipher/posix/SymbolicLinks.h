// Where symbolic links lead: followed one at a time, by one loop, for a
// target that names one of our descriptors or does not exist yet, and
// resolved at once for an existing target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace files {

// Where following symbolic links from a name ended.
struct LinkEnd {
    std::string path;  // the last name reached
    int error = 0;     // 0, or the errno that ended the walk there (ENOENT: nothing has that name)
};

// Follows the symbolic links from path, one at a time, relative ones from the
// folder of the link: to the first name that is not a link, or for which
// stopsHere(name) is true. At most 40 links, the kernel's own limit (ELOOP).
[[nodiscard]] LinkEnd FollowLinks(std::string path, const std::function<bool(const std::string&)>& stopsHere = {});

// Follows the symbolic links that name a target that does not exist yet, to
// the name the new file gets: a dangling link is written through, never
// replaced. Throws the create error for a loop or a name too long.
[[nodiscard]] std::string ResolveNewTarget(std::u16string_view target, const std::string& path);

// The real name of an existing target, through any links.
[[nodiscard]] std::string ResolveExistingTarget(std::u16string_view target, const std::string& path);

}  // namespace files
