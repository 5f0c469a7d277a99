// The process's standard input and output, for the command-line tool's "-".
#pragma once

#include "UniqueHandles.h"

#include <windows.h>

namespace files {

// A duplicate of a standard handle (STD_INPUT_HANDLE, STD_OUTPUT_HANDLE),
// owned like any other; invalid, with the last error set, when there is none.
[[nodiscard]] unique_hfile DuplicateStandardHandle(DWORD which);

}  // namespace files
