// Every codec kernel this CPU can run, against the scalar kernel on the same
// inputs: one table of kernels, each test run for every row.
#include "CodecKernels.h"
#include "Errors.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes content with the kernel as the file routines do: cut into chunks
// that end at each of cuts, the first decoded in place and each later one
// kDecodeHeadroom bytes after where its output goes, in buffers of exactly
// that size. Nothing for content refused as ill-formed UTF-8.
std::optional<Bytes> DecodeWith(const CodecKernel& kernel, const Bytes& content, const std::vector<std::size_t>& cuts)
{
    Bytes decoded;
    DecoderState state;
    std::size_t start = 0;
    try {
        for (std::size_t cut : cuts) {
            const std::size_t headroom = start == 0 ? 0 : kDecodeHeadroom;
            Bytes buffer(headroom + cut - start);
            std::copy(content.begin() + static_cast<std::ptrdiff_t>(start),
                      content.begin() + static_cast<std::ptrdiff_t>(cut),
                      buffer.begin() + static_cast<std::ptrdiff_t>(headroom));
            const std::size_t count = DecodeChunkWith(kernel, buffer.data(), buffer.data() + headroom, cut - start,
                                                      state);
            decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
            start = cut;
        }
        std::uint8_t last[2];
        const std::size_t count = FinishDecoding(last, state);
        decoded.insert(decoded.end(), last, last + count);
    } catch (const EEncodingError&) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<Bytes> DecodeWith(const CodecKernel& kernel, const Bytes& content)
{
    return DecodeWith(kernel, content, {content.size()});
}

// What EncodeChunk gives with the kernel, in a buffer of exactly that size.
Bytes EncodeWith(const CodecKernel& kernel, const Bytes& bytes)
{
    Bytes encoded(EncodedSize(bytes.size()));
    EncodeChunkWith(kernel, bytes.data(), bytes.size(), encoded.data());
    return encoded;
}

// The scalar encoder in place, as the file routines have used it.
Bytes EncodeInPlace(const Bytes& bytes)
{
    Bytes encoded(EncodedSize(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), encoded.end() - static_cast<std::ptrdiff_t>(bytes.size()));
    EncodeTailInPlace(encoded, bytes.size());
    return encoded;
}

Bytes Concatenated(const Bytes& text, std::size_t at, const std::string& inserted)
{
    Bytes result(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
    result.insert(result.end(), inserted.begin(), inserted.end());
    result.insert(result.end(), text.begin() + static_cast<std::ptrdiff_t>(at), text.end());
    return result;
}

constexpr std::size_t kLongest = 400;  // bytes: seven lines and then some

// Something else in clean text: characters outside the alphabet, ASCII or
// not, which decoding skips; one whose code unit counts as a digit; bytes
// that are not UTF-8, refused.
const std::string kInserts[] = {
    " ",
    "=",
    "\r",
    "\n",
    "\r\n",
    "\t\x01",
    "-_",
    std::string(1, '\0'),
    "\xC4\x80",          // U+0100, low byte 00: skipped
    "\xC5\x81",          // U+0141, low byte 41: counts as "A"
    "\xE2\x82\xAC",      // U+20AC
    "\xF0\x9F\x94\x92",  // U+1F512, a surrogate pair
    "\xFF",              // never in UTF-8
    "\xC3",              // a lead byte without its continuation
};

class Kernel : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        if (!kernel().supported())
            GTEST_SKIP() << kernel().name << " needs " << kernel().needs << ", which this CPU or system lacks";
    }

    static const CodecKernel& kernel() { return CodecKernels()[GetParam()]; }
    static const CodecKernel& scalar() { return ScalarCodecKernel(); }
};

TEST_P(Kernel, EncodesEveryLengthAsTheScalarEncoderInPlace)
{
    for (std::size_t size = 0; size <= kLongest; ++size) {
        SCOPED_TRACE(size);
        const Bytes bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
        EXPECT_EQ(EncodeWith(kernel(), bytes), EncodeInPlace(bytes));
    }
}

TEST_P(Kernel, DecodesCleanTextOfEveryLength)
{
    for (std::size_t size = 0; size <= kLongest; ++size) {
        SCOPED_TRACE(size);
        const Bytes bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
        EXPECT_EQ(DecodeWith(kernel(), EncodeWith(scalar(), bytes)), bytes);
    }
}

// A chunk may end anywhere: inside a group, a line break or a vector block.
TEST_P(Kernel, DecodesCleanTextCutIntoChunksAnywhere)
{
    for (const std::size_t size : {std::size_t{57 * 4}, std::size_t{57 * 4 + 20}, kLongest}) {
        const Bytes bytes = RandomBytes(size, 3);
        const Bytes text = EncodeWith(scalar(), bytes);
        for (std::size_t at = 0; at <= text.size(); ++at) {
            SCOPED_TRACE(testing::Message() << size << " bytes cut at " << at);
            EXPECT_EQ(DecodeWith(kernel(), text, {at, text.size()}), bytes);
        }
        for (std::size_t step = 1; step <= 80; ++step) {
            SCOPED_TRACE(testing::Message() << size << " bytes in chunks of " << step);
            std::vector<std::size_t> cuts;
            for (std::size_t at = step; at < text.size(); at += step)
                cuts.push_back(at);
            cuts.push_back(text.size());
            EXPECT_EQ(DecodeWith(kernel(), text, cuts), bytes);
        }
    }
}

// Lines of any width, broken by LF or CR LF: every line end falls at a
// different place within a group and within a vector block.
TEST_P(Kernel, DecodesLinesOfAnyWidth)
{
    const Bytes bytes = RandomBytes(kLongest, 5);
    Bytes digits;
    for (std::uint8_t c : EncodeWith(scalar(), bytes)) {
        if (c != '\r' && c != '\n')
            digits.push_back(c);
    }
    for (const std::string lineEnd : {"\n", "\r\n", "\r\n\r\n"}) {
        for (std::size_t width = 1; width <= 100; ++width) {
            SCOPED_TRACE(testing::Message() << width << " digits a line");
            Bytes text;
            for (std::size_t at = 0; at < digits.size(); at += width) {
                const std::size_t end = std::min(at + width, digits.size());
                text.insert(text.end(), digits.begin() + static_cast<std::ptrdiff_t>(at),
                            digits.begin() + static_cast<std::ptrdiff_t>(end));
                text.insert(text.end(), lineEnd.begin(), lineEnd.end());
            }
            EXPECT_EQ(DecodeWith(kernel(), text), bytes);
        }
    }
}

// Something else at every place of the text, read whole and cut right there.
TEST_P(Kernel, DecodesTextWithAnythingAtEveryPlaceAsTheScalarKernel)
{
    const Bytes text = EncodeWith(scalar(), RandomBytes(250, 9));
    for (std::size_t at = 0; at <= text.size(); ++at) {
        for (const std::string& inserted : kInserts) {
            SCOPED_TRACE(testing::Message() << "at " << at << ": " << testing::PrintToString(inserted));
            const Bytes noisy = Concatenated(text, at, inserted);
            EXPECT_EQ(DecodeWith(kernel(), noisy), DecodeWith(scalar(), noisy));
            const std::vector<std::size_t> cuts = {at, noisy.size()};
            EXPECT_EQ(DecodeWith(kernel(), noisy, cuts), DecodeWith(scalar(), noisy, cuts));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, testing::Range(std::size_t{0}, CodecKernels().size()), [](const auto& info) {
    return std::string(CodecKernels()[info.param].name);
});

// The fastest kernel this CPU and its system can run, read here from the
// CPU's features rather than from each kernel's own check.
std::string FastestKernelThisCpuRuns()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi"))
        return "avx512vbmi";
    if (__builtin_cpu_supports("avx2"))
        return "avx2";
#endif
    return "scalar";
}

// A slower kernel chosen would still give the right bytes, only some five
// times slower.
TEST(ChosenCodecKernel, IsTheFastestThisCpuRuns)
{
    EXPECT_STREQ(ChosenCodecKernel().name, FastestKernelThisCpuRuns().c_str());
}

// The kernel the codec uses runs here and gives what the scalar one gives:
// every length encoded, its text decoded, and that text with something else
// in it, at a different place for each length.
TEST(ChosenCodecKernel, RunsHereAndAgreesWithTheScalarKernel)
{
    const CodecKernel& chosen = ChosenCodecKernel();
    const CodecKernel& scalar = ScalarCodecKernel();
    ASSERT_TRUE(chosen.supported()) << chosen.name << " needs " << chosen.needs;
    for (std::size_t size = 0; size <= kLongest; ++size) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const Bytes bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
        const Bytes text = EncodeWith(scalar, bytes);
        EXPECT_EQ(EncodeWith(chosen, bytes), text);
        EXPECT_EQ(DecodeWith(chosen, text), DecodeWith(scalar, text));
        for (const std::string& inserted : kInserts) {
            const Bytes noisy = Concatenated(text, size % (text.size() + 1), inserted);
            EXPECT_EQ(DecodeWith(chosen, noisy), DecodeWith(scalar, noisy)) << testing::PrintToString(inserted);
        }
        if (HasFailure())
            break;  // one length's difference says it; the rest would repeat it
    }
}

}  // namespace
