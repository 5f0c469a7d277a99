// ReusedBuffer: a buffer kept from one file to the next of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Grown to what a file asks for and kept for the next one, and wiped of only
// the bytes it handed out: a small file after a large one costs its own
// bytes, not the pages of the largest buffer so far. Not copied or moved.
class ReusedBuffer {
public:
    ReusedBuffer() noexcept = default;
    // Wipes what it handed out.
    ~ReusedBuffer();
    ReusedBuffer(const ReusedBuffer&) = delete;
    ReusedBuffer& operator=(const ReusedBuffer&) = delete;

    // Its first size bytes, whose content is not kept from before. Throws
    // EOutOfMemory ("Out of memory").
    [[nodiscard]] std::span<std::uint8_t> take(std::size_t size);

    // Overwrites the bytes handed out since the last wipe: they may have
    // held key bytes or what they hide.
    void wipe() noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t handedOut_ = 0;
};
