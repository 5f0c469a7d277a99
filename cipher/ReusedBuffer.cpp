/*
 * Hands out the front of one malloc block, growing it only on a larger request.
 */
#include "ReusedBuffer.h"

#include "Errors.h"
#include "WipeMemory.h"

#include <algorithm>
#include <cstdlib>

ReusedBuffer::~ReusedBuffer()
{
    wipe();
    std::free(data_);
}

std::span<std::uint8_t> ReusedBuffer::take(std::size_t size)
{
    if (size > capacity_) {
        wipe();
        std::free(data_);
        capacity_ = 0;
        data_ = static_cast<std::uint8_t*>(std::malloc(size));
        if (data_ == nullptr)
            throw EOutOfMemory();
        capacity_ = size;
    }
    // The largest size since the last wipe, so wipe covers every byte any take exposed.
    handedOut_ = std::max(handedOut_, size);
    return {data_, size};
}

void ReusedBuffer::wipe() noexcept
{
    WipeMemory(data_, handedOut_);
    handedOut_ = 0;
}
