// The on-disk form of an encrypted file: standard Base64 (RFC 4648, section 4,
// "=" padding) of the ciphered bytes, 76 characters a line, CR LF after every
// full line and after nothing else, ASCII with no byte-order mark. Reading
// accepts any well-formed UTF-8 (RFC 3629) and takes what its digits spell.
#pragma once

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Size of the encrypted file for n ciphered bytes: 4 * ceil(n / 3) + 2 * floor(n / 57).
[[nodiscard]] constexpr std::size_t EncodedSize(std::size_t n) noexcept
{
    return 4 * ((n + 2) / 3) + 2 * (n / 57);
}

// The exact bytes of the encrypted file for the ciphered bytes; empty for empty input.
// Throws EOutOfMemory.
[[nodiscard]] ByteBuffer EncodeEncryptedText(std::span<const std::uint8_t> ciphered);

// The ciphered bytes that the whole content of an encrypted file spells.
// Throws EEncodingError for content that is not well-formed UTF-8, EOutOfMemory.
[[nodiscard]] ByteBuffer DecodeEncryptedText(std::span<const std::uint8_t> content);

// In place, for whole files without a second buffer: buffer holds
// EncodedSize(n) bytes with the n ciphered bytes at its end; afterwards it
// holds the encrypted file. Writing never overtakes reading.
void EncodeTailInPlace(std::span<std::uint8_t> buffer, std::size_t n) noexcept;

// In place: decodes the content at the start of buffer and returns the number
// of ciphered bytes now at its start. Throws EEncodingError.
[[nodiscard]] std::size_t DecodeInPlace(std::span<std::uint8_t> buffer);
