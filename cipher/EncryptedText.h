// The on-disk form of an encrypted file: standard Base64 (RFC 4648, section 4,
// "=" padding) of the ciphered bytes, 76 characters a line, CR LF after every
// full line and after nothing else, ASCII with no byte-order mark. Reading
// accepts any well-formed UTF-8 (RFC 3629) and takes what its digits spell.
#pragma once

#include "Base64Lines.h"
#include "ByteBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Size of the encrypted file for n ciphered bytes: 4 * ceil(n / 3) + 2 * floor(n / 57).
[[nodiscard]] constexpr std::size_t EncodedSize(std::size_t n) noexcept
{
    return 4 * ((n + 2) / 3) + 2 * (n / kBytesPerLine);
}

// The exact bytes of the encrypted file for the ciphered bytes; empty for empty input.
// Throws EOutOfMemory.
[[nodiscard]] ByteBuffer EncodeEncryptedText(std::span<const std::uint8_t> ciphered);

// The ciphered bytes that the whole content of an encrypted file spells.
// Throws EEncodingError for content that is not well-formed UTF-8, EOutOfMemory.
[[nodiscard]] ByteBuffer DecodeEncryptedText(std::span<const std::uint8_t> content);

// Encodes the n bytes at in into exactly EncodedSize(n) bytes at out, a
// chunk of the encrypted file: when n is a multiple of 57, chunks written one
// after another make the file of their bytes taken whole. in and out do not
// overlap.
void EncodeChunk(const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;

// In place, for whole files without a second buffer: buffer holds
// EncodedSize(n) bytes with the n ciphered bytes at its end; afterwards it
// holds the encrypted file. Writing never overtakes reading.
void EncodeTailInPlace(std::span<std::uint8_t> buffer, std::size_t n) noexcept;

// What decoding carries from one chunk of an encrypted file to the next: the
// digits of an unfinished group and the bytes of an unfinished UTF-8 sequence.
struct DecoderState {
    std::uint32_t bits = 0;
    int digits = 0;  // 0 to 3
    std::array<std::uint8_t, 3> partial{};
    std::size_t partialLength = 0;  // 0 to 3
};

// How far the output of DecodeChunk may start before its input.
inline constexpr std::size_t kDecodeHeadroom = 8;

// Decodes the next size bytes of the content, at in, after what state has
// seen, and writes the bytes they complete at out; returns their count. out
// may be in itself for the first chunk; for a later one it lies at least
// kDecodeHeadroom bytes before in, since the carried digits and bytes can put
// the output ahead of the input by that much. A chunk may end anywhere,
// inside a UTF-8 sequence included: the result is as if the content were
// decoded whole.
// Throws EEncodingError for ill-formed UTF-8.
[[nodiscard]] std::size_t DecodeChunk(std::uint8_t* out, const std::uint8_t* in, std::size_t size, DecoderState& state);

// At the end of the content: writes the at most two bytes that the leftover
// digits give and returns their count; throws EEncodingError when the
// content ended inside a UTF-8 sequence. Resets state.
[[nodiscard]] std::size_t FinishDecoding(std::uint8_t* out, DecoderState& state);

// In place: decodes the content at the start of buffer and returns the number
// of ciphered bytes now at its start. Throws EEncodingError.
[[nodiscard]] std::size_t DecodeInPlace(std::span<std::uint8_t> buffer);
