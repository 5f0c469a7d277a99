// What a temporary result shows of itself, set through its handle: the
// deletion mark that removes it with its last handle, and its attributes.
#pragma once

#include <windows.h>

namespace files {

// Marks a file to be removed when its last handle closes, or clears the mark.
[[nodiscard]] bool MarkForDeletion(HANDLE file, bool deletion) noexcept;

// FILE_BASIC_INFO that sets these attributes, as far as a result may take
// them over from the file it replaces, and nothing else.
[[nodiscard]] FILE_BASIC_INFO AttributesInfo(DWORD attributes) noexcept;

} // namespace files
