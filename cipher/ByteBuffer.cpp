/*
 * Owns malloc'd bytes and wipes them before every release: in the destructor, on move assignment,
 * and for the tail that truncate cuts off.
 */
#include "ByteBuffer.h"

#include "Errors.h"
#include "WipeMemory.h"

#include <cstdlib>
#include <utility>

ByteBuffer::ByteBuffer(std::size_t size) : size_(size)
{
    // Size 0 allocates nothing and leaves data_ null, which free accepts.
    if (size == 0)
        return;
    data_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (data_ == nullptr)
        throw EOutOfMemory();
}

// Wiped before it goes back: a buffer may have held key bytes (the key
// stream) or what they hide.
ByteBuffer::~ByteBuffer()
{
    WipeMemory(data_, size_);
    std::free(data_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    // Without this check, a self-move would free the memory and then take it back.
    if (this != &other) {
        WipeMemory(data_, size_);
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ByteBuffer::truncate(std::size_t newSize) noexcept
{
    if (newSize < size_) {
        // The allocation keeps its length and only size_ shrinks, so the tail is wiped here: the
        // destructor wipes just the first size_ bytes.
        WipeMemory(data_ + newSize, size_ - newSize);
        size_ = newSize;
    }
}
