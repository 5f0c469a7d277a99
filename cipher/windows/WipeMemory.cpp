/*
 * Zeroes a buffer with SecureZeroMemory, which the compiler does not optimize away.
 */
#include "WipeMemory.h"

#include <windows.h>

void WipeMemory(void* data, std::size_t size) noexcept
{
    // A zero size skips the call, so data is never touched then.
    if (size != 0)
        SecureZeroMemory(data, size);
}
