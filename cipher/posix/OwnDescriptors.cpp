/*
 * Follows a path through its links, checks whether it ends in this process's own descriptor
 * folder, and if so gives the descriptor number that its last component names.
 */
#include "OwnDescriptors.h"

#include "SymbolicLinks.h"
#include "TemporaryNames.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace files {

namespace {

// True for /proc/<our pid>/fd and /proc/<our pid>/task/<tid>/fd, where
// /dev/fd, /proc/self/fd and /proc/thread-self/fd lead.
bool IsOwnDescriptorFolder(const std::string& folder)
{
    const std::string own = "/proc/" + std::to_string(getpid());
    if (folder == own + "/fd")
        return true;
    const std::string task = own + "/task/";
    if (!folder.starts_with(task) || !folder.ends_with("/fd"))
        return false;
    // What lies between "/task/" and "/fd" must be digits, e.g. /proc/42/task/43/fd gives "43".
    const std::string_view tid = std::string_view(folder).substr(task.size(), folder.size() - task.size() - 3);
    return !tid.empty() && tid.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsInOwnDescriptorFolder(const std::string& path)
{
    char* folder = realpath(FolderOf(path, "/").c_str(), nullptr);
    if (folder == nullptr)
        return false;
    const bool own = IsOwnDescriptorFolder(folder);
    std::free(folder);
    return own;
}

}  // namespace

int OwnDescriptorNamed(const std::string& path)
{
    bool own = false;
    // own keeps what the callback found for the last name it was given; only that verdict counts.
    const LinkEnd end = FollowLinks(path, [&own](const std::string& name) {
        return own = IsInOwnDescriptorFolder(name);
    });
    if (!own)
        return -1;
    const std::string name = end.path.substr(end.path.rfind('/') + 1);
    // Nine digits at most keeps stoi within int range; e.g. "12" gives 12, while "1e3" or "" gives
    // -1.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(name);
}

}  // namespace files
