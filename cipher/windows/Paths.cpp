#include "Paths.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <random>

namespace files {

std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.empty() ? path : full;
}

std::wstring FolderOf(const std::wstring& fullPath)
{
    const std::size_t separator = fullPath.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : fullPath.substr(0, separator);
}

std::wstring TemporaryName(const std::wstring& folder)
{
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // 36^6 names from 32 random bits; a name taken already is tried again.
    std::uint32_t bits = std::random_device()();
    wchar_t suffix[6];
    for (wchar_t& letter : suffix) {
        letter = kLetters[bits % 36];
        bits /= 36;
    }
    return folder + L"\\.zamkownik-" + std::wstring(suffix, std::size(suffix));
}

std::wstring KernelPath(const std::wstring& fullPath)
{
    if (fullPath.starts_with(L"\\\\?\\"))
        return L"\\??\\" + fullPath.substr(4);
    if (fullPath.starts_with(L"\\\\"))
        return L"\\??\\UNC\\" + fullPath.substr(2);
    return L"\\??\\" + fullPath;
}

} // namespace files
