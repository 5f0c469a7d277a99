// Inside the Base64 codec (RFC 4648): the kernels that encode whole lines and
// decode clean text, one portable and the rest for x86-64 vector extensions,
// and the one chosen for this CPU. Internal to the cipher library and its tests.
#pragma once

#include "CodecKernelFunctions.h"
#include "EncryptedText.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct CodecKernel {
    const char* name;
    // The CPU features it needs, for whoever has to say why it cannot run.
    const char* needs;
    // Whether this CPU (and its system) can run it.
    bool (*supported)() noexcept;

    // Encodes the first lines * 57 bytes at in into lines * 78 bytes at out:
    // each line 76 digits and CR LF. Reads and writes nothing else; in and
    // out do not overlap.
    void (*encodeLines)(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept;

    // Decodes text at in from a group boundary for as long as it is clean:
    // whole groups of four alphabet characters, with CR and LF between
    // groups skipped. It stops before the first group that holds any other
    // byte, or runs out of text, or earlier; what it read spells exactly the
    // bytes it wrote, and it reads only in[0, size). out may equal in or lie
    // before it in the same buffer: every block is read before its bytes are
    // written, and nothing is written except the written bytes at out.
    CleanDecoded (*decodeClean)(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept;
};

// Every kernel built, the portable one first, then from slowest to fastest.
[[nodiscard]] std::span<const CodecKernel> CodecKernels() noexcept;

// The portable kernel: the reference for the others. Its encoder also works
// in place with the input ahead of the output, as EncodeTailInPlace has it,
// since it reads each group before writing its four digits.
[[nodiscard]] const CodecKernel& ScalarCodecKernel() noexcept;

// The fastest kernel that this CPU supports; chosen on the first call.
[[nodiscard]] const CodecKernel& ChosenCodecKernel() noexcept;

// EncodeChunk and DecodeChunk with the given kernel.
void EncodeChunkWith(const CodecKernel& kernel, const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;
[[nodiscard]] std::size_t DecodeChunkWith(const CodecKernel& kernel, std::uint8_t* out, const std::uint8_t* in,
                                          std::size_t size, DecoderState& state);
