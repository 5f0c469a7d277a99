// The keyed XOR file routines: encrypt one file into an encrypted file and back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// XORs byte i with the low eight bits of key unit (i mod key length), i counted
// from 0 at the start of the buffer. Its own inverse. An empty key changes nothing.
void ApplyKey(std::span<std::uint8_t> buffer, std::u16string_view key) noexcept;

// Reads source whole, applies the key, and writes the encrypted file to target,
// replacing it. The result goes to a temporary file in the target's folder and
// is renamed over the target only once it is complete and on disk: on any
// failure an existing target keeps its content and nothing partial is left.
// Throws Exception (empty key), EFOpenError, EFCreateError, ERangeError,
// EOutOfMemory, EReadError, EWriteError.
void XorEncryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key);

// The reverse: decodes the encrypted file source, applies the key, writes the
// bytes to target, with the same guarantees. Also throws EEncodingError.
void XorDecryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key);
