// The Base64 kernel (RFC 4648) for AVX-512 with VBMI: 48 bytes to 64 digits
// and 64 digits to 48 bytes at a time, with byte permutes as 64- and 128-entry
// lookup tables and a multishift to cut out the digits (the method of
// Wojciech Muła and Daniel Lemire, "Base64 encoding and decoding at almost
// the speed of a memory copy"). Compiled with -mavx512f -mavx512bw
// -mavx512vl -mavx512vbmi and run only where the CPU has them.
#include "CodecKernelVector.h"

// GCC 12's headers start the results of unmasked AVX-512 intrinsics from a
// deliberately uninitialised register, which its own -Wmaybe-uninitialized
// then reports: a false alarm, silenced for these headers only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

inline __m512i LoadTable(const Table<64>& table) noexcept
{
    return _mm512_load_si512(table.bytes);
}

// ---- Encoding

// The spread order (see MakeSpreadOrder) from byte 0 and from byte 4.
constexpr Table<64> kSpreadFrom0 = MakeSpreadOrder<64>(0);
constexpr Table<64> kSpreadFrom4 = MakeSpreadOrder<64>(4);  // only its first 16 bytes matter

constexpr Table<64> MakeAlphabet()
{
    Table<64> table{};
    for (int i = 0; i < 64; ++i)
        table.bytes[i] = static_cast<std::uint8_t>(kBase64Alphabet[i]);
    return table;
}
constexpr Table<64> kAlphabet = MakeAlphabet();

// In a spread word (b1 | b0 << 8 | b2 << 16 | b1 << 24) the four digits
// start at bits 10, 4, 22 and 16; in the second word of a 64-bit lane, 32
// bits higher. The multishift takes the eight bits from there, the
// alphabet lookup uses their low six.
inline __m512i Encode(__m512i bytes, const Table<64>& spread) noexcept
{
    const __m512i words = _mm512_permutexvar_epi8(LoadTable(spread), bytes);
    const __m512i digits = _mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x3036242A1016040A), words);
    return _mm512_permutexvar_epi8(digits, LoadTable(kAlphabet));
}

// ---- Decoding

// The digit of each 7-bit character, 0x80 for those outside the alphabet.
constexpr Table<64> MakeDigits(int half)
{
    Table<64> table{};
    for (int i = 0; i < 64; ++i)
        table.bytes[i] = 0x80;
    for (int digit = 0; digit < 64; ++digit) {
        const int c = static_cast<unsigned char>(kBase64Alphabet[digit]);
        if (c / 64 == half)
            table.bytes[c % 64] = static_cast<std::uint8_t>(digit);
    }
    return table;
}
constexpr Table<64> kDigitsLow = MakeDigits(0);
constexpr Table<64> kDigitsHigh = MakeDigits(1);

// The bytes of the 24-bit value in each 32-bit word, high first: 48 bytes.
constexpr Table<64> MakePackOrder()
{
    Table<64> order{};
    for (int j = 0; j < 48; ++j)
        order.bytes[j] = static_cast<std::uint8_t>(4 * (j / 3) + 2 - j % 3);
    return order;
}
constexpr Table<64> kPackOrder = MakePackOrder();

// 64 digits to their 48 bytes, at the start of the register.
inline __m512i Pack(__m512i digits) noexcept
{
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi32(0x01400140));
    const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    return _mm512_permutexvar_epi8(LoadTable(kPackOrder), words);
}

// Stores exactly the 48 bytes that Pack gives.
inline void Store48(std::uint8_t* out, __m512i bytes) noexcept
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(bytes, 2));
}

// The primitives of the shared loops (see CodecKernelVector.h).
struct Avx512 {
    using Vector = __m512i;
    static constexpr std::size_t kBlock = 64;

    // A line's 57 bytes: 0 to 47 in one masked load, 45 to 56 at the end of a
    // 16-byte load, so nothing past the line is read; their digits 60 to 63
    // are written twice, the same both times.
    static void EncodeLine(const std::uint8_t* in, std::uint8_t* out) noexcept
    {
        const __m512i first = Encode(_mm512_maskz_loadu_epi8(0x0000FFFFFFFFFFFF, in), kSpreadFrom0);
        const __m512i last = Encode(_mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 41))),
                                    kSpreadFrom4);
        _mm512_storeu_si512(out, first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60), _mm512_castsi512_si128(last));
    }

    static __m512i Load(const std::uint8_t* text) noexcept { return _mm512_loadu_si512(text); }

    static Translated<Avx512> Translate(__m512i text) noexcept
    {
        // The permute looks at the low seven bits; bytes from 0x80 up are
        // caught by their own top bit.
        const __m512i digits = _mm512_permutex2var_epi8(LoadTable(kDigitsLow), text, LoadTable(kDigitsHigh));
        return {digits, _mm512_movepi8_mask(_mm512_or_si512(digits, text))};
    }

    static std::uint64_t LineEnds(__m512i text) noexcept
    {
        return _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('\r')) |
               _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('\n'));
    }

    static void Store(std::uint8_t* out, __m512i digits, std::size_t count) noexcept
    {
        if (count == 48)
            Store48(out, Pack(digits));
        else
            _mm512_mask_storeu_epi8(out, (std::uint64_t{1} << count) - 1, Pack(digits));
    }

    // The 76 digits in 64 + 64, the second from digit 12: bytes 9 to 56 of
    // the line, of which it stores the last 16.
    static bool DecodeLine(const std::uint8_t* text, __m512i first, std::uint8_t* out) noexcept
    {
        const Translated<Avx512> rest = Translate(Load(text + 12));
        if (rest.other != 0)
            return false;
        Store48(out, Pack(first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 41), _mm512_extracti32x4_epi32(Pack(rest.digits), 2));
        return true;
    }
};

}  // namespace

void EncodeLinesAvx512(const std::uint8_t* in, std::size_t lines, std::uint8_t* out) noexcept
{
    EncodeLinesWith<Avx512>(in, lines, out);
}

CleanDecoded DecodeCleanAvx512(const std::uint8_t* in, std::size_t size, std::uint8_t* out) noexcept
{
    return DecodeCleanWith<Avx512>(in, size, out);
}
