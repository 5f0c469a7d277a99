#include "EncryptedText.h"
#include "Errors.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The encrypted file that content gives with key, built from the codec alone.
Bytes ExpectedEncryptedFile(Bytes content, std::u16string_view key)
{
    ApplyKey(content, key);
    const ByteBuffer encoded = EncodeEncryptedText(content);
    return Bytes(encoded.bytes().begin(), encoded.bytes().end());
}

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

TEST(ApplyKey, InPiecesAtTheirPositionsAsOnTheWhole)
{
    // Key lengths below, at and above the block the key is expanded into.
    for (std::size_t keyLength : {1u, 7u, 4095u, 4096u, 5000u}) {
        std::u16string key(keyLength, u'\0');
        for (std::size_t j = 0; j < keyLength; ++j)
            key[j] = static_cast<char16_t>(j * 131 + 7);
        Bytes whole = RandomBytes(20000, 5);
        Bytes pieces = whole;
        ApplyKey(whole, key);
        for (std::size_t start = 0, length = 1; start < pieces.size(); start += length, length = length * 3 + 1) {
            const std::size_t count = std::min(length, pieces.size() - start);
            ApplyKeyAt(std::span(pieces).subspan(start, count), key, start);
        }
        EXPECT_EQ(pieces, whole) << "key length " << keyLength;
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
        u"   ",                  // blanks are a key like any other
        u"Zażółć gęślą jaźń",    // above U+00FF
        u"a\u0100\u0400b",       // low byte zero: those positions stay as they are
        u"\U0001F511klucz",      // a surrogate pair takes two positions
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

TEST_F(XorFileTest, AWrongKeyGivesOtherBytesAndNoError)
{
    const Bytes content = RandomBytes(300, 2);
    WriteFile(folder / "a", content);
    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"1234");
    XorDecryptFile(U16(folder / "a.enc"), U16(folder / "a.dec"), u"1235");
    const Bytes wrong = ReadFile(folder / "a.dec");
    ASSERT_EQ(wrong.size(), content.size());
    EXPECT_NE(wrong, content);
}

TEST_F(XorFileTest, ReplacesAnExistingTargetAndKeepsItsPermissions)
{
    using fs::perms;
    WriteFile(folder / "a", ToBytes("nowe"));
    // 0666 as well: the umask applies to new files only.
    for (const perms mode : {perms::owner_read | perms::owner_write | perms::group_read,
                             perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                                 perms::others_read | perms::others_write}) {
        WriteFile(folder / "a.enc", ToBytes("stara, dłuższa treść"));
        fs::permissions(folder / "a.enc", mode);
        XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
        EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
        EXPECT_EQ(fs::status(folder / "a.enc").permissions(), mode);
    }
}

TEST_F(XorFileTest, ATargetBehindALinkIsWrittenThroughIt)
{
    WriteFile(folder / "a", ToBytes("abc"));
    WriteFile(folder / "real.enc", ToBytes("old"));
    fs::create_symlink(folder / "real.enc", folder / "link.enc");
    XorEncryptFile(U16(folder / "a"), U16(folder / "link.enc"), u"k");
    EXPECT_TRUE(fs::is_symlink(folder / "link.enc"));
    EXPECT_EQ(ReadFile(folder / "real.enc"), ExpectedEncryptedFile(ToBytes("abc"), u"k"));
}

TEST_F(XorFileTest, ANewTargetIsNoMoreOpenThanItsSource)
{
    using fs::perms;
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const mode_t mode : {0600, 0640, 0644, 0755}) {
        SCOPED_TRACE(mode);
        WriteFile(folder / "a", ToBytes("tajne"));
        fs::permissions(folder / "a", static_cast<perms>(mode));
        fs::remove(folder / "a.enc");
        fs::remove(folder / "a.dec");
        XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
        XorDecryptFile(U16(folder / "a.enc"), U16(folder / "a.dec"), u"k");
        EXPECT_EQ(fs::status(folder / "a.enc").permissions(), static_cast<perms>(mode & ~umask));
        EXPECT_EQ(fs::status(folder / "a.dec").permissions(), static_cast<perms>(mode & ~umask));
    }
}

TEST_F(XorFileTest, AReplacedTargetKeepsItsOwnerAndExtendedAttributes)
{
    WriteFile(folder / "a", ToBytes("nowe"));
    WriteFile(folder / "a.enc", ToBytes("stare"));
    const char value[] = "etykieta";
    if (setxattr((folder / "a.enc").c_str(), "user.zamkownik", value, sizeof value, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(chown((folder / "a.enc").c_str(), kNobody, kNobody), 0);
    }

    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
    EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
    char copied[sizeof value] = {};
    EXPECT_EQ(getxattr((folder / "a.enc").c_str(), "user.zamkownik", copied, sizeof copied),
              static_cast<ssize_t>(sizeof value));
    EXPECT_STREQ(copied, value);
    struct stat status;
    ASSERT_EQ(stat((folder / "a.enc").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, root ? kNobody : geteuid());
}

// A target with another name elsewhere is replaced as a new file: the other
// name keeps the old content.
TEST_F(XorFileTest, OtherHardLinksOfAReplacedTargetKeepTheOldContent)
{
    WriteFile(folder / "a", ToBytes("nowe"));
    WriteFile(folder / "a.enc", ToBytes("stare"));
    fs::create_hard_link(folder / "a.enc", folder / "kopia");
    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
    EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
    EXPECT_EQ(ReadFile(folder / "kopia"), ToBytes("stare"));
}

// The temporary names are short: a target name of the longest length the
// file system allows still works.
TEST_F(XorFileTest, ATargetNameOfTheLongestLengthIsWritten)
{
    const std::string name(255, 'n');
    WriteFile(folder / "a", ToBytes("abc"));
    XorEncryptFile(U16(folder / "a"), U16(folder / name), u"k");
    WriteFile(folder / "a", ToBytes("abcd"));
    XorEncryptFile(U16(folder / "a"), U16(folder / name), u"k");  // over it
    EXPECT_EQ(ReadFile(folder / name), ExpectedEncryptedFile(ToBytes("abcd"), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", name}));
}

TEST_F(XorFileTest, ADanglingLinkAsTargetGetsTheFileItNames)
{
    WriteFile(folder / "a", ToBytes("abc"));
    fs::create_symlink("real.enc", folder / "link.enc");
    XorEncryptFile(U16(folder / "a"), U16(folder / "link.enc"), u"k");
    EXPECT_TRUE(fs::is_symlink(folder / "link.enc"));
    EXPECT_EQ(ReadFile(folder / "real.enc"), ExpectedEncryptedFile(ToBytes("abc"), u"k"));
}

// Devices and pipes that exist under the target's name are written into,
// never replaced by a regular file.
TEST_F(XorFileTest, ADeviceAsTargetIsWrittenIntoAndKept)
{
    WriteFile(folder / "a", ToBytes("abc"));
    if (mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    XorEncryptFile(U16(folder / "a"), U16(folder / "null"), u"k");
    EXPECT_TRUE(fs::is_character_file(folder / "null"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "null"}));
}

TEST_F(XorFileTest, APipeAsTargetGetsTheResult)
{
    const Bytes content = RandomBytes(3000, 9);  // its result fits the pipe's buffer
    WriteFile(folder / "a", content);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);

    // Without a reader nobody would get the result: the create error.
    try {
        XorEncryptFile(U16(folder / "a"), U16(folder / "pipe"), u"k");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + (folder / "pipe").string() + "\". No such device or address");
    }

    const int reader = open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    XorEncryptFile(U16(folder / "a"), U16(folder / "pipe"), u"k");
    Bytes received(10000);
    const ssize_t got = read(reader, received.data(), received.size());
    close(reader);
    received.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    EXPECT_EQ(received, ExpectedEncryptedFile(content, u"k"));
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
}

// A pipe or a file whose size the system does not know is read to its end.
TEST_F(XorFileTest, APipeAsSourceIsReadToItsEnd)
{
    const Bytes content = RandomBytes(300000, 10);  // more than a pipe holds at once
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    {
        std::jthread writer([&] { WriteFile(folder / "pipe", content); });
        XorEncryptFile(U16(folder / "pipe"), U16(folder / "a.enc"), u"klucz");
    }
    XorDecryptFile(U16(folder / "a.enc"), U16(folder / "a.dec"), u"klucz");
    EXPECT_EQ(ReadFile(folder / "a.dec"), content);
}

TEST_F(XorFileTest, AFileOfUnknownSizeIsReadToItsEnd)
{
    // /proc reports a size of 0 for its files.
    XorEncryptFile(u"/proc/self/status", U16(folder / "status.enc"), u"k");
    XorDecryptFile(U16(folder / "status.enc"), U16(folder / "status.dec"), u"k");
    const Bytes status = ReadFile(folder / "status.dec");
    EXPECT_EQ(std::string(status.begin(), status.begin() + 5), "Name:");
}

// In a sticky folder such as /tmp, another user's file cannot be replaced:
// the create error comes before any work is done.
TEST_F(XorFileTest, AnotherUsersFileInAStickyFolderIsRefusedAtOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
    WriteFile(folder / "a", ToBytes("abc"));
    fs::permissions(folder / "a", fs::perms::all);
    WriteFile(folder / "a.enc", ToBytes("cudze"));
    fs::permissions(folder / "a.enc", fs::perms::all);
    EXPECT_EQ(MessageAsUnprivilegedUser([&] { XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k"); }),
              "Cannot create file \"" + (folder / "a.enc").string() + "\". Operation not permitted");
    EXPECT_EQ(ReadFile(folder / "a.enc"), ToBytes("cudze"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
}

// Every file that can be encrypted can be decrypted: the limit of 2^31 - 1
// bytes is on the plain content, and the encrypted file of the largest one
// is about 2.9 GB. Slow; a sparse source keeps it within reach.
TEST_F(XorFileTest, TheLargestContentEncryptsAndDecryptsBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under the sanitizers";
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
    EXPECT_EQ(std::system(("cmp -s " + (folder / "big").string() + " " + (folder / "big.dec").string()).c_str()), 0);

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

// A device without end, read until the content passes the limit.
TEST_F(XorFileTest, AnEndlessSourceStopsAtTheLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    if (mknod((folder / "zero").c_str(), S_IFCHR | 0444, makedev(1, 5)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    EXPECT_THROW(XorEncryptFile(U16(folder / "zero"), U16(folder / "zero.enc"), u"k"), ERangeError);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"zero"});
}

// Each failure: the exact message, an existing target untouched, no file
// left behind that was not there before.
struct FailureCase {
    const char* name;
    bool decrypt;
    std::string source;          // relative to the folder
    std::string target;          // relative to the folder
    std::u16string key;
    std::string expected;        // "{dir}" stands for the folder's full path
    std::function<void(const fs::path& folder)> setUp;
};

class FileFailure : public testing::TestWithParam<FailureCase> {};

std::string Expand(std::string text, const fs::path& folder)
{
    const std::string dir = folder.string();
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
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
        (c.decrypt ? XorDecryptFile : XorEncryptFile)(U16(folder / c.source), U16(folder / c.target), c.key);
    } catch (const Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, Expand(c.expected, folder.path()));
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(ReadFile(folder / "existing.out"), ToBytes("poprzedni wynik"));
}

void WriteSource(const fs::path& folder)
{
    WriteFile(folder / "source", ToBytes("treść"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailure,
    testing::Values(
        FailureCase{"EmptyKey", false, "source", "existing.out", u"", "Klucz nie może być pusty.", WriteSource},
        FailureCase{"MissingSource", false, "missing", "existing.out", u"k",
                    "Cannot open file \"{dir}/missing\". No such file or directory", [](const fs::path&) {}},
        FailureCase{"SourceIsAFolder", false, "sub/../sub", "existing.out", u"k",
                    "Cannot open file \"{dir}/sub\". Is a directory",
                    [](const fs::path& f) { fs::create_directory(f / "sub"); }},
        FailureCase{"TargetIsAFolder", false, "source", "sub", u"k",
                    "Cannot create file \"{dir}/sub\". Is a directory",
                    [](const fs::path& f) {
                        WriteSource(f);
                        fs::create_directory(f / "sub");
                    }},
        FailureCase{"TargetIsReadOnly", false, "source", "existing.out", u"k",
                    "Cannot create file \"{dir}/existing.out\". Permission denied",
                    [](const fs::path& f) {
                        WriteSource(f);
                        fs::permissions(f / "existing.out", fs::perms::owner_read);
                    }},
        FailureCase{"TargetFolderMissing", false, "source", "nowhere/x.enc", u"k",
                    "Cannot create file \"{dir}/nowhere/x.enc\". No such file or directory", WriteSource},
        FailureCase{"TargetIsTheSource", true, "existing.out", "./existing.out", u"k",
                    "Cannot create file \"{dir}/existing.out\". Device or resource busy", [](const fs::path&) {}},
        FailureCase{"TargetIsAHardLinkToTheSource", true, "existing.out", "link.dec", u"k",
                    "Cannot create file \"{dir}/link.dec\". Device or resource busy",
                    [](const fs::path& f) { fs::create_hard_link(f / "existing.out", f / "link.dec"); }},
        FailureCase{"TargetIsALinkLoop", false, "source", "loop", u"k",
                    "Cannot create file \"{dir}/loop\". Too many levels of symbolic links",
                    [](const fs::path& f) {
                        WriteSource(f);
                        fs::create_symlink("loop", f / "loop");
                    }},
        FailureCase{"NotUtf8", true, "source", "existing.out", u"k",
                    "No mapping for the Unicode character exists in the target multi-byte code page",
                    [](const fs::path& f) { WriteFile(f / "source", ToBytes("QUJD\xFF")); }},
        FailureCase{"SourceOf2GiB", false, "huge", "existing.out", u"k", "Range check error",
                    [](const fs::path& f) {
                        WriteFile(f / "huge", {});
                        fs::resize_file(f / "huge", std::uintmax_t{1} << 31);  // sparse
                    }},
        FailureCase{"SourceOf4GiB", false, "huge", "existing.out", u"k", "Range check error",
                    [](const fs::path& f) {
                        WriteFile(f / "huge", {});
                        fs::resize_file(f / "huge", (std::uintmax_t{1} << 32) + 5);
                    }}),
    [](const auto& info) { return info.param.name; });

TEST_F(XorFileTest, PermissionFailuresAsAnUnprivilegedUser)
{
    fs::permissions(folder.path(), fs::perms::all);
    WriteFile(folder / "secret", ToBytes("tajne"));
    fs::permissions(folder / "secret", fs::perms::owner_read);
    fs::create_directory(folder / "locked");
    WriteFile(folder / "readable", ToBytes("jawne"));
    fs::permissions(folder / "readable", fs::perms::all);
    fs::permissions(folder / "locked", fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const auto dir = folder.path().string();

    EXPECT_EQ(MessageAsUnprivilegedUser([&] {
                  XorEncryptFile(U16(folder / "secret"), U16(folder / "secret.enc"), u"k");
              }),
              "Cannot open file \"" + dir + "/secret\". Permission denied");
    EXPECT_EQ(MessageAsUnprivilegedUser([&] {
                  XorEncryptFile(U16(folder / "readable"), U16(folder / "locked/x.enc"), u"k");
              }),
              "Cannot create file \"" + dir + "/locked/x.enc\". Permission denied");
    EXPECT_FALSE(fs::exists(folder / "secret.enc"));
    EXPECT_TRUE(fs::is_empty(folder / "locked"));
}

// A disk that fills up while the result is written: a small tmpfs. An existing
// target on it keeps its content, and the partial result is gone.
TEST_F(XorFileTest, FullDiskKeepsTheExistingTarget)
{
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    WriteFile(folder / "big", RandomBytes(200000, 3));
    WriteFile(disk / "big.enc", ToBytes("poprzedni wynik"));

    std::string message;
    try {
        XorEncryptFile(U16(folder / "big"), U16(disk / "big.enc"), u"k");
    } catch (const EWriteError& error) {
        message = error.what();
    }
    const Bytes left = ReadFile(disk / "big.enc");
    std::vector<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(disk))
        onDisk.push_back(entry.path().filename().string());
    umount(disk.c_str());

    EXPECT_EQ(message, "Stream write error: No space left on device");
    EXPECT_EQ(left, ToBytes("poprzedni wynik"));
    EXPECT_EQ(onDisk, std::vector<std::string>{"big.enc"});
}

TEST_F(XorFileTest, NoTargetIsWrittenWhenTheKeyIsEmpty)
{
    WriteFile(folder / "a", ToBytes("abc"));
    EXPECT_THROW(XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u""), Exception);
    EXPECT_THROW(XorDecryptFile(U16(folder / "missing"), U16(folder / "a.dec"), u""), Exception);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"a"});
}

} // namespace
