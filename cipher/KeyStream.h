// The key laid over bytes: XOR with the low eight bits of its units, repeated.
#pragma once

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// XORs byte i with the low eight bits of key unit (i mod key length), i counted
// from 0 at the start of the buffer. Its own inverse. An empty key changes nothing.
void ApplyKey(std::span<std::uint8_t> buffer, std::u16string_view key) noexcept;

// The same for a buffer that starts at byte number position of the content.
void ApplyKeyAt(std::span<std::uint8_t> buffer, std::u16string_view key, std::uint64_t position) noexcept;

// The key as the stream of bytes a file is XORed with, laid out once for a
// whole run: what ApplyKeyAt does, without reading the key's units again for
// every chunk. The one place a run's key is tested: it is made before any
// file is opened.
class KeyStream {
public:
    // Throws EEmptyKey, the one key the file routines refuse; EOutOfMemory.
    explicit KeyStream(std::u16string_view key);
    // XORs buffer, which starts at byte number position of the content.
    void apply(std::span<std::uint8_t> buffer, std::uint64_t position) const noexcept;

private:
    std::size_t keyLength_;
    std::size_t period_;
    ByteBuffer bytes_;  // the key's low bytes in whole repetitions: two periods
};
