// What the vector kernels of the Base64 codec (RFC 4648) share: the loops
// that walk lines and blocks, written once over a kernel's own primitives, in
// the way of Alfred Klomp's base64 library. Each vector kernel's file
// includes this and instantiates the loops with a type that gives its
// instructions.
//
// Everything here is in an unnamed namespace on purpose: each kernel's file
// compiles its own copy with its own instruction set, so the linker can never
// pick a copy built for AVX-512 to run where only AVX2 may.
#pragma once

#include "CodecKernelFunctions.h"

#include <cstddef>
#include <cstdint>

namespace {

// A lookup table as a vector kernel loads it: N bytes, aligned to N.
template <std::size_t N>
struct alignas(N) Table {
    std::uint8_t bytes[N];
};

// Each group of three bytes b0 b1 b2 spread over a 32-bit word as the bytes
// b1 b0 b2 b1, which holds every digit whole within one of its two halves:
// a group for every four bytes of the table, the first starting at byte
// first (of each 128-bit lane where the shuffle works within lanes).
template <std::size_t N>
constexpr Table<N> MakeSpreadOrder(int first)
{
    Table<N> order{};
    for (int g = 0; g < static_cast<int>(N / 4); ++g) {
        const int b = first + 3 * g;
        order.bytes[4 * g] = static_cast<std::uint8_t>(b + 1);
        order.bytes[4 * g + 1] = static_cast<std::uint8_t>(b);
        order.bytes[4 * g + 2] = static_cast<std::uint8_t>(b + 2);
        order.bytes[4 * g + 3] = static_cast<std::uint8_t>(b + 1);
    }
    return order;
}

// A block of text as Kernel::Translate gives it. (Kernel rather than its
// vector type is the parameter: a vector type as a template argument loses
// its attributes.)
template <typename Kernel>
struct Translated {
    typename Kernel::Vector digits;  // meaningful where the character is a digit
    std::uint64_t other;             // bit i set: byte i is not a digit, the loops' one mask
};

inline std::size_t CountTrailingZeros(std::uint64_t bits) noexcept
{
    return bits == 0 ? 64 : static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Kernel gives, as static members:
//   EncodeLine(in, out): a line's 57 bytes at in to its 76 digits at out,
//     reading and writing nothing else;
//   Vector, and kBlock: how many characters one holds (at most 64);
//   Load(text): kBlock characters;
//   Translate(raw): their Translated digits;
//   LineEnds(raw): bit i set where byte i is CR or LF;
//   Store(out, digits, count): the first count bytes that the block's digits
//     spell, and nothing else;
//   DecodeLine(text, first, out): for a line of 76 digits and CR LF at text
//     whose first block translated to first: whether the rest of its digits
//     are clean; if so, after reading them all, it writes the line's 57 bytes.
template <typename Kernel>
void EncodeLinesWith(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept
{
    for (; lines != 0; --lines) {
        Kernel::EncodeLine(in, out);
        out[kCharsPerLine] = '\r';
        out[kCharsPerLine + 1] = '\n';
        in += kBytesPerLine;
        out += kEncodedLine;
    }
}

template <typename Kernel>
CleanDecoded DecodeCleanWith(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept
{
    constexpr std::size_t kBlock = Kernel::kBlock;
    constexpr std::size_t kBlockBytes = kBlock / 4 * 3;
    std::size_t read = 0;
    std::size_t written = 0;
    while (size - read >= kBlock) {
        const std::uint8_t* const text = in + read;
        std::uint8_t* const bytes = out + written;
        const auto raw = Kernel::Load(text);
        const auto block = Kernel::Translate(raw);
        if (block.other == 0) {
            // A whole line as the encoder writes it, in one go.
            if (size - read >= kEncodedLine && text[kCharsPerLine] == '\r' && text[kCharsPerLine + 1] == '\n' &&
                Kernel::DecodeLine(text, block.digits, bytes)) {
                read += kEncodedLine;
                written += kBytesPerLine;
                continue;
            }
            Kernel::Store(bytes, block.digits, kBlockBytes);
            read += kBlock;
            written += kBlockBytes;
            continue;
        }
        // The groups before the first other byte, then any CR and LF there.
        const std::size_t firstOther = CountTrailingZeros(block.other);
        const std::size_t digits = firstOther & ~std::size_t{3};
        if (digits != 0) {
            Kernel::Store(bytes, block.digits, digits / 4 * 3);
            read += digits;
            written += digits / 4 * 3;
        }
        if (digits != firstOther)
            break;  // the other byte is inside a group
        const std::size_t skipped = CountTrailingZeros(~(Kernel::LineEnds(raw) >> firstOther));
        if (skipped == 0)
            break;
        read += skipped;
    }
    const CleanDecoded rest = DecodeCleanScalar(in + read, size - read, out + written);
    return {read + rest.read, written + rest.written};
}

}  // namespace
