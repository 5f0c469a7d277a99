// DecodeEncryptedText against a reference written the slow, plain way: UTF-8
// to code points, to UTF-16 code units, to their low eight bits, to digits,
// to a bit string cut into bytes. The two must agree on refusing the input
// and, when neither refuses it, on every byte.
#include "CodecKernels.h"
#include "EncryptedText.h"
#include "Errors.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The code points of well-formed UTF-8 (RFC 3629), or nothing for any other input.
std::optional<std::vector<std::uint32_t>> CodePoints(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint32_t> points;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = data[i];
        std::size_t length;
        std::uint32_t point;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;  // a continuation byte, or F8 to FF
        }
        if (size - i < length)
            return std::nullopt;  // cut off
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return std::nullopt;
            point = point << 6 | (data[i + k] & 0x3F);
        }
        constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kShortest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return std::nullopt;  // over-long, a surrogate, beyond Unicode
        points.push_back(point);
        i += length;
    }
    return points;
}

std::optional<std::vector<std::uint8_t>> ReferenceDecode(const std::uint8_t* data, std::size_t size)
{
    const auto points = CodePoints(data, size);
    if (!points)
        return std::nullopt;
    std::vector<std::uint16_t> units;
    for (const std::uint32_t point : *points) {
        if (point < 0x10000) {
            units.push_back(static_cast<std::uint16_t>(point));
        } else {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<bool> bits;
    for (const std::uint16_t unit : units) {
        const std::size_t digit = kAlphabet.find(static_cast<char>(unit & 0xFF));
        if (digit == std::string_view::npos)
            continue;  // "=", CR, LF and everything else
        for (int b = 5; b >= 0; --b)
            bits.push_back((digit >> b) & 1);
    }
    // Whole bytes only: 4 digits give 3 bytes, 3 give 2, 2 give 1, 1 gives none.
    std::vector<std::uint8_t> bytes(bits.size() / 8);
    for (std::size_t i = 0; i < bytes.size() * 8; ++i)
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] << 1 | bits[i]);
    return bytes;
}

// Decodes as the file routines do, in chunks: here cut after every
// (1 + data[0] % 7)th byte, so that sequences and groups are split everywhere.
std::vector<std::uint8_t> DecodeInChunks(const std::uint8_t* data, std::size_t size)
{
    const std::size_t step = size == 0 ? 1 : 1 + data[0] % 7;
    std::vector<std::uint8_t> decoded;
    DecoderState state;
    std::vector<std::uint8_t> buffer(kDecodeHeadroom + step);
    for (std::size_t start = 0; start < size; start += step) {
        const std::size_t count = std::min(step, size - start);
        std::copy(data + start, data + start + count, buffer.begin() + kDecodeHeadroom);
        const std::size_t made = DecodeChunk(buffer.data(), buffer.data() + kDecodeHeadroom, count, state);
        decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + made);
    }
    std::uint8_t last[2];
    decoded.insert(decoded.end(), last, last + FinishDecoding(last, state));
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto expected = ReferenceDecode(data, size);
    try {
        const ByteBuffer decoded = DecodeEncryptedText({data, size});
        Check(expected.has_value(), "decoded what the reference refuses as ill-formed UTF-8");
        Check(std::vector<std::uint8_t>(decoded.bytes().begin(), decoded.bytes().end()) == *expected,
              "decoded bytes differ from the reference's");
    } catch (const EEncodingError&) {
        Check(!expected.has_value(), "refused what the reference takes as well-formed UTF-8");
    }
    try {
        Check(DecodeInChunks(data, size) == *expected, "decoded in chunks, the bytes differ from the reference's");
    } catch (const EEncodingError&) {
        Check(!expected.has_value(), "refused in chunks what the reference takes as well-formed UTF-8");
    }
    // Every codec kernel this CPU runs, on the whole content in place.
    for (const CodecKernel& kernel : CodecKernels()) {
        if (!kernel.supported())
            continue;
        std::vector<std::uint8_t> buffer(data, data + size);
        DecoderState state;
        try {
            const std::size_t made = DecodeChunkWith(kernel, buffer.data(), buffer.data(), size, state);
            buffer.resize(made + FinishDecoding(buffer.data() + made, state));
            Check(expected.has_value() && buffer == *expected, "a kernel's bytes differ from the reference's");
        } catch (const EEncodingError&) {
            Check(!expected.has_value(), "a kernel refused what the reference takes as well-formed UTF-8");
        }
    }
    return 0;
}
