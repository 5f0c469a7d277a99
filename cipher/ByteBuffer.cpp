#include "ByteBuffer.h"

#include "Errors.h"

#include <cstdlib>
#include <utility>

ByteBuffer::ByteBuffer(std::size_t size) : size_(size)
{
    if (size == 0)
        return;
    data_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (data_ == nullptr)
        throw EOutOfMemory();
}

ByteBuffer::~ByteBuffer()
{
    std::free(data_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ByteBuffer::truncate(std::size_t newSize) noexcept
{
    if (newSize < size_)
        size_ = newSize;
}
