#include "KeyStream.h"

#include "Errors.h"
#include "WipeMemory.h"

#include <algorithm>
#include <array>

namespace {

// A short key is repeated into a block of whole repetitions, at least this
// long, so that the XOR runs over long stretches the compiler vectorises.
constexpr std::size_t kKeyBlock = 4096;

template <typename Unit>
void XorRepeating(std::uint8_t* data, std::size_t size, const Unit* pattern, std::size_t period) noexcept
{
    for (; size >= period; data += period, size -= period) {
        for (std::size_t i = 0; i < period; ++i)
            data[i] ^= static_cast<std::uint8_t>(pattern[i]);
    }
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= static_cast<std::uint8_t>(pattern[i]);
}

}  // namespace

void ApplyKeyAt(std::span<std::uint8_t> buffer, std::u16string_view key, std::uint64_t position) noexcept
{
    if (key.empty() || buffer.empty())
        return;
    const std::size_t phase = static_cast<std::size_t>(position % key.size());
    std::array<std::uint8_t, 2 * kKeyBlock> block;
    const std::size_t period = key.size() >= kKeyBlock ? key.size()
                                                       : key.size() * ((kKeyBlock + key.size() - 1) / key.size());
    const std::size_t first = std::min(buffer.size(), period - phase);
    if (key.size() >= kKeyBlock) {
        // Up to the end of the key, then whole repetitions from its start.
        for (std::size_t i = 0; i < first; ++i)
            buffer[i] ^= static_cast<std::uint8_t>(key[phase + i]);
        XorRepeating(buffer.data() + first, buffer.size() - first, key.data(), key.size());
        return;
    }
    for (std::size_t i = 0; i < period; ++i)
        block[i] = static_cast<std::uint8_t>(key[(i + phase) % key.size()]);
    XorRepeating(buffer.data(), buffer.size(), block.data(), period);
    WipeMemory(block.data(), period);
}

namespace {

std::size_t RequireKey(std::u16string_view key)
{
    if (key.empty())
        throw EEmptyKey();
    return key.size();
}

}  // namespace

KeyStream::KeyStream(std::u16string_view key)
    : keyLength_(RequireKey(key)),
      period_(key.size() * ((std::max(key.size(), kKeyBlock) + key.size() - 1) / key.size())),
      bytes_(2 * period_)
{
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        bytes_.data()[i] = static_cast<std::uint8_t>(key[i % keyLength_]);
}

void KeyStream::apply(std::span<std::uint8_t> buffer, std::uint64_t position) const noexcept
{
    // The second period lets a run start anywhere in the first.
    const std::size_t phase = static_cast<std::size_t>(position % keyLength_);
    XorRepeating(buffer.data(), buffer.size(), bytes_.data() + phase, period_);
}

void ApplyKey(std::span<std::uint8_t> buffer, std::u16string_view key) noexcept
{
    ApplyKeyAt(buffer, key, 0);
}
