// How the file routines meet what only POSIX systems have: devices, pipes,
// /proc, permission bits, owners, extended attributes, symbolic links, sticky
// folders, another user, a small tmpfs.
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

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

class PosixFiles : public testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(PosixFiles, ReplacesAnExistingTargetAndKeepsItsPermissions)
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

TEST_F(PosixFiles, ATargetBehindALinkIsWrittenThroughIt)
{
    WriteFile(folder / "a", ToBytes("abc"));
    WriteFile(folder / "real.enc", ToBytes("old"));
    fs::create_symlink(folder / "real.enc", folder / "link.enc");
    XorEncryptFile(U16(folder / "a"), U16(folder / "link.enc"), u"k");
    EXPECT_TRUE(fs::is_symlink(folder / "link.enc"));
    EXPECT_EQ(ReadFile(folder / "real.enc"), ExpectedEncryptedFile(ToBytes("abc"), u"k"));
}

TEST_F(PosixFiles, ANewTargetIsNoMoreOpenThanItsSource)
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

TEST_F(PosixFiles, AReplacedTargetKeepsItsOwnerAndExtendedAttributes)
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
TEST_F(PosixFiles, OtherHardLinksOfAReplacedTargetKeepTheOldContent)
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
TEST_F(PosixFiles, ATargetNameOfTheLongestLengthIsWritten)
{
    const std::string name(255, 'n');
    WriteFile(folder / "a", ToBytes("abc"));
    XorEncryptFile(U16(folder / "a"), U16(folder / name), u"k");
    WriteFile(folder / "a", ToBytes("abcd"));
    XorEncryptFile(U16(folder / "a"), U16(folder / name), u"k");  // over it
    EXPECT_EQ(ReadFile(folder / name), ExpectedEncryptedFile(ToBytes("abcd"), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", name}));
}

TEST_F(PosixFiles, ADanglingLinkAsTargetGetsTheFileItNames)
{
    WriteFile(folder / "a", ToBytes("abc"));
    fs::create_symlink("real.enc", folder / "link.enc");
    XorEncryptFile(U16(folder / "a"), U16(folder / "link.enc"), u"k");
    EXPECT_TRUE(fs::is_symlink(folder / "link.enc"));
    EXPECT_EQ(ReadFile(folder / "real.enc"), ExpectedEncryptedFile(ToBytes("abc"), u"k"));
}

// Devices and pipes that exist under the target's name are written into,
// never replaced by a regular file.
TEST_F(PosixFiles, ADeviceAsTargetIsWrittenIntoAndKept)
{
    WriteFile(folder / "a", ToBytes("abc"));
    if (mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    XorEncryptFile(U16(folder / "a"), U16(folder / "null"), u"k");
    EXPECT_TRUE(fs::is_character_file(folder / "null"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "null"}));
}

TEST_F(PosixFiles, APipeAsTargetGetsTheResult)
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
TEST_F(PosixFiles, APipeAsSourceIsReadToItsEnd)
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

TEST_F(PosixFiles, AFileOfUnknownSizeIsReadToItsEnd)
{
    // /proc reports a size of 0 for its files.
    XorEncryptFile(u"/proc/self/status", U16(folder / "status.enc"), u"k");
    XorDecryptFile(U16(folder / "status.enc"), U16(folder / "status.dec"), u"k");
    const Bytes status = ReadFile(folder / "status.dec");
    EXPECT_EQ(std::string(status.begin(), status.begin() + 5), "Name:");
}

// In a sticky folder such as /tmp, another user's file cannot be replaced:
// the create error comes before any work is done.
TEST_F(PosixFiles, AnotherUsersFileInAStickyFolderIsRefusedAtOnce)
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
TEST_F(PosixFiles, AnEndlessSourceStopsAtTheLimit)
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
TEST_F(PosixFiles, PermissionFailuresAsAnUnprivilegedUser)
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
TEST_F(PosixFiles, FullDiskKeepsTheExistingTarget)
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

TEST_F(PosixFiles, ALinkLoopAsTargetIsRefused)
{
    WriteFile(folder / "a", ToBytes("abc"));
    fs::create_symlink("loop", folder / "loop");
    try {
        XorEncryptFile(U16(folder / "a"), U16(folder / "loop"), u"k");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + folder.path().string() + "/loop\". Too many levels of symbolic links");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "loop"}));
}

TEST(IsExistingFile, ALinkToAnUnreadableFileFails)
{
    TemporaryFolder folder;
    fs::permissions(folder.path(), fs::perms::all);
    WriteFile(folder / "secret", ToBytes("x"));
    fs::permissions(folder / "secret", fs::perms::owner_read);
    fs::create_symlink(folder / "secret", folder / "link");
    EXPECT_EQ(MessageAsUnprivilegedUser([&] {
                  if (IsExistingFile(U16(folder / "link")))
                      throw std::runtime_error("passed");
                  if (!IsExistingFile(U16(folder / "secret")))
                      throw std::runtime_error("a plain file needs no read access");
              }),
              "");
}

} // namespace
