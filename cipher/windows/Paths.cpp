#include "Paths.h"

#include <windows.h>

namespace files {

std::wstring FullPath(const std::wstring& path)
{
    // Asked with no buffer, the call gives the size needed, its null included; 0 means it failed,
    // and the path goes back as given.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // The second call gives the length without the null, so below size when it fits. Example: "a"
    // in C:\x gives size 7, then length 6 for "C:\x\a". A length of 0, or one not below size,
    // empties the string, and the path goes back as given.
    full.resize(length < size ? length : 0);
    return full.empty() ? path : full;
}

namespace {

// "C:\…": a drive's letter, its colon and a backslash.
bool NamesADrivesFile(std::wstring_view path) noexcept
{
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    return path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

}  // namespace

std::wstring ExtendedLengthPath(std::wstring_view path)
{
    constexpr std::wstring_view kLiteral = L"\\\\?\\";
    constexpr std::wstring_view kDevice = L"\\\\.\\";
    if (path.starts_with(kLiteral))
        return std::wstring(path);
    // The literal form takes no relative path, no "." or ".." and no "/".
    const std::wstring full = FullPath(std::wstring(path));
    const std::wstring literal(kLiteral);
    // "\\.\C:\x" becomes "\\?\C:\x"; any other "\\.\" path, such as a device's, stays as it is.
    if (full.starts_with(kDevice)) {
        const std::wstring_view rest = std::wstring_view(full).substr(kDevice.size());
        return NamesADrivesFile(rest) ? literal + std::wstring(rest) : full;
    }
    // "\\server\share\f" becomes "\\?\UNC\server\share\f".
    if (full.starts_with(L"\\\\"))
        return literal + L"UNC\\" + full.substr(2);
    return NamesADrivesFile(full) ? literal + full : full;
}

std::wstring KernelPath(const std::wstring& fullPath)
{
    if (fullPath.starts_with(L"\\\\?\\"))
        return L"\\??\\" + fullPath.substr(4);
    if (fullPath.starts_with(L"\\\\"))
        return L"\\??\\UNC\\" + fullPath.substr(2);
    return L"\\??\\" + fullPath;
}

std::wstring FinalPath(HANDLE file)
{
    // Room for the longest path the "\\?\" form allows, and its null; a length at or above the
    // size, or 0, leaves it empty.
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED);
    path.resize(length > 0 && length < path.size() ? length : 0);
    return path;
}

}  // namespace files
