#include "ByteBuffer.h"

#include "Errors.h"

#include <sys/mman.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer is not worth a mapping of its own.
constexpr std::size_t kMapThreshold = kHugePage;

// Maps size bytes aligned to a huge page, so that the kernel can back the
// whole range with huge pages. Returns nullptr when no memory can be had.
std::uint8_t* MapAligned(std::size_t size)
{
    const std::size_t padded = size + kHugePage;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<std::uint8_t*>(raw);
    auto* aligned = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    const std::size_t head = static_cast<std::size_t>(aligned - start);
    if (head != 0)
        munmap(start, head);
    const std::size_t tail = padded - head - size;
    if (tail != 0)
        munmap(aligned + size, tail);
    // Where transparent huge pages are off, this fails and plain pages serve.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

} // namespace

ByteBuffer::ByteBuffer(std::size_t size) : size_(size)
{
    if (size == 0)
        return;
    if (size >= kMapThreshold) {
        data_ = MapAligned(size);
        mappedSize_ = size;
    } else {
        data_ = static_cast<std::uint8_t*>(std::malloc(size));
    }
    if (data_ == nullptr)
        throw EOutOfMemory();
}

ByteBuffer::~ByteBuffer()
{
    release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mappedSize_(std::exchange(other.mappedSize_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

void ByteBuffer::truncate(std::size_t newSize) noexcept
{
    if (newSize < size_)
        size_ = newSize;
}

void ByteBuffer::release() noexcept
{
    if (mappedSize_ != 0)
        munmap(data_, mappedSize_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mappedSize_ = 0;
}
