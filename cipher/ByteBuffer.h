// ByteBuffer: a stretch of a file, or one of its forms, in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Sized exactly, from the heap, so that AddressSanitizer sees every overrun.
// Move-only; the memory is wiped and goes back when the buffer dies.
class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    // The bytes are not initialised. Throws EOutOfMemory ("Out of memory").
    explicit ByteBuffer(std::size_t size);
    ~ByteBuffer();

    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    [[nodiscard]] std::uint8_t* data() noexcept { return data_; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::span<std::uint8_t> bytes() noexcept { return {data_, size_}; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

    // Cuts the buffer to its first newSize bytes (newSize <= size()).
    void truncate(std::size_t newSize) noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
