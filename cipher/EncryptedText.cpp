#include "EncryptedText.h"

#include "CodecKernels.h"
#include "Errors.h"
#include "TextConversion.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint8_t kNotADigit = 0xFF;

// The digit of each 8-bit value, kNotADigit for everything outside the alphabet.
constexpr std::array<std::uint8_t, 256> MakeDigits()
{
    std::array<std::uint8_t, 256> digits{};
    digits.fill(kNotADigit);
    for (std::uint8_t v = 0; v < 64; ++v)
        digits[static_cast<unsigned char>(kBase64Alphabet[v])] = v;
    return digits;
}
constexpr auto kDigits = MakeDigits();

// Collects digits into groups of four and writes their three bytes; the
// digits of an unfinished group stay in the decoder's state.
struct DigitSink {
    std::uint8_t* out;
    DecoderState& state;

    void add(std::uint8_t lowByte) noexcept
    {
        const std::uint8_t digit = kDigits[lowByte];
        if (digit == kNotADigit)
            return;
        state.bits = state.bits << 6 | digit;
        if (++state.digits == 4) {
            *out++ = static_cast<std::uint8_t>(state.bits >> 16);
            *out++ = static_cast<std::uint8_t>(state.bits >> 8);
            *out++ = static_cast<std::uint8_t>(state.bits);
            state.bits = 0;
            state.digits = 0;
        }
    }
};

// The length of the UTF-8 sequence that lead starts; throws for a byte that
// starts none.
std::size_t SequenceLength(std::uint8_t lead)
{
    const std::size_t length = Utf8SequenceLength(lead);
    if (length == 0)
        throw ENotUtf8Text();
    return length;
}

// Reads one whole non-ASCII UTF-8 sequence of the given length at in[0] and
// hands the low eight bits of its UTF-16 code units to the sink; throws for
// an ill-formed one.
void AddMultiByteCharacter(const std::uint8_t* in, std::size_t length, DigitSink& sink)
{
    const Utf8Character character = DecodeUtf8Character({reinterpret_cast<const char*>(in), length});
    if (character.length != length)
        throw ENotUtf8Text();
    const std::uint32_t codePoint = character.codePoint;
    if (codePoint > 0xFFFF) {
        // A surrogate pair: D800 + high ten bits, DC00 + low ten bits. Both
        // bases end in 00, so the low eight bits are those of the ten.
        const std::uint32_t offset = codePoint - 0x10000;
        sink.add(static_cast<std::uint8_t>(offset >> 10));
        sink.add(static_cast<std::uint8_t>(offset));
    } else {
        sink.add(static_cast<std::uint8_t>(codePoint));
    }
}

// Completes the sequence that the previous chunk left unfinished with the
// first bytes of this one; returns how many of them it took.
std::size_t FinishPartialCharacter(const std::uint8_t* in, std::size_t size, DigitSink& sink)
{
    DecoderState& state = sink.state;
    const std::size_t length = SequenceLength(state.partial[0]);
    const std::size_t taken = std::min(length - state.partialLength, size);
    std::array<std::uint8_t, 4> sequence{};
    std::copy_n(state.partial.begin(), state.partialLength, sequence.begin());
    std::copy_n(in, taken, sequence.begin() + state.partialLength);
    if (state.partialLength + taken < length) {
        std::copy_n(in, taken, state.partial.begin() + state.partialLength);
        state.partialLength += taken;
        return taken;
    }
    state.partialLength = 0;
    AddMultiByteCharacter(sequence.data(), length, sink);
    return taken;
}

}  // namespace

void EncodeTailInPlace(std::span<std::uint8_t> buffer, std::size_t n) noexcept
{
    // The input starts EncodedSize(n) - n bytes ahead of the output, a lead that
    // shrinks by one per group and by two per line break and reaches its end
    // at 0 (or 1 to 2 before the padded last group), so a group read whole
    // before it is written, as the scalar kernel does, never loses a byte
    // still to be read.
    std::uint8_t* out = buffer.data();
    const std::uint8_t* in = buffer.data() + buffer.size() - n;
    const std::size_t lines = n / kBytesPerLine;
    EncodeLinesScalar(in, lines, out);
    EncodeRestScalar(in + lines * kBytesPerLine, n % kBytesPerLine, out + lines * kEncodedLine);
}

void EncodeChunkWith(const CodecKernel& kernel, const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept
{
    const std::size_t lines = n / kBytesPerLine;
    if (lines != 0)
        kernel.encodeLines(in, lines, out);
    EncodeRestScalar(in + lines * kBytesPerLine, n % kBytesPerLine, out + lines * kEncodedLine);
}

void EncodeChunk(const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept
{
    EncodeChunkWith(ChosenCodecKernel(), in, n, out);
}

std::size_t DecodeChunkWith(const CodecKernel& kernel, std::uint8_t* out, const std::uint8_t* in, std::size_t size,
                            DecoderState& state)
{
    // Every group of four digits takes at least four bytes of input and gives
    // three, so past the state's few carried digits and bytes (which
    // kDecodeHeadroom covers) the output never catches up with the input:
    // whenever the kernel starts, its output lies at or before its input.
    const std::uint8_t* const end = in + size;
    DigitSink sink{out, state};
    if (state.partialLength != 0)
        in += FinishPartialCharacter(in, size, sink);

    while (in != end) {
        // Fast path: clean text from a group boundary, as far as it goes.
        if (state.digits == 0) {
            const CleanDecoded clean = kernel.decodeClean(in, static_cast<std::size_t>(end - in), sink.out);
            in += clean.read;
            sink.out += clean.written;
            if (in == end)
                break;
        }
        if (*in < 0x80) {
            sink.add(*in);
            ++in;
            continue;
        }
        const std::size_t length = SequenceLength(*in);
        if (static_cast<std::size_t>(end - in) < length) {
            // Cut by the end of the chunk: the next chunk finishes it.
            state.partialLength = static_cast<std::size_t>(end - in);
            std::copy(in, end, state.partial.begin());
            break;
        }
        AddMultiByteCharacter(in, length, sink);
        in += length;
    }
    return static_cast<std::size_t>(sink.out - out);
}

std::size_t DecodeChunk(std::uint8_t* out, const std::uint8_t* in, std::size_t size, DecoderState& state)
{
    return DecodeChunkWith(ChosenCodecKernel(), out, in, size, state);
}

std::size_t FinishDecoding(std::uint8_t* out, DecoderState& state)
{
    if (state.partialLength != 0)
        throw ENotUtf8Text();  // the content ends inside a UTF-8 sequence
    // One leftover digit gives nothing; leftover bits are dropped unchecked.
    std::size_t written = 0;
    if (state.digits == 2) {
        out[0] = static_cast<std::uint8_t>(state.bits >> 4);
        written = 1;
    } else if (state.digits == 3) {
        out[0] = static_cast<std::uint8_t>(state.bits >> 10);
        out[1] = static_cast<std::uint8_t>(state.bits >> 2);
        written = 2;
    }
    state = DecoderState{};
    return written;
}

std::size_t DecodeInPlace(std::span<std::uint8_t> buffer)
{
    DecoderState state;
    const std::size_t decoded = DecodeChunk(buffer.data(), buffer.data(), buffer.size(), state);
    return decoded + FinishDecoding(buffer.data() + decoded, state);
}

ByteBuffer EncodeEncryptedText(std::span<const std::uint8_t> ciphered)
{
    ByteBuffer encoded(EncodedSize(ciphered.size()));
    if (!ciphered.empty())
        EncodeChunk(ciphered.data(), ciphered.size(), encoded.data());
    return encoded;
}

ByteBuffer DecodeEncryptedText(std::span<const std::uint8_t> content)
{
    ByteBuffer decoded(content.size());
    if (!content.empty())
        std::copy(content.begin(), content.end(), decoded.data());
    decoded.truncate(DecodeInPlace(decoded.bytes()));
    return decoded;
}
