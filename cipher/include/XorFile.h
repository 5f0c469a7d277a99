// The keyed XOR file routines: encrypt one file into an encrypted file and back.
#pragma once

#include "Base64Lines.h"
#include "SystemFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

// The files are worked through in chunks of whole lines (kBytesPerLine), so that each
// chunk encodes on its own to exactly its part of the encrypted file.
inline constexpr std::size_t kFileChunkSize = kBytesPerLine * 16384;

// Throws EEmptyKey for an empty key, the one key the routines refuse.
void RequireKey(std::u16string_view key);

// Told, between chunks and on the thread that runs the routine, how much of
// the source has been read and the source's size where the system knows it.
// Returning false stops the run: it ends with EAbort, and the target is left
// as it was.
using Progress = std::function<bool(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Reads source to its end, applies the key, and writes the encrypted file to
// target, replacing it. The content may be at most 2^31 - 1 bytes. A regular
// target gets the result only once it is complete and on disk: on any failure
// an existing one keeps its content and nothing partial is left.
// Throws EEmptyKey, EFOpenError, EFCreateError, ERangeError,
// EOutOfMemory, EReadError, EWriteError, EAbort.
// stop, when given, ends the run with EAbort as returning false from
// progress does, and also wakes a wait on a pipe or a device.
void XorEncryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key,
                    const Progress& progress = {}, const StopSignal* stop = nullptr);

// The reverse: decodes the encrypted file source, applies the key, writes the
// bytes to target, with the same guarantees. The limit of 2^31 - 1 bytes is on
// the decoded content. Also throws EEncodingError.
void XorDecryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key,
                    const Progress& progress = {}, const StopSignal* stop = nullptr);

// The same over files already open, such as the standard streams: the key is
// tested first, and the target committed at the end.
void XorEncrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress = {});
void XorDecrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress = {});
