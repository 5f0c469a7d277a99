// File identities on Windows: the volume's serial number and the file index.
#include "FileIdentity.h"

#include "Paths.h"
#include "TemporaryNames.h"
#include "UniqueHandles.h"

#include <windows.h>

using namespace files;

namespace {

// Opened for nothing but a look: no sharing mode refuses that.
std::optional<FileIdentity> IdentityOfName(const std::wstring& name) noexcept
{
    try {
        const unique_hfile file(
            CreateFileW(ExtendedLengthPath(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file ? IdentityOfHandle(file.get()) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// A name as NTFS compares it: each character upper-cased by the system's
// table, not by any language's rules (CompareStringOrdinal, "bIgnoreCase").
std::u16string UpperCase(std::u16string_view name)
{
    std::wstring upper(name.begin(), name.end());
    if (!upper.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, upper.data(), static_cast<int>(upper.size()),
                      upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return U16(upper);
}

}  // namespace

std::optional<FileIdentity> IdentityOfHandle(void* handle) noexcept
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOfPath(std::u16string_view path) noexcept
{
    try {
        return IdentityOfName(Wide(path));
    } catch (...) {
        return std::nullopt;
    }
}

PlaceKey PlaceKeyOf(std::u16string_view path)
{
    const std::wstring name = Wide(path);
    if (const auto file = IdentityOfName(name))
        return {file, std::nullopt, {}};
    const std::size_t last = name.find_last_of(L"\\/");
    const auto folder = IdentityOfName(FolderOf(name, L"\\/"));
    if (!folder)
        return {std::nullopt, std::nullopt, UpperCase(path)};
    return {std::nullopt, folder, UpperCase(last == std::wstring::npos ? path : path.substr(last + 1))};
}
