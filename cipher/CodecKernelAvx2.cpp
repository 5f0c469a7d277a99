// The Base64 kernel (RFC 4648) for AVX2: 24 bytes to 32 digits and 32 digits
// to 24 bytes at a time, with byte shuffles as lookup tables (the methods of
// Wojciech Muła and Alfred Klomp's base64 library). Compiled with -mavx2 and
// run only where the CPU has it.
#include "CodecKernelVector.h"

#include <immintrin.h>

#include <cstring>

namespace {

// ---- Encoding

// The same 16 bytes in both 128-bit lanes.
inline __m256i Broadcast(__m128i v) noexcept
{
    return _mm256_broadcastsi128_si256(v);
}

inline __m128i Load(const Table<16>& table) noexcept
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table.bytes));
}

// The spread order (see MakeSpreadOrder) within each 128-bit lane, from
// its start, and within a 16-byte load, from byte 4.
constexpr Table<16> kSpreadFrom0 = MakeSpreadOrder<16>(0);
constexpr Table<16> kSpreadFrom4 = MakeSpreadOrder<16>(4);

// From the spread words to one 6-bit digit per byte, in output order. In the
// low half (b1 | b0 << 8) the first digit is bits 10 to 15 and the second
// bits 4 to 9; in the high half (b2 | b1 << 8) the third is bits 6 to 11 and
// the fourth bits 0 to 5. A high multiply moves the first and third down to
// the bottom byte of their halves, a low multiply the others up to the top.
inline __m256i SplitDigits(__m256i spread) noexcept
{
    const __m256i firstThird = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
                                                  _mm256_set1_epi32(0x04000040));
    const __m256i secondFourth = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
                                                    _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(firstThird, secondFourth);
}

inline __m128i SplitDigits(__m128i spread) noexcept
{
    const __m128i firstThird = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)),
                                               _mm_set1_epi32(0x04000040));
    const __m128i secondFourth = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)),
                                                 _mm_set1_epi32(0x01000010));
    return _mm_or_si128(firstThird, secondFourth);
}

// Digits 0 to 63 to their characters: a small table, indexed by which range
// of the alphabet a digit falls in, gives what to add to it.
//   index 13: 0 to 25 -> 'A'..'Z'   index 0: 26 to 51 -> 'a'..'z'
//   index 1 to 10: 52 to 61 -> '0'..'9'   index 11: 62 -> '+'   index 12: 63 -> '/'
inline __m128i AsciiOffsets() noexcept
{
    return _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
}

inline __m256i ToAscii(__m256i digits) noexcept
{
    const __m256i below26 = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), digits);
    const __m256i index = _mm256_or_si256(_mm256_subs_epu8(digits, _mm256_set1_epi8(51)),
                                          _mm256_and_si256(below26, _mm256_set1_epi8(13)));
    return _mm256_add_epi8(digits, _mm256_shuffle_epi8(Broadcast(AsciiOffsets()), index));
}

inline __m128i ToAscii(__m128i digits) noexcept
{
    const __m128i below26 = _mm_cmpgt_epi8(_mm_set1_epi8(26), digits);
    const __m128i index = _mm_or_si128(_mm_subs_epu8(digits, _mm_set1_epi8(51)),
                                       _mm_and_si128(below26, _mm_set1_epi8(13)));
    return _mm_add_epi8(digits, _mm_shuffle_epi8(AsciiOffsets(), index));
}

// 24 bytes, 12 in each lane from its start, to their 32 characters.
inline __m256i Encode24(__m256i bytes) noexcept
{
    return ToAscii(SplitDigits(_mm256_shuffle_epi8(bytes, Broadcast(Load(kSpreadFrom0)))));
}

// The 12 bytes from byte 4 of a 16-byte load to their 16 characters.
inline __m128i Encode12(__m128i bytes) noexcept
{
    return ToAscii(SplitDigits(_mm_shuffle_epi8(bytes, Load(kSpreadFrom4))));
}

inline __m128i Load16(const std::uint8_t* p) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m256i LoadTwo12(const std::uint8_t* p) noexcept
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 12), 1);
}

// ---- Decoding

inline __m256i Load32(const std::uint8_t* p) noexcept
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Which bytes are alphabet characters, from two small tables: one gives the
// classes of high nibble for which a low nibble is not in the alphabet, the
// other the class of each high nibble (1: 2x, where only B and F are;
// 2: 3x, 0 to 9; 4: 4x and 6x, all but 0; 8: 5x and 7x, 0 to A; 16: the
// rest, none). A byte is a digit when the two share no bit.
constexpr Table<16> MakeLowNibbleClasses()
{
    Table<16> table{};
    for (int low = 0; low < 16; ++low) {
        table.bytes[low] = static_cast<std::uint8_t>(
            16 | (low != 0xB && low != 0xF ? 1 : 0) | (low > 9 ? 2 : 0) | (low == 0 ? 4 : 0) | (low > 0xA ? 8 : 0));
    }
    return table;
}
constexpr Table<16> kLowNibbleClasses = MakeLowNibbleClasses();

inline __m256i LowNibbleClasses() noexcept
{
    return Broadcast(Load(kLowNibbleClasses));
}

inline __m256i HighNibbleClasses() noexcept
{
    return Broadcast(_mm_setr_epi8(16, 16, 1, 2, 4, 8, 4, 8, 16, 16, 16, 16, 16, 16, 16, 16));
}

// What to add to a character to get its digit, by its high nibble; '/' takes
// entry 1 instead of 2, where '+' is.
inline __m256i DigitOffsets() noexcept
{
    return Broadcast(
        _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0));
}

// 32 digits to their 24 bytes, at the start of the register.
inline __m256i Pack(__m256i digits) noexcept
{
    // Pairs of digits to 12 bits, pairs of those to 24 bits in each 32-bit word.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    // The three bytes of each word, high first, at the start of each lane...
    const __m256i lanes =
        _mm256_shuffle_epi8(words, Broadcast(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)));
    // ...and the two lanes' 12 bytes side by side.
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// Stores exactly the 24 bytes that Pack gives.
inline void Store24(std::uint8_t* out, __m256i bytes) noexcept
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
}

// 16 digits from a 16-byte load to their 12 bytes, stored exactly.
inline void Decode16(std::uint8_t* out, __m128i digits) noexcept
{
    const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi32(0x01400140));
    const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(words,
                                           _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const int last4 = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(out + 8, &last4, 4);
}

// The primitives of the shared loops (see CodecKernelVector.h).
struct Avx2 {
    using Vector = __m256i;
    static constexpr std::size_t kBlock = 32;

    // A line's 57 bytes: 0 to 23 and 24 to 47 two 12-byte halves each, and 45
    // to 56 at the end of a 16-byte load, so nothing past the line is read;
    // their digits 60 to 63 are written twice, the same both times.
    static void EncodeLine(const std::uint8_t* in, std::uint8_t* out) noexcept
    {
        const __m256i first = Encode24(LoadTwo12(in));
        const __m256i second = Encode24(LoadTwo12(in + 24));
        const __m128i last = Encode12(Load16(in + 41));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60), last);
    }

    static __m256i Load(const std::uint8_t* text) noexcept { return Load32(text); }

    static Translated<Avx2> Translate(__m256i text) noexcept
    {
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), _mm256_set1_epi8(0x0F));
        const __m256i low = _mm256_and_si256(text, _mm256_set1_epi8(0x0F));
        const __m256i clash = _mm256_and_si256(_mm256_shuffle_epi8(LowNibbleClasses(), low),
                                               _mm256_shuffle_epi8(HighNibbleClasses(), high));
        // A clash is at most 31: positive as a signed byte.
        const __m256i isOther = _mm256_cmpgt_epi8(clash, _mm256_setzero_si256());
        const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
        const __m256i offsets = _mm256_shuffle_epi8(DigitOffsets(), _mm256_add_epi8(high, slash));
        return {_mm256_add_epi8(text, offsets), static_cast<std::uint32_t>(_mm256_movemask_epi8(isOther))};
    }

    static std::uint64_t LineEnds(__m256i text) noexcept
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi8(text, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(text, _mm256_set1_epi8('\n')))));
    }

    static void Store(std::uint8_t* out, __m256i digits, std::size_t count) noexcept
    {
        if (count == 24) {
            Store24(out, Pack(digits));
            return;
        }
        alignas(32) std::uint8_t decoded[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(decoded), Pack(digits));
        std::memcpy(out, decoded, count);
    }

    // The 76 digits in 32 + 32 + 16, the last overlapping.
    static bool DecodeLine(const std::uint8_t* text, __m256i first, std::uint8_t* out) noexcept
    {
        const Translated<Avx2> middle = Translate(Load32(text + 32));
        const Translated<Avx2> end = Translate(_mm256_castsi128_si256(Load16(text + 60)));
        if (middle.other != 0 || (end.other & 0xFFFF) != 0)
            return false;
        Store24(out, Pack(first));
        Store24(out + 24, Pack(middle.digits));
        Decode16(out + 45, _mm256_castsi256_si128(end.digits));
        return true;
    }
};

}  // namespace

void EncodeLinesAvx2(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept
{
    EncodeLinesWith<Avx2>(in, lines, out);
}

CleanDecoded DecodeCleanAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept
{
    return DecodeCleanWith<Avx2>(in, size, out);
}
