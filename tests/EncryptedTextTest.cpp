#include "EncryptedText.h"
#include "Errors.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string AsText(const ByteBuffer& buffer)
{
    return std::string(buffer.bytes().begin(), buffer.bytes().end());
}

Bytes AsBytes(const ByteBuffer& buffer)
{
    return Bytes(buffer.bytes().begin(), buffer.bytes().end());
}

// Bytes 0, 7, 14, … (i * 7 mod 256): every value of a group's bits turns up.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

struct EncodeCase {
    std::size_t size;
    std::string expected;  // the exact encrypted file; the expected values come from RFC 4648 Base64
};

class EncodeBySize : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeBySize, GivesTheExactFile)
{
    const auto& [size, expected] = GetParam();
    EXPECT_EQ(AsText(EncodeEncryptedText(Pattern(size))), expected);
}

const std::string kLine1 = "AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tng5+71/AMKERgfJi00O0JJUFdeZWxzeoGI";
const std::string kLine2 = "j5adpKuyucDHztXc4+rx+P8GDRQbIikwNz5FTFNaYWhvdn2Ei5KZoKeutbzDytHY3+bt9PsCCRAX";

INSTANTIATE_TEST_SUITE_P(
    BlockAndLineBoundaries, EncodeBySize,
    testing::Values(EncodeCase{0, ""},                                    // an empty file
                    EncodeCase{1, "AA=="},                                // one byte: two digits and "=="
                    EncodeCase{2, "AAc="},                                // two bytes: three digits and "="
                    EncodeCase{3, "AAcO"},                                // a whole group, no padding
                    EncodeCase{56, kLine1.substr(0, 74) + "E="},          // one line, padded, no CR LF
                    EncodeCase{57, kLine1 + "\r\n"},                      // a full line ends in CR LF
                    EncodeCase{58, kLine1 + "\r\njw=="},                  // the next line starts afresh
                    EncodeCase{114, kLine1 + "\r\n" + kLine2 + "\r\n"}),  // two full lines
    [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST(EncodeEncryptedText, FileLayoutHoldsForEverySizeUpTo300)
{
    for (std::size_t size = 0; size <= 300; ++size) {
        SCOPED_TRACE(size);
        const std::string text = AsText(EncodeEncryptedText(RandomBytes(size, static_cast<std::uint32_t>(size))));
        EXPECT_EQ(text.size(), 4 * ((size + 2) / 3) + 2 * (size / 57));
        EXPECT_EQ(text.size(), EncodedSize(size));
        // Every line that ends in CR LF has 76 characters; the file ends in CR LF
        // exactly when the size is a positive multiple of 57.
        std::size_t lineStart = 0;
        for (std::size_t crlf = text.find("\r\n"); crlf != std::string::npos; crlf = text.find("\r\n", lineStart)) {
            EXPECT_EQ(crlf - lineStart, 76u);
            lineStart = crlf + 2;
        }
        const bool endsInCrLf = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        EXPECT_EQ(endsInCrLf, size > 0 && size % 57 == 0);
        EXPECT_EQ(AsBytes(DecodeEncryptedText(ToBytes(text))), RandomBytes(size, static_cast<std::uint32_t>(size)));
    }
}

// Decodes content as a file is read: cut into chunks that end at each of
// cuts, each chunk put kDecodeHeadroom bytes after where its output goes.
Bytes DecodeInChunks(const Bytes& content, const std::vector<std::size_t>& cuts)
{
    Bytes decoded;
    DecoderState state;
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        Bytes buffer(kDecodeHeadroom + cut - start);
        std::copy(content.begin() + start, content.begin() + cut, buffer.begin() + kDecodeHeadroom);
        const std::size_t count = DecodeChunk(buffer.data(), buffer.data() + kDecodeHeadroom, cut - start, state);
        decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + count);
        start = cut;
    }
    std::uint8_t last[2];
    const std::size_t count = FinishDecoding(last, state);
    decoded.insert(decoded.end(), last, last + count);
    return decoded;
}

// Every way of cutting content in two, and cutting it into single bytes.
std::vector<std::vector<std::size_t>> EveryCut(std::size_t size)
{
    std::vector<std::vector<std::size_t>> cuts;
    for (std::size_t at = 0; at <= size; ++at)
        cuts.push_back({at, size});
    std::vector<std::size_t> bytewise;
    for (std::size_t at = 1; at <= size; ++at)
        bytewise.push_back(at);
    if (!bytewise.empty())
        cuts.push_back(bytewise);
    return cuts;
}

struct DecodeCase {
    const char* name;
    std::string content;
    Bytes expected;
};

class DecodeText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, SpellsTheBytes)
{
    EXPECT_EQ(AsBytes(DecodeEncryptedText(ToBytes(GetParam().content))), GetParam().expected);
}

TEST_P(DecodeText, SpellsTheSameBytesWhenReadInChunksCutAnywhere)
{
    const Bytes content = ToBytes(GetParam().content);
    for (const auto& cuts : EveryCut(content.size())) {
        SCOPED_TRACE(testing::Message() << "first cut at " << cuts.front());
        EXPECT_EQ(DecodeInChunks(content, cuts), GetParam().expected);
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeText,
    testing::Values(DecodeCase{"Empty", "", {}}, DecodeCase{"OneGroup", "QUJD", {0x41, 0x42, 0x43}},
                    DecodeCase{"BlankInside", "QU JD", {0x41, 0x42, 0x43}},
                    DecodeCase{"LineBreakInside", "QU\r\nJD", {0x41, 0x42, 0x43}},
                    DecodeCase{"FullPadding", "QQ==", {0x41}}, DecodeCase{"ShortPadding", "QQ=", {0x41}},
                    DecodeCase{"NoPadding", "QQ", {0x41}}, DecodeCase{"OneDigitGivesNothing", "Q", {}},
                    DecodeCase{"PaddingDoesNotStopDecoding", "QQ==QUI=", {0x41, 0x04, 0x14}},
                    DecodeCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBFQUJD", {0x41, 0x42, 0x43}},
                    DecodeCase{"Utf16WithoutMarkIsWellFormed", "Q\0U\0J\0D\0"s, {0x41, 0x42, 0x43}},
                    // U+0141 counts as "A" (0x41): the high byte of a code unit is ignored.
                    DecodeCase{"LowEightBitsOfCodeUnits", "\xC5\x81\xC5\x81", {0x00}},
                    // U+24451 is the surrogate pair D851 DC51: each unit counts as "Q".
                    DecodeCase{"EachUnitOfASurrogatePair", "\xF0\xA4\x91\x91QQ", {0x41, 0x04, 0x10}},
                    DecodeCase{"OtherAlphabetsAndControlsAreSkipped", "Q-_\t\x01QJD", {0x41, 0x02, 0x43}},
                    DecodeCase{"TextNeverWrittenByUs", "Zamkownik", {0x65, 0xA9, 0xA4, 0xA3, 0x09, 0xE2}}),
    [](const auto& info) { return info.param.name; });

struct IllFormedCase {
    const char* name;
    std::string content;
};

class DecodeIllFormedUtf8 : public testing::TestWithParam<IllFormedCase> {};

TEST_P(DecodeIllFormedUtf8, RefusesTheWholeContent)
{
    // Valid digits in front: nothing is decoded when any part is ill-formed.
    const Bytes content = ToBytes("QUJD" + GetParam().content + "QUJD");
    try {
        (void)DecodeEncryptedText(content);
        FAIL() << "no error";
    } catch (const EEncodingError& error) {
        EXPECT_STREQ(error.what(), "No mapping for the Unicode character exists in the target multi-byte code page");
    }
}

TEST_P(DecodeIllFormedUtf8, RefusesTheWholeContentWhenReadInChunksCutAnywhere)
{
    const Bytes content = ToBytes("QUJD" + GetParam().content + "QUJD");
    for (const auto& cuts : EveryCut(content.size())) {
        SCOPED_TRACE(testing::Message() << "first cut at " << cuts.front());
        EXPECT_THROW((void)DecodeInChunks(content, cuts), EEncodingError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeIllFormedUtf8,
    testing::Values(
        IllFormedCase{"StrayContinuation", "\x80"}, IllFormedCase{"LeadC0", "\xC0\x80"},
        IllFormedCase{"LeadC1", "\xC1\xBF"}, IllFormedCase{"LeadF5", "\xF5\x80\x80\x80"},
        IllFormedCase{"ByteFF", "\xFF"}, IllFormedCase{"Utf16ByteOrderMark", "\xFF\xFEQ\0"s},
        IllFormedCase{"MissingContinuation", "\xC3"
                                             "A"},
        IllFormedCase{"OverLongThreeBytes", "\xE0\x80\xAF"}, IllFormedCase{"OverLongFourBytes", "\xF0\x80\x80\xAF"},
        IllFormedCase{"EncodedSurrogate", "\xED\xA0\x80"}, IllFormedCase{"AboveU10FFFF", "\xF4\x90\x80\x80"},
        IllFormedCase{"SingleByteCodePage", "za\xBF\xF3\xB3\xE6"}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeIllFormedUtf8, SequenceCutOffAtTheEnd)
{
    for (const std::string end : {"\xC3", "\xE2\x82", "\xF0\x9F\x94"}) {
        const Bytes content = ToBytes("QUJD" + end);
        EXPECT_THROW((void)DecodeEncryptedText(content), EEncodingError);
        for (const auto& cuts : EveryCut(content.size()))
            EXPECT_THROW((void)DecodeInChunks(content, cuts), EEncodingError);
    }
}

// Characters outside the alphabet anywhere, in any number, change nothing:
// decoding switches between its fast path and its careful path at every one.
TEST(DecodeEncryptedText, SkipsCharactersOutsideTheAlphabetAnywhere)
{
    const std::string fillers[] = {" ", "\r\n", "=", "-", "\xC4\x80" /* U+0100 */, "\xE2\x82\xAC" /* U+20AC */};
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 3u, 57u, 100u, 1000u}) {
        const Bytes original = RandomBytes(size, static_cast<std::uint32_t>(size));
        const std::string clean = AsText(EncodeEncryptedText(original));
        std::string noisy;
        for (char c : clean) {
            while (random() % 4 == 0)
                noisy += fillers[random() % std::size(fillers)];
            noisy += c;
        }
        SCOPED_TRACE(noisy);
        EXPECT_EQ(AsBytes(DecodeEncryptedText(ToBytes(noisy))), original);
        std::vector<std::size_t> cuts;
        for (std::size_t at = random() % 7; at < noisy.size(); at += 1 + random() % 13)
            cuts.push_back(at);
        cuts.push_back(noisy.size());
        EXPECT_EQ(DecodeInChunks(ToBytes(noisy), cuts), original);
    }
}

}  // namespace
