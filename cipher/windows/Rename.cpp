/*
 * Builds a FILE_RENAME_INFO with the kernel path appended and hands it to
 * SetFileInformationByHandle, with the Ex class and its flags for either POSIX way.
 */
#include "Rename.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace files {

namespace {

// FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE, which MinGW-w64's headers lack.
constexpr DWORD kIgnoreReadOnlyAttribute = 0x00000040;

}  // namespace

bool RenameByHandle(HANDLE file, const std::wstring& kernelPath, bool replace, RenameWay way)
{
    const std::size_t nameBytes = kernelPath.size() * sizeof(wchar_t);
    // FileName is the structure's last member, so the name's characters run on past it;
    // FileNameLength gives their count in bytes, and no null is needed.
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const bool posixSemantics = way != RenameWay::Plain;
    // The Ex class reads Flags, the plain class ReplaceIfExists.
    if (posixSemantics)
        rename->Flags = (replace ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0) | FILE_RENAME_FLAG_POSIX_SEMANTICS |
                        (way == RenameWay::PosixIgnoringReadOnly ? kIgnoreReadOnlyAttribute : 0);
    else
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(kernelPath.begin(), kernelPath.end(), rename->FileName);
    return SetFileInformationByHandle(file, posixSemantics ? kFileRenameInfoEx : FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace files
