// The portable Base64 kernel (RFC 4648): table lookups a group at a time.
// Always built, and the reference that the vector kernels are tested against.
#include "CodecKernelFunctions.h"

#include <array>
#include <cstring>

namespace {

// Each line is cut into whole three-byte groups, so a line of 57 bytes gives 19 groups of four
// digits.
constexpr std::size_t kGroupsPerLine = kBytesPerLine / 3;

// Two output characters for every 12-bit value, in memory order.
constexpr std::array<std::array<char, 2>, 4096> MakeCharPairs()
{
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {kBase64Alphabet[v >> 6], kBase64Alphabet[v & 63]};
    return pairs;
}
constexpr auto kCharPairs = MakeCharPairs();

// A digit placed at its position in a 24-bit group; anything outside the
// alphabet sets bit 31.
constexpr std::array<std::uint32_t, 256> MakeShiftedDigits(int shift)
{
    std::array<std::uint32_t, 256> table{};
    // Digits shifted by up to 18 never reach bit 31, so once the four lookups are ORed, a single
    // character outside the alphabet flags the whole group.
    table.fill(0x80000000u);
    for (std::uint32_t v = 0; v < 64; ++v)
        table[static_cast<unsigned char>(kBase64Alphabet[v])] = v << shift;
    return table;
}
constexpr auto kDigit0 = MakeShiftedDigits(18);
constexpr auto kDigit1 = MakeShiftedDigits(12);
constexpr auto kDigit2 = MakeShiftedDigits(6);
constexpr auto kDigit3 = MakeShiftedDigits(0);

inline void EncodeGroup(std::uint32_t group, std::uint8_t* out) noexcept
{
    // The top 12 bits of the 24-bit group give digits one and two, and the low 12 give digits
    // three and four.
    std::memcpy(out, kCharPairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kCharPairs[group & 0xFFF].data(), 2);
}

inline std::uint32_t LoadGroup(const std::uint8_t* in) noexcept
{
    return std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
}

}  // namespace

void EncodeLinesScalar(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept
{
    for (; lines != 0; --lines) {
        for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
            // The group is loaded whole before its digits are written, which is what lets the
            // encoder run in place with its input ahead of its output.
            EncodeGroup(LoadGroup(in), out);
            in += 3;
            out += 4;
        }
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
    }
}

void EncodeRestScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept
{
    for (; n >= 3; n -= 3) {
        EncodeGroup(LoadGroup(in), out);
        in += 3;
        out += 4;
    }
    if (n == 1) {
        // One byte fills 8 of 12 bits, so it gives two digits and two '='; two bytes give three
        // digits and one '='.
        EncodeGroup(std::uint32_t{in[0]} << 16, out);
        out[2] = out[3] = '=';
    } else if (n == 2) {
        EncodeGroup(std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8, out);
        out[3] = '=';
    }
}

CleanDecoded DecodeCleanScalar(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept
{
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + size;
    std::uint8_t* o = out;
    while (p != end) {
        if (end - p >= 4) {
            const std::uint32_t group = kDigit0[p[0]] | kDigit1[p[1]] | kDigit2[p[2]] | kDigit3[p[3]];
            if ((group & 0x80000000u) == 0) {
                o[0] = static_cast<std::uint8_t>(group >> 16);
                o[1] = static_cast<std::uint8_t>(group >> 8);
                o[2] = static_cast<std::uint8_t>(group);
                o += 3;
                p += 4;
                continue;
            }
        }
        // A short tail or an unclean group lands here; only CR or LF is skipped, and any other
        // byte stops decoding at a group boundary.
        if (*p != '\r' && *p != '\n')
            break;
        ++p;
    }
    return {static_cast<std::size_t>(p - in), static_cast<std::size_t>(o - out)};
}
