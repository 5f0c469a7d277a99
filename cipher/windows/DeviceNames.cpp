#include "DeviceNames.h"

#include "Paths.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <string>

namespace files {

namespace {

// A name the system takes for a device in every folder, once what follows
// its first dot or colon and the blanks before them are cut off.
bool IsReservedName(std::wstring_view name)
{
    name = name.substr(0, name.find_first_of(L".:"));
    while (!name.empty() && name.back() == L' ')
        name.remove_suffix(1);
    std::wstring upper(name);
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end())
        return true;
    if (upper.size() != 4 || !(upper.starts_with(L"COM") || upper.starts_with(L"LPT")))
        return false;
    const wchar_t digit = upper[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// The last name of a path, and each part of it between colons: "COM2:x" is
// the device to the system, "x:COM2" a stream of it to some.
bool LastNameIsReserved(std::wstring_view path)
{
    const bool drive = path.size() >= 2 && path[1] == L':';
    if (drive)
        path.remove_prefix(2);
    const std::size_t separator = path.find_last_of(L"\\/");
    std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    for (std::size_t colon; (colon = name.find(L':')) != std::wstring_view::npos; name.remove_prefix(colon + 1))
        if (IsReservedName(name.substr(0, colon)))
            return true;
    return IsReservedName(name);
}

// "\\.\C:\…", "\\.\UNC\…" and "\\.\Volume{…}\…" name a disk's files; any
// other "\\.\" path a device or a pipe.
bool NamesADevice(std::wstring_view path)
{
    constexpr std::wstring_view kDevice = L"\\\\.\\";
    if (!path.starts_with(kDevice))
        return false;
    const std::wstring_view rest = path.substr(kDevice.size());
    const bool drive = rest.size() >= 3 && std::iswalpha(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
    const bool share = rest.starts_with(L"UNC\\");
    const bool volume = rest.starts_with(L"Volume{") && rest.find(L"}\\") != std::wstring_view::npos;
    return !drive && !share && !volume;
}

}  // namespace

bool IsReservedDeviceName(std::wstring_view path)
{
    if (path.starts_with(L"\\\\?\\"))
        return false;
    if (NamesADevice(path) || LastNameIsReserved(path))
        return true;
    // What the system makes of the name, which may be a device where the
    // name does not look like one.
    return NamesADevice(FullPath(std::wstring(path)));
}

bool IsDeviceNamespacePath(std::wstring_view path)
{
    return path.starts_with(L"\\\\.\\") || path.starts_with(L"\\\\?\\");
}

bool IsDiskFile(HANDLE handle) noexcept
{
    return GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace files
