// Devices and pipes, which never pass for files: told by their names where
// the name says it, and by their handles otherwise.
#pragma once

#include <windows.h>

#include <string_view>

namespace files {

// True when the path names a device by its name, which is then refused
// before anything is opened (opening a serial port may toggle its lines): its
// last name, or a part of it between colons, is one that Windows takes for a
// device in every folder (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and
// the superscript digits, CONIN$, CONOUT$), with any extension, any blanks
// before it and anything after a colon ("NUL:", "COM1:x"); or the path, as
// typed or as the system makes it full, is a "\\.\" path that is not a
// disk's file ("\\.\COM2", "\\.\pipe\x"). A "\\?\" path is taken literally by
// the system, so there such a name is an ordinary file, judged by its handle
// like any other.
[[nodiscard]] bool IsReservedDeviceName(std::wstring_view path);

// A path into the system's device namespace ("\\.\COM1", "\\?\pipe\x"), where
// only the handle tells a file from a device.
[[nodiscard]] bool IsDeviceNamespacePath(std::wstring_view path);

[[nodiscard]] bool IsDiskFile(HANDLE handle) noexcept;

// What a device or a pipe named by its path fails with: the system's own
// error for a name that is not a file's.
constexpr int kNotAFile = ERROR_INVALID_NAME;

}  // namespace files
