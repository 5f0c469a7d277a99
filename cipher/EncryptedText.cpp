#include "EncryptedText.h"

#include "Errors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 19;
constexpr std::size_t kBytesPerLine = 3 * kGroupsPerLine;  // 57
constexpr std::uint8_t kNotADigit = 0xFF;

// Two output characters for every 12-bit value, in memory order.
constexpr std::array<std::array<char, 2>, 4096> MakeCharPairs()
{
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return pairs;
}
constexpr auto kCharPairs = MakeCharPairs();

// The digit of each 8-bit value, kNotADigit for everything outside the alphabet.
constexpr std::array<std::uint8_t, 256> MakeDigits()
{
    std::array<std::uint8_t, 256> digits{};
    digits.fill(kNotADigit);
    for (std::uint8_t v = 0; v < 64; ++v)
        digits[static_cast<unsigned char>(kAlphabet[v])] = v;
    return digits;
}
constexpr auto kDigits = MakeDigits();

// A digit placed at its position in a 24-bit group; anything else sets bit 31.
constexpr std::array<std::uint32_t, 256> MakeShiftedDigits(int shift)
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t v = 0; v < 256; ++v)
        table[v] = kDigits[v] == kNotADigit ? 0x80000000u : std::uint32_t{kDigits[v]} << shift;
    return table;
}
constexpr auto kDigit0 = MakeShiftedDigits(18);
constexpr auto kDigit1 = MakeShiftedDigits(12);
constexpr auto kDigit2 = MakeShiftedDigits(6);
constexpr auto kDigit3 = MakeShiftedDigits(0);

inline void EncodeGroup(std::uint32_t group, std::uint8_t* out) noexcept
{
    std::memcpy(out, kCharPairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kCharPairs[group & 0xFFF].data(), 2);
}

inline std::uint32_t LoadGroup(const std::uint8_t* in) noexcept
{
    return std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
}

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

inline bool IsContinuation(std::uint8_t byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that lead starts (Unicode Standard,
// table 3-7); throws for a byte that starts none: a stray continuation byte,
// C0, C1, F5 to FF.
std::size_t SequenceLength(std::uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    throw EEncodingError();
}

// Reads one whole non-ASCII UTF-8 sequence of the given length at in[0] and
// hands the low eight bits of its UTF-16 code units to the sink; throws for
// an ill-formed one.
void AddMultiByteCharacter(const std::uint8_t* in, std::size_t length, DigitSink& sink)
{
    const std::uint8_t lead = in[0];
    std::uint8_t secondMin = 0x80;
    std::uint8_t secondMax = 0xBF;
    if (lead == 0xE0)
        secondMin = 0xA0;  // over-long
    else if (lead == 0xED)
        secondMax = 0x9F;  // surrogates
    else if (lead == 0xF0)
        secondMin = 0x90;  // over-long
    else if (lead == 0xF4)
        secondMax = 0x8F;  // above U+10FFFF
    if (in[1] < secondMin || in[1] > secondMax)
        throw EEncodingError();
    std::uint32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(in[i]))
            throw EEncodingError();
        codePoint = codePoint << 6 | (in[i] & 0x3F);
    }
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

} // namespace

void EncodeTailInPlace(std::span<std::uint8_t> buffer, std::size_t n) noexcept
{
    // The input starts EncodedSize(n) - n bytes ahead of the output, a lead that
    // shrinks by one per group and by two per line break and reaches its end
    // at 0 (or 1 to 2 before the padded last group), so a group read whole
    // before it is written never loses a byte still to be read.
    std::uint8_t* out = buffer.data();
    const std::uint8_t* in = buffer.data() + buffer.size() - n;
    const std::uint8_t* const end = in + n;

    for (std::size_t lines = n / kBytesPerLine; lines != 0; --lines) {
        for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
            EncodeGroup(LoadGroup(in), out);
            in += 3;
            out += 4;
        }
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
    }
    while (end - in >= 3) {
        EncodeGroup(LoadGroup(in), out);
        in += 3;
        out += 4;
    }
    if (end - in == 1) {
        const std::uint32_t group = std::uint32_t{in[0]} << 16;
        EncodeGroup(group, out);
        out[2] = out[3] = '=';
    } else if (end - in == 2) {
        const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8;
        EncodeGroup(group, out);
        out[3] = '=';
    }
}

std::size_t DecodeChunk(std::uint8_t* out, const std::uint8_t* in, std::size_t size, DecoderState& state)
{
    // Every group of four digits takes at least four bytes of input and gives
    // three, so past the state's few carried digits and bytes (which
    // kDecodeHeadroom covers) the output never catches up with the input.
    const std::uint8_t* const end = in + size;
    DigitSink sink{out, state};
    if (state.partialLength != 0)
        in += FinishPartialCharacter(in, size, sink);

    while (in != end) {
        // Fast path: four ASCII digits in a row, on a group boundary.
        while (state.digits == 0 && end - in >= 4) {
            const std::uint32_t group = kDigit0[in[0]] | kDigit1[in[1]] | kDigit2[in[2]] | kDigit3[in[3]];
            if (group & 0x80000000u)
                break;
            sink.out[0] = static_cast<std::uint8_t>(group >> 16);
            sink.out[1] = static_cast<std::uint8_t>(group >> 8);
            sink.out[2] = static_cast<std::uint8_t>(group);
            sink.out += 3;
            in += 4;
        }
        if (in == end)
            break;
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

std::size_t FinishDecoding(std::uint8_t* out, DecoderState& state)
{
    if (state.partialLength != 0)
        throw EEncodingError();  // the content ends inside a UTF-8 sequence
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
    if (!ciphered.empty()) {
        std::copy(ciphered.begin(), ciphered.end(), encoded.data() + encoded.size() - ciphered.size());
        EncodeTailInPlace(encoded.bytes(), ciphered.size());
    }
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
