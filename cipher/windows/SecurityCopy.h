// A result that replaces a file gets that file's access rules, as it would
// have had the file been written in place.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

namespace files {

// Whether a result gets the access rules of the file it replaces, given the
// flags of its volume (GetVolumeInformationByHandleW): not where the volume
// keeps none (FAT32, exFAT, many network shares), but wherever it may keep
// some, unknown flags included, so that access is never widened.
constexpr bool CopiesAccessRules(std::optional<DWORD> volumeFlags) noexcept
{
    return !volumeFlags || (*volumeFlags & FILE_PERSISTENT_ACLS) != 0;
}

// Gives result the access rules (DACL, and whether it inherits) of existing.
// Nothing on a volume that keeps no access rules. Under Wine, where the rules
// stand for the Unix mode, what they show of it: see SecurityCopy.cpp. Throws the create error of
// target when they cannot be read or given anywhere else.
void CopyAccessRules(std::u16string_view target, HANDLE existing, HANDLE result);

}  // namespace files
