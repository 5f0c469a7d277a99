// Paths as the file layer on Windows handles them: wide, full, and in the
// kernel's own form for a rename.
#pragma once

#include "ExtendedLengthPath.h"
#include "WideText.h"

#include <string>
#include <string_view>

namespace files {

[[nodiscard]] std::wstring FullPath(const std::wstring& path);

// The same path in the form the kernel takes for a rename ("\??\C:\..." or
// "\??\UNC\server\..."), from a full path with or without the "\\?\" prefix.
[[nodiscard]] std::wstring KernelPath(const std::wstring& fullPath);

} // namespace files
