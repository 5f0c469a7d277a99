// Paths on Windows past the 260-character limit, for the file layer and the
// window's file picker alike.
#pragma once

#include <string>
#include <string_view>

namespace files {

// The "\\?\" form of path ("\\?\UNC\server\share\…" for a share), which
// the system passes on as it is and which no system setting limits to 260
// characters: every file call gets it. A relative path, "." and "..", and
// forward slashes are resolved first, as the system would have resolved them
// without the prefix; a path in that form already is taken literally, as the
// system takes it. "\\.\C:\…" names a file on that drive and gets the same
// form; any other "\\.\" path (a device, a pipe) stays as it is. Messages
// show the path as typed, never this form.
[[nodiscard]] std::wstring ExtendedLengthPath(std::wstring_view path);

}  // namespace files
