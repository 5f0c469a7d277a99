// The calling thread's last Win32 error, as the int the errors carry; and
// the errors that say a newer call is not known.
#pragma once

#include <windows.h>

namespace files {

inline int LastError() noexcept
{
    return static_cast<int>(GetLastError());
}

// How a system, a file system (FAT) or a network redirector says that it does
// not know an information class or a flag newer than itself.
constexpr bool MeansNotSupported(DWORD error) noexcept
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

}  // namespace files
