// Paths as the file layer on Windows handles them: wide, full, and in the
// kernel's own form for a rename.
#pragma once

#include "WideText.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace files {

[[nodiscard]] std::wstring FullPath(const std::wstring& path);

// The "\\?\" form of path ("\\?\UNC\server\share\…" for a share), which
// the system passes on as it is and which no system setting limits to 260
// characters: every file call gets it. A relative path, "." and "..", and
// forward slashes are resolved first, as the system would have resolved them
// without the prefix; a path in that form already is taken literally, as the
// system takes it. "\\.\C:\…" names a file on that drive and gets the same
// form; any other "\\.\" path (a device, a pipe) stays as it is. Messages
// show the path as typed, never this form.
[[nodiscard]] std::wstring ExtendedLengthPath(std::wstring_view path);

// The same path in the form the kernel takes for a rename ("\??\C:\..." or
// "\??\UNC\server\..."), from a full path with or without the "\\?\" prefix.
[[nodiscard]] std::wstring KernelPath(const std::wstring& fullPath);

// The full path of the file that handle is open on, every link on the way
// resolved, in the "\\?\" form; empty where the system gives none.
[[nodiscard]] std::wstring FinalPath(HANDLE file);

} // namespace files
