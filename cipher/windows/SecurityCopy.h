// A result that replaces a file gets that file's access rules, as it would
// have had the file been written in place.
#pragma once

#include <windows.h>

#include <string_view>

namespace files {

// Gives result the access rules (DACL, and whether it inherits) of existing.
// Nothing on a file system without access rules. Throws the create error of
// target when they cannot be given.
void CopyAccessRules(std::u16string_view target, HANDLE existing, HANDLE result);

} // namespace files
