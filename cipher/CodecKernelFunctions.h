// The Base64 (RFC 4648) codec kernels as functions: the constants they share
// and one encoder and one clean-text decoder per kernel, each kernel in a file
// of its own with its own compile flags. Only plain declarations here, so that
// the vector kernels' files compile nothing else with their flags.
#pragma once

#include "Base64Lines.h"

#include <cstddef>
#include <cstdint>

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// How far a kernel got through clean text.
struct CleanDecoded {
    std::size_t read;     // bytes of text taken
    std::size_t written;  // bytes decoded from them: 3 for every 4 digits
};

// What each kernel does is said at CodecKernel in CodecKernels.h.
void EncodeLinesScalar(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept;
// The last, shorter line of n < 57 bytes: its digits, "=" padding, no CR LF.
// Like EncodeLinesScalar, it reads each group before writing its digits.
void EncodeRestScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;
CleanDecoded DecodeCleanScalar(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept;
#if defined(ZAMKOWNIK_X86_KERNELS)
void EncodeLinesAvx2(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept;
CleanDecoded DecodeCleanAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept;
void EncodeLinesAvx512(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept;
CleanDecoded DecodeCleanAvx512(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept;
#endif
