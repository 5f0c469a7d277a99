#include "MetadataCopy.h"

#include "Errors.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace files {

namespace {

// True when names, a list of names each ended by a zero, holds name.
bool Lists(std::string_view names, std::string_view name)
{
    for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
        if (names.substr(start, names.find('\0', start) - start) == name)
            return true;
    }
    return false;
}

// Takes from the new file fd each attribute to copy that names lacks: an ACL
// it inherited from the folder's default ACL, or what an earlier copy gave
// it, so that the result has no entry the target does not have.
void RemoveAttributesNotIn(std::u16string_view target, std::string_view names, int fd)
{
    std::vector<char> own(XATTR_LIST_MAX);
    const ssize_t listed = flistxattr(fd, own.data(), own.size());
    if (listed < 0)
        throw NotKeptError(target, errno, "the extended attributes");
    for (const char* name = own.data(); name < own.data() + listed; name += std::strlen(name) + 1) {
        if (attr_copy_action(name, nullptr) == ATTR_ACTION_SKIP || Lists(names, name))
            continue;
        if (fremovexattr(fd, name) != 0 && errno != ENODATA)
            throw NotKeptError(target, errno, "the extended attribute " + std::string(name));
    }
}

// The extended attributes of the file behind a descriptor, read through the
// descriptor itself where it is open for reading, else (O_PATH) through
// /proc's name of it, which needs no permission to read the file, so that a
// target we may write but not read keeps them too. Neither can lead to
// another file, as the target's path may by now.
class AttributesOf {
public:
    explicit AttributesOf(int file)
        : file_(file),
          path_(fcntl(file, F_GETFL) & O_PATH ? "/proc/self/fd/" + std::to_string(file) : "")
    {
    }
    ssize_t list(char* names, std::size_t size) const
    {
        return path_.empty() ? flistxattr(file_, names, size) : listxattr(path_.c_str(), names, size);
    }
    ssize_t get(const char* name, void* value, std::size_t size) const
    {
        return path_.empty() ? fgetxattr(file_, name, value, size) : getxattr(path_.c_str(), name, value, size);
    }

private:
    int file_;
    std::string path_;
};

// Gives the new file fd each extended attribute of the file behind file
// (ACLs among them), as far as the system's list of attributes to copy says,
// and no other. One that cannot be read or given refuses the target: without
// it the result could lose a label or, without its ACL, open up to more users
// (the ACL's mask would become the group's permission).
void CopyAttributes(std::u16string_view target, int file, int fd, bool groupKept)
{
    const AttributesOf old(file);
    std::vector<char> names(XATTR_LIST_MAX);
    const ssize_t listed = old.list(names.data(), names.size());
    if (listed < 0 && errno == ENOTSUP)
        return;  // a file system without attributes
    if (listed < 0)
        throw NotKeptError(target, errno, "the extended attributes");
    RemoveAttributesNotIn(target, std::string_view(names.data(), static_cast<std::size_t>(listed)), fd);
    std::vector<char> value(XATTR_SIZE_MAX);
    for (const char* name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
        if (attr_copy_action(name, nullptr) == ATTR_ACTION_SKIP)
            continue;
        const std::string what = "the extended attribute " + std::string(name);
        // The ACL's entry for the owning group would now be another group's.
        if (!groupKept && std::strcmp(name, "system.posix_acl_access") == 0)
            throw NotKeptError(target, EPERM, "the group");
        const ssize_t length = old.get(name, value.data(), value.size());
        if (length < 0 && errno == ENODATA)
            continue;  // removed since it was listed
        if (length < 0)
            throw NotKeptError(target, errno, what);
        if (fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
            throw NotKeptError(target, errno, what);
    }
}

// The mode of a file whose group could not be kept: the new group, which may
// hold other users, gets no more than "other" had.
mode_t WithoutWiderGroup(mode_t mode)
{
    const mode_t others = mode & 07;
    return (mode & ~static_cast<mode_t>(070)) | ((mode >> 3) & others) << 3;
}

}  // namespace

void CopyMetadata(std::u16string_view target, int file, const struct stat& existing, int fd)
{
    mode_t mode = existing.st_mode & 07777;
    bool groupKept = true;
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (errno != EPERM)
            throw NotKeptError(target, errno, "the owner");
        // Not the owner: a member of the old group can still keep the group.
        if (fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
            if (errno != EPERM)
                throw NotKeptError(target, errno, "the group");
            mode = WithoutWiderGroup(mode);
            groupKept = false;
        }
    }
    if (fchmod(fd, mode) != 0)
        throw NotKeptError(target, errno, "the permissions");
    CopyAttributes(target, file, fd, groupKept);
}

mode_t NewFileMode(int source, const struct stat& status)
{
    // With an ACL, the group's bits are the ACL's mask: what its widest
    // entry allows, not what the owning group may do.
    const bool hasAcl = fgetxattr(source, "system.posix_acl_access", nullptr, 0) >= 0;
    return status.st_mode & (hasAcl ? 0700 : 0777);
}

}  // namespace files
