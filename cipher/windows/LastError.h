// The calling thread's last Win32 error, as the int the errors carry.
#pragma once

#include <windows.h>

namespace files {

inline int LastError() noexcept
{
    return static_cast<int>(GetLastError());
}

} // namespace files
