// What two looks at a file's status tell: the same file, the same content.
#pragma once

#include "FileIdentity.h"

#include <sys/stat.h>

namespace files {

inline bool SameFile(const struct stat& a, const struct stat& b) noexcept
{
    return IdentityOf(a) == IdentityOf(b);
}

// The change time as well as the modification time: a program can set the
// latter back after changing the content, but nobody can set the former.
inline bool SameContentState(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Any change of owner, mode, attribute or ACL changes the change time too.
inline bool SameMetadataState(const struct stat& a, const struct stat& b) noexcept
{
    return SameFile(a, b) && a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace files
