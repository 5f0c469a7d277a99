// A result that replaces a file gets what that file had: owner and group
// where we may set them (as cp -p does), mode, extended attributes and ACLs.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace files {

// Gives the new file fd what the file at path, whose status is existing, had.
// Throws the create error of target for what cannot be kept.
void CopyMetadata(std::u16string_view target, const std::string& path, const struct stat& existing, int fd);

} // namespace files
