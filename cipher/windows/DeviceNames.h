// Devices and pipes, which never pass for files: told by their names where
// the name says it, and by their handles otherwise.
#pragma once

#include <windows.h>

#include <string_view>

namespace files {

// True when the path's last name is one that Windows takes for a device in
// every folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (and the
// superscript digits), CONIN$ and CONOUT$, with any extension, any blanks
// before it and the colon DOS wrote after it ("NUL:", "COM1:"). A "\\?\" path is taken literally by the system, so there such a
// name is an ordinary file, judged by its handle like any other.
[[nodiscard]] bool IsReservedDeviceName(std::wstring_view path);

// A path into the system's device namespace ("\\.\COM1", "\\?\pipe\x"), where
// only the handle tells a file from a device.
[[nodiscard]] bool IsDeviceNamespacePath(std::wstring_view path);

[[nodiscard]] bool IsDiskFile(HANDLE handle) noexcept;

// What a device or a pipe named by its path fails with: the system's own
// error for a name that is not a file's.
constexpr int kNotAFile = ERROR_INVALID_NAME;

} // namespace files
