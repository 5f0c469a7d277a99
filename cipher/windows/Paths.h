// Paths as the file layer on Windows handles them: wide, full, and in the
// kernel's own form for a rename.
#pragma once

#include "ExtendedLengthPath.h"
#include "WideText.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace files {

[[nodiscard]] std::wstring FullPath(const std::wstring& path);

// The same path in the form the kernel takes for a rename ("\??\C:\..." or
// "\??\UNC\server\..."), from a full path with or without the "\\?\" prefix.
[[nodiscard]] std::wstring KernelPath(const std::wstring& fullPath);

// The full path of the file that handle is open on, every link on the way
// resolved, in the "\\?\" form; empty where the system gives none.
[[nodiscard]] std::wstring FinalPath(HANDLE file);

}  // namespace files
