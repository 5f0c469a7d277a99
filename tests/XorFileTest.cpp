#include "EncryptedText.h"
#include "Errors.h"
#include "KeyStream.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(ApplyKey, RepeatsTheLowBytesOfTheKeyFromTheFirstByte)
{
    // Lengths around the block the key is expanded into.
    for (std::size_t keyLength : {1u, 3u, 7u, 64u, 4095u, 4096u, 5000u}) {
        std::u16string key(keyLength, u'\0');
        for (std::size_t j = 0; j < keyLength; ++j)
            key[j] = static_cast<char16_t>(0x0100 * (j % 3) + j * 31 + 1);
        for (std::size_t size : {0u, 1u, 4095u, 10000u}) {
            SCOPED_TRACE(testing::Message() << "key " << keyLength << ", size " << size);
            Bytes zeros(size, 0);
            ApplyKey(zeros, key);
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(zeros[i], static_cast<std::uint8_t>(key[i % keyLength])) << i;
        }
    }
}

// ApplyKeyAt and a KeyStream, on pieces at their positions, do what ApplyKey
// does on the whole.
TEST(ApplyKey, InPiecesAtTheirPositionsAsOnTheWhole)
{
    // Key lengths below, at and above the block the key is expanded into.
    for (std::size_t keyLength : {1u, 7u, 4095u, 4096u, 5000u}) {
        std::u16string key(keyLength, u'\0');
        for (std::size_t j = 0; j < keyLength; ++j)
            key[j] = static_cast<char16_t>(j * 131 + 7);
        Bytes whole = RandomBytes(20000, 5);
        Bytes pieces = whole;
        Bytes streamed = whole;
        ApplyKey(whole, key);
        const KeyStream keys(key);
        for (std::size_t start = 0, length = 1; start < pieces.size(); start += length, length = length * 3 + 1) {
            const std::size_t count = std::min(length, pieces.size() - start);
            ApplyKeyAt(std::span(pieces).subspan(start, count), key, start);
            keys.apply(std::span(streamed).subspan(start, count), start);
        }
        EXPECT_EQ(pieces, whole) << "key length " << keyLength;
        EXPECT_EQ(streamed, whole) << "key length " << keyLength;
    }
}

class XorFileTest : public testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(XorFileTest, RoundTripsAnyContentWithAnyKey)
{
    const std::u16string keys[] = {
        u"1234",
        u"   ",                // blanks are a key like any other
        u"Zażółć gęślą jaźń",  // above U+00FF
        u"a\u0100\u0400b",     // low byte zero: those positions stay as they are
        u"\U0001F511klucz",    // a surrogate pair takes two positions
        std::u16string(5000, u'k') + u"x",
    };
    const fs::path plain = folder / "plik.bin";
    const fs::path encrypted = folder / "plik.bin.enc";
    const fs::path decrypted = folder / "plik.bin.dec";
    std::uint32_t seed = 0;
    for (const auto& key : keys) {
        for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 113u, 114u, 115u, 1000u, 12295u}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", key length " << key.size());
            const Bytes content = RandomBytes(size, ++seed);
            WriteFile(plain, content);
            XorEncryptFile(U16(plain), U16(encrypted), key);
            EXPECT_EQ(ReadFile(encrypted), ExpectedEncryptedFile(content, key));
            XorDecryptFile(U16(encrypted), U16(decrypted), key);
            EXPECT_EQ(ReadFile(decrypted), content);
        }
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"plik.bin", "plik.bin.dec", "plik.bin.enc"}));
}

// Chunk by chunk, the routines give what the whole-buffer codec gives, at
// every size around the chunk and the line, with keys shorter and longer than
// the key block. A case per key length: they run side by side.
class StreamingTest : public testing::TestWithParam<std::size_t> {
protected:
    TemporaryFolder folder;
};

TEST_P(StreamingTest, EqualsTheWholeBuffer)
{
    constexpr std::size_t kChunk = kFileChunkSize;
    const std::size_t sizes[] = {kChunk - 57, kChunk - 1, kChunk, kChunk + 1, kChunk + 57, 2 * kChunk + 58};
    const std::size_t keyLength = GetParam();
    std::u16string key(keyLength, u'\0');
    for (std::size_t j = 0; j < keyLength; ++j)
        key[j] = static_cast<char16_t>(j * 7919 + 3);
    auto seed = static_cast<std::uint32_t>(100 + keyLength);
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const Bytes content = RandomBytes(size, ++seed);
        WriteFile(folder / "a", content);
        XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), key);
        EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(content, key));
        XorDecryptFile(U16(folder / "a.enc"), U16(folder / "a.dec"), key);
        EXPECT_TRUE(ReadFile(folder / "a.dec") == content);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, StreamingTest, testing::Values<std::size_t>(1, 3, 4096, 5001));

// An encrypted file with other characters standing across the chunk
// boundaries decrypts as it would decoded whole.
TEST_F(XorFileTest, CharactersAcrossChunkBoundariesDecryptAsTheWholeWould)
{
    constexpr std::size_t kChunk = kFileChunkSize;
    // U+0141 (C5 81) counts as "A"; "€" (E2 82 AC) and "=" count for nothing.
    const Bytes content = RandomBytes(2 * kChunk, 7);
    Bytes noisy = ExpectedEncryptedFile(content, u"k");
    // Each sequence starts on a chunk's last byte; the later boundary first,
    // so that the earlier one is where it was.
    for (const auto& [boundary, noise] :
         {std::pair{2 * kChunk, ToBytes("\xC5\x81")}, std::pair{kChunk, ToBytes("\xE2\x82\xAC=")}})
        noisy.insert(noisy.begin() + static_cast<std::ptrdiff_t>(boundary - 1), noise.begin(), noise.end());
    WriteFile(folder / "noisy.enc", noisy);
    XorDecryptFile(U16(folder / "noisy.enc"), U16(folder / "noisy.dec"), u"k");
    const ByteBuffer whole = DecodeEncryptedText(noisy);
    Bytes expected(whole.bytes().begin(), whole.bytes().end());
    ApplyKey(expected, u"k");
    EXPECT_TRUE(ReadFile(folder / "noisy.dec") == expected);
}

TEST_F(XorFileTest, OnlyTheLowEightBitsOfTheKeyCount)
{
    const Bytes content = RandomBytes(500, 1);
    WriteFile(folder / "a", content);
    XorEncryptFile(U16(folder / "a"), U16(folder / "latin.enc"), u"ABC");
    XorEncryptFile(U16(folder / "a"), U16(folder / "wide.enc"), u"\u0141\u0142\u0243");
    EXPECT_EQ(ReadFile(folder / "latin.enc"), ReadFile(folder / "wide.enc"));

    // A key whose units all end in a zero byte leaves the content as it is.
    XorEncryptFile(U16(folder / "a"), U16(folder / "plain.enc"), u"\u0100\u0400");
    EXPECT_EQ(ReadFile(folder / "plain.enc"), ExpectedEncryptedFile(content, u""));
}

// Decrypting with a wrong key is no error: it applies that key to what
// encryption gave, leaving the content with both keys on it.
TEST_F(XorFileTest, AWrongKeyGivesTheContentWithBothKeysAndNoError)
{
    const Bytes content = RandomBytes(300, 2);
    WriteFile(folder / "a", content);
    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"1234");
    XorDecryptFile(U16(folder / "a.enc"), U16(folder / "a.dec"), u"wrong");
    Bytes expected = content;
    ApplyKey(expected, u"1234");
    ApplyKey(expected, u"wrong");
    EXPECT_EQ(ReadFile(folder / "a.dec"), expected);
}

TEST_F(XorFileTest, TheLargestContentEncryptsAndDecryptsBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32)
    GTEST_SKIP() << "too slow under the sanitizers and under Wine";
#endif
    const std::uint64_t size = INT32_MAX;
    const Bytes head = RandomBytes(100000, 11);
    const Bytes tail = RandomBytes(100000, 12);
    {
        std::fstream file(folder / "big", std::ios::binary | std::ios::out);
        file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        file.seekp(static_cast<std::streamoff>(size - tail.size()));
        file.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    }
    ASSERT_EQ(fs::file_size(folder / "big"), size);
    XorEncryptFile(U16(folder / "big"), U16(folder / "big.enc"), u"klucz");
    EXPECT_EQ(fs::file_size(folder / "big.enc"), EncodedSize(size));
    XorDecryptFile(U16(folder / "big.enc"), U16(folder / "big.dec"), u"klucz");
    ASSERT_EQ(fs::file_size(folder / "big.dec"), size);
    EXPECT_TRUE(SameContent(folder / "big", folder / "big.dec"));

    // One more group of digits makes the decoded content 2^31 bytes or more.
    {
        std::ofstream more(folder / "big.enc", std::ios::binary | std::ios::app);
        more << "QUJD";
    }
    fs::remove(folder / "big");
    EXPECT_THROW(XorDecryptFile(U16(folder / "big.enc"), U16(folder / "big.dec"), u"klucz"), ERangeError);
    EXPECT_EQ(fs::file_size(folder / "big.dec"), size);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"big.dec", "big.enc"}));
}

// Progress comes between chunks, up to the whole source; a run stopped there
// leaves the target as it was and nothing else behind.
TEST_F(XorFileTest, ProgressIsToldAndCanStopTheRun)
{
    const Bytes content = RandomBytes(3'000'000, 13);  // a few chunks
    WriteFile(folder / "a", content);
    std::vector<std::uint64_t> seen;
    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k",
                   [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                       EXPECT_EQ(total, content.size());
                       seen.push_back(done);
                       return true;
                   });
    // Told between chunks, not only at the end, and up to the whole source.
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front(), content.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), content.size());

    WriteFile(folder / "b", ToBytes("poprzedni wynik"));
    for (const auto routine : {XorEncryptFile, XorDecryptFile}) {
        // Stopped at the second report, once something was written: no report after that.
        int calls = 0;
        bool toldAfterTheStop = false;
        EXPECT_THROW(routine(
                         U16(folder / (routine == XorEncryptFile ? "a" : "a.enc")), U16(folder / "b"), u"k",
                         [&](std::uint64_t, std::optional<std::uint64_t>) {
                             toldAfterTheStop = toldAfterTheStop || calls >= 2;
                             return ++calls < 2;
                         },
                         nullptr, nullptr, ExistingTarget::Replace),
                     EAbort);
        EXPECT_FALSE(toldAfterTheStop);
        EXPECT_EQ(ReadFile(folder / "b"), ToBytes("poprzedni wynik"));
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc", "b"}));
    }

    // A stop signal raised from another thread mid-run stops it the same way.
    for (const auto routine : {XorEncryptFile, XorDecryptFile}) {
        StopSignal stop;
        int calls = 0;
        EXPECT_THROW(routine(
                         U16(folder / (routine == XorEncryptFile ? "a" : "a.enc")), U16(folder / "b"), u"k",
                         [&](std::uint64_t, std::optional<std::uint64_t>) {
                             if (++calls == 1)
                                 std::thread([&] { stop.Stop(); }).join();
                             return true;
                         },
                         &stop, nullptr, ExistingTarget::Replace),
                     EAbort);
        EXPECT_EQ(ReadFile(folder / "b"), ToBytes("poprzedni wynik"));
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc", "b"}));
    }

    // And once every byte is written, while the result is flushed to the
    // disk: an old target stays, a new one never shows.
    for (const auto routine : {XorEncryptFile, XorDecryptFile}) {
        for (const char* target : {"b", "c"}) {
            StopSignal stop;
            bool flushing = false;
            const Progress stopWhileFlushing([](std::uint64_t, std::optional<std::uint64_t>) { return true; },
                                             [&] {
                                                 flushing = true;
                                                 stop.Stop();
                                             });
            EXPECT_THROW(routine(U16(folder / (routine == XorEncryptFile ? "a" : "a.enc")), U16(folder / target), u"k",
                                 stopWhileFlushing, &stop, nullptr, ExistingTarget::Replace),
                         EAbort);
            EXPECT_TRUE(flushing);
            EXPECT_EQ(ReadFile(folder / "b"), ToBytes("poprzedni wynik"));
            EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc", "b"}));
        }
    }
}

// Asked never to replace, a run keeps whatever has the target's name: a file
// there at the start, refused before anything is read, or one that another
// program makes during the run, which a run that replaces would replace at
// its end; a link that leads nowhere too, which is never written through.
// Either way nothing of the result is left.
struct KeptTargetCase {
    const char* name;
    bool decrypt;
    bool madeDuringTheRun;
    bool danglingLink = false;  // there at the start, instead of a file
};

class KeptTarget : public testing::TestWithParam<KeptTargetCase> {};

TEST_P(KeptTarget, StaysAsItWasAndNothingElseIsLeft)
{
    const KeptTargetCase& c = GetParam();
    TemporaryFolder folder;
    const Bytes content = RandomBytes(3 << 20, 17);  // a few chunks: progress comes before the end
    WriteFile(folder / "source", c.decrypt ? ExpectedEncryptedFile(content, u"k") : content);
    const Bytes theirs = ToBytes("cudzy plik");
    if (c.danglingLink && !MakeSymbolicLink(folder / "nowhere", folder / "target"))
        GTEST_SKIP() << "no symbolic link can be made here (Wine makes none)";
    if (!c.madeDuringTheRun && !c.danglingLink)
        WriteFile(folder / "target", theirs);
    bool made = false;
    const auto makeTheirs = [&](std::uint64_t, std::optional<std::uint64_t>) {
        if (!made)
            WriteFile(folder / "target", theirs);
        made = true;
        return true;
    };
    EXPECT_THROW((c.decrypt ? XorDecryptFile : XorEncryptFile)(U16(folder / "source"), U16(folder / "target"), u"k",
                                                               makeTheirs, nullptr, nullptr, ExistingTarget::Keep),
                 ETargetExists);
    EXPECT_EQ(made, c.madeDuringTheRun);
    if (c.danglingLink)
        EXPECT_EQ(fs::read_symlink(folder / "target"), folder / "nowhere");
    else
        EXPECT_EQ(ReadFile(folder / "target"), theirs);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptTarget,
                         testing::Values(KeptTargetCase{"EncryptThereAtTheStart", false, false},
                                         KeptTargetCase{"EncryptMadeDuringTheRun", false, true},
                                         KeptTargetCase{"DecryptMadeDuringTheRun", true, true},
                                         KeptTargetCase{"DecryptOverALinkToNowhere", true, false, true}),
                         [](const auto& info) { return info.param.name; });

// Each failure: the exact message, an existing target untouched, no file
// left behind that was not there before. An open or create message names the
// full path and the system's own text for the error, which differ by system.
struct FailureCase {
    const char* name;
    bool decrypt;
    std::string source;  // relative to the folder
    std::string target;  // relative to the folder
    std::u16string key;
    std::string expected;     // the whole message, or "open" / "create" for those
    std::string messagePath;  // relative to the folder: the path an open or create message names
    int posixError;
    int windowsError;
    std::function<void(const fs::path& folder)> setUp;
};

class FileFailure : public testing::TestWithParam<FailureCase> {};

std::string ExpectedMessage(const FailureCase& c, const fs::path& folder)
{
    if (c.expected != "open" && c.expected != "create")
        return c.expected;
#ifdef _WIN32
    const int error = c.windowsError;
#else
    const int error = c.posixError;
#endif
    const std::string text = TrimmedSystemText(error);
    return (c.expected == "open" ? "Cannot open file \"" : "Cannot create file \"") +
           FullPathText(U16(folder / c.messagePath)) + "\". " + text;
}

TEST_P(FileFailure, RaisesItsMessageAndLeavesTheDiskAsItWas)
{
    const FailureCase& c = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "existing.out", ToBytes("poprzedni wynik"));
    c.setUp(folder.path());
    const auto before = folder.entries();

    std::string message;
    try {
        (c.decrypt ? XorDecryptFile : XorEncryptFile)(U16(folder / c.source), U16(folder / c.target), c.key, {},
                                                      nullptr, nullptr, ExistingTarget::Replace);
    } catch (const Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, ExpectedMessage(c, folder.path()));
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(ReadFile(folder / "existing.out"), ToBytes("poprzedni wynik"));
}

void WriteSource(const fs::path& folder)
{
    WriteFile(folder / "source", ToBytes("treść"));
}

// Error codes: errno values, and Windows' ERROR_FILE_NOT_FOUND (2),
// ERROR_PATH_NOT_FOUND (3), ERROR_ACCESS_DENIED (5), ERROR_SHARING_VIOLATION (32).
INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailure,
    testing::Values(
        FailureCase{"EmptyKey", false, "source", "existing.out", u"", "Empty key", "", 0, 0, WriteSource},
        // The key is checked before the source is opened.
        FailureCase{"EmptyKeyAndAMissingSource", true, "missing", "existing.out", u"", "Empty key", "", 0, 0,
                    [](const fs::path&) {}},
        FailureCase{"MissingSource", false, "missing", "existing.out", u"k", "open", "missing", ENOENT, 2,
                    [](const fs::path&) {}},
        FailureCase{"SourceIsAFolder", false, "sub/../sub", "existing.out", u"k", "open", "sub", EISDIR, 5,
                    [](const fs::path& f) { fs::create_directory(f / "sub"); }},
        FailureCase{"TargetIsAFolder", false, "source", "sub", u"k", "create", "sub", EISDIR, 5,
                    [](const fs::path& f) {
                        WriteSource(f);
                        fs::create_directory(f / "sub");
                    }},
        FailureCase{"TargetFolderMissing", false, "source", "nowhere/x.enc", u"k", "create", "nowhere/x.enc", ENOENT, 3,
                    WriteSource},
        FailureCase{"TargetIsTheSource", true, "existing.out", "./existing.out", u"k", "create", "existing.out", EBUSY,
                    32, [](const fs::path&) {}},
        FailureCase{"TargetIsAHardLinkToTheSource", true, "existing.out", "link.dec", u"k", "create", "link.dec", EBUSY,
                    32, [](const fs::path& f) { fs::create_hard_link(f / "existing.out", f / "link.dec"); }},
        FailureCase{"NotUtf8", true, "source", "existing.out", u"k",
                    "No mapping for the Unicode character exists in the target multi-byte code page", "", 0, 0,
                    [](const fs::path& f) { WriteFile(f / "source", ToBytes("QUJD\xFF")); }},
        FailureCase{"SourceOf2GiB", false, "huge", "existing.out", u"k", "Range check error", "", 0, 0,
                    [](const fs::path& f) { SetLengthWithoutWriting(f / "huge", std::uintmax_t{1} << 31); }},
        FailureCase{"SourceOf4GiB", false, "huge", "existing.out", u"k", "Range check error", "", 0, 0,
                    [](const fs::path& f) { SetLengthWithoutWriting(f / "huge", (std::uintmax_t{1} << 32) + 5); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
