/*
 * Finds where a path leads through symbolic links. FollowLinks walks them one at a time and
 * returns the last name reached with an errno. ResolveNewTarget uses it for a name that may not
 * exist yet, while ResolveExistingTarget resolves the whole path at once with realpath.
 */
#include "SymbolicLinks.h"

#include "Errors.h"
#include "TemporaryNames.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace files {

LinkEnd FollowLinks(std::string path, const std::function<bool(const std::string&)>& stopsHere)
{
    for (int links = 0;; ++links) {
        if (stopsHere && stopsHere(path))
            return {std::move(path), 0};
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0)
            return {std::move(path), errno};
        if (!S_ISLNK(entry.st_mode))
            return {std::move(path), 0};
        // Checked after the non-link test, so a chain ending in a plain name still succeeds; only
        // a 41st link fails.
        if (links == 40)  // the kernel's own limit
            return {std::move(path), ELOOP};
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        // An empty link target counts as ENOENT.
        if (length <= 0)
            return {std::move(path), length < 0 ? errno : ENOENT};
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path, "/") + "/" + link;
        if (path.size() >= PATH_MAX)
            return {std::move(path), ENAMETOOLONG};
    }
}

std::string ResolveNewTarget(std::u16string_view target, const std::string& path)
{
    LinkEnd end = FollowLinks(path);
    // ENOENT means the new file will be created at end.path.
    if (end.error != 0 && end.error != ENOENT)
        throw CreateError(target, end.error);
    return std::move(end.path);
}

std::string ResolveExistingTarget(std::u16string_view target, const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        throw CreateError(target, errno);
    std::string real = resolved;
    // realpath allocated the buffer with malloc.
    std::free(resolved);
    return real;
}

}  // namespace files
