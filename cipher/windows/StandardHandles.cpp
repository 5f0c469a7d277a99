#include "StandardHandles.h"

namespace files {

unique_hfile DuplicateStandardHandle(DWORD which)
{
    unique_hfile duplicate;
    const HANDLE standard = GetStdHandle(which);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is also the process's own pseudo handle: never duplicated.
        SetLastError(ERROR_INVALID_HANDLE);
        return duplicate;
    }
    if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), duplicate.put(), 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        duplicate.reset();
    return duplicate;
}

}  // namespace files
