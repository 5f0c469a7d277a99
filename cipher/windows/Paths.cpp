#include "Paths.h"

#include <windows.h>

namespace files {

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

std::wstring KernelPath(const std::wstring& fullPath)
{
    if (fullPath.starts_with(L"\\\\?\\"))
        return L"\\??\\" + fullPath.substr(4);
    if (fullPath.starts_with(L"\\\\"))
        return L"\\??\\UNC\\" + fullPath.substr(2);
    return L"\\??\\" + fullPath;
}

} // namespace files
