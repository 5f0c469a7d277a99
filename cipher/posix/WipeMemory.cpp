#include "WipeMemory.h"

#include <string.h>

void WipeMemory(void* data, std::size_t size) noexcept
{
    if (size != 0)  // explicit_bzero takes no null pointer, even for nothing
        explicit_bzero(data, size);
}
