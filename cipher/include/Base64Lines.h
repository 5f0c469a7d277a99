// The lines of an encrypted file: Base64 (RFC 4648) digits, each full line the
// digits of the same number of bytes and CR LF after it. Written here once,
// for the file routines' chunks, the codec and each of its kernels.
#pragma once

#include <cstddef>

inline constexpr std::size_t kBytesPerLine = 57;                     // 19 groups of three bytes
inline constexpr std::size_t kCharsPerLine = kBytesPerLine / 3 * 4;  // their 19 groups of four digits: 76
inline constexpr std::size_t kEncodedLine = kCharsPerLine + 2;       // and CR LF: 78
