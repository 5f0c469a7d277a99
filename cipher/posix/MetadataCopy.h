// A result that replaces a file gets what that file had: owner and group
// where we may set them (as cp -p does), mode, extended attributes and ACLs;
// a new one, no more than its source allowed.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace files {

// Gives the new file fd what the file behind file (a descriptor open for
// reading, or an O_PATH one where /proc is mounted), whose status is existing, has, and no attribute or ACL entry
// that it lacks; again after a change, too. Throws the create error of target
// for what cannot be kept.
void CopyMetadata(std::u16string_view target, int file, const struct stat& existing, int fd);

// The permissions a new file made from the source fd, whose status is status,
// starts with: the source's, or the owner's alone where an ACL gives the
// source's permissions, so that the result is open to nobody who could not
// read the source (it gets no ACL).
[[nodiscard]] mode_t NewFileMode(int source, const struct stat& status);

}  // namespace files
