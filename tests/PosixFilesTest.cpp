// How the file routines meet what only POSIX systems have: devices, pipes,
// /proc, permission bits, owners, extended attributes, symbolic links, sticky
// folders, another user, a small tmpfs.
#include "Errors.h"
#include "ProcessSetup.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

class PosixFiles : public testing::Test {
protected:
    TemporaryFolder folder;
};

// Descriptors 0 to 2 that the process was started without are held from
// its set-up on, so that no file it opens becomes its standard input, output
// or error; using them still fails as it would have.
TEST(ProcessSetup, HoldsTheStandardDescriptorsTheProcessStartedWithout)
{
    const pid_t child = fork();
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        PrepareProcess();
        const int opened = open("/dev/null", O_RDWR);
        char byte = 0;
        const bool readFails = read(STDIN_FILENO, &byte, 1) < 0 && errno == EBADF;
        const bool writeFails = write(STDOUT_FILENO, &byte, 1) < 0 && errno == EBADF;
        _exit(opened > STDERR_FILENO && readFails && writeFails ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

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
    // Only root (CAP_SYS_ADMIN) may list the trusted namespace: there it is kept as any other.
    if (root) {
        ASSERT_EQ(setxattr((folder / "a.enc").c_str(), "trusted.zamkownik", value, sizeof value, 0), 0);
    }
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(chown((folder / "a.enc").c_str(), kNobody, kNobody), 0);
    }

    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
    EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
    for (const char* name : {"user.zamkownik", root ? "trusted.zamkownik" : "user.zamkownik"}) {
        char copied[sizeof value] = {};
        EXPECT_EQ(getxattr((folder / "a.enc").c_str(), name, copied, sizeof copied), static_cast<ssize_t>(sizeof value))
            << name;
        EXPECT_STREQ(copied, value);
    }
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

// A folder whose path leaves less room than the target's name needs for a
// hidden name beside it: replacing the target there works as creating it.
TEST_F(PosixFiles, ATargetInAFolderOfTheLongestPathIsReplaced)
{
    constexpr std::size_t kFolderLength = PATH_MAX - 16;  // "/a.enc" fits, "/.zamkownik-xxxxxx" not
    fs::path deep = folder.path();
    while (deep.string().size() < kFolderLength)
        deep /= std::string(std::min<std::size_t>(200, kFolderLength - deep.string().size() - 1), 'd');
    ASSERT_EQ(deep.string().size(), kFolderLength);
    fs::create_directories(deep);
    for (const std::string content : {"pierwszy", "drugi"}) {
        WriteFile(deep / "a", ToBytes(content));
        XorEncryptFile(U16(deep / "a"), U16(deep / "a.enc"), u"k");
        EXPECT_EQ(ReadFile(deep / "a.enc"), ExpectedEncryptedFile(ToBytes(content), u"k"));
    }
    EXPECT_EQ(EntriesOf(deep), (std::vector<std::string>{"a", "a.enc"}));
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

// In a sticky folder the sweep for leftovers does not even open another
// user's file that it could not remove, unless the folder is ours; thousands
// of them would slow every run. Seen through inotify: no time is measured.
struct StickyLeftover {
    const char* name;
    uid_t folderOwner;
    uid_t leftoverOwner;
    bool removed;
};

constexpr uid_t kNobody = 65534;

class LeftoverInAStickyFolder : public testing::TestWithParam<StickyLeftover> {};

TEST_P(LeftoverInAStickyFolder, IsOpenedOnlyWhereItCanBeRemoved)
{
    const StickyLeftover& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    TemporaryFolder folder;
    fs::permissions(folder.path(), fs::perms::all);
    WriteFile(folder / "a", ToBytes("abc"));
    fs::permissions(folder / "a", fs::perms::all);
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path leftover = shared / ".zamkownik-a1b2c3";
    WriteFile(leftover, ToBytes("stary wynik"));
    ASSERT_EQ(chown(leftover.c_str(), c.leftoverOwner, c.leftoverOwner), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, shared.c_str(), IN_OPEN), 0);

    EXPECT_EQ(MessageAsUnprivilegedUser([&] { XorEncryptFile(U16(folder / "a"), U16(shared / "a.enc"), u"k"); }), "");

    bool opened = false;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (const char* next = events; next < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(next);
            opened = opened || (event->len != 0 && leftover.filename() == event->name);
            next += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(opened, c.removed);
    EXPECT_EQ(fs::exists(leftover), !c.removed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftoverInAStickyFolder,
                         testing::Values(StickyLeftover{"AnotherUsers", 0, 4242, false},
                                         StickyLeftover{"AnotherUsersInOurFolder", kNobody, 4242, true},
                                         StickyLeftover{"Ours", 0, kNobody, true}),
                         [](const auto& info) { return info.param.name; });

// Every file that can be encrypted can be decrypted: the limit of 2^31 - 1
// bytes is on the plain content, and the encrypted file of the largest one
// is about 2.9 GB. Slow; a sparse source keeps it within reach.
TEST_F(PosixFiles, AnEndlessSourceStopsAtTheLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
        EXPECT_EQ(error.what(),
                  "Cannot create file \"" + folder.path().string() + "/loop\". Too many levels of symbolic links");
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

// --- Targets that name a descriptor of ours ----------------------------------

// /dev/stdout and its kin lead to the file open behind the descriptor: that
// file is written through the descriptor, at its offset, and never replaced,
// so a log opened for appending keeps what came before and gets what comes
// after.
struct DescriptorName {
    const char* name;
    int descriptor;  // the number the log is opened under, -1 for any
    std::function<std::string(int fd, const fs::path& folder)> path;
};

class DescriptorTarget : public testing::TestWithParam<DescriptorName> {};

TEST_P(DescriptorTarget, IsWrittenThroughTheDescriptorAndNeverReplaced)
{
    const DescriptorName& c = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "a", ToBytes("abc"));
    WriteFile(folder / "log", ToBytes("header\n"));
    int fd = open((folder / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int saved = c.descriptor >= 0 ? dup(c.descriptor) : -1;
    if (c.descriptor >= 0) {
        ASSERT_EQ(dup2(fd, c.descriptor), c.descriptor);
        close(std::exchange(fd, c.descriptor));
    }
    struct stat before;
    ASSERT_EQ(stat((folder / "log").c_str(), &before), 0);

    std::string message;
    try {
        XorEncryptFile(U16(folder / "a"), U16(c.path(fd, folder.path())), u"k");
    } catch (const Exception& error) {
        message = error.what();
    }
    const bool written = write(fd, "footer\n", 7) == 7;
    if (c.descriptor >= 0)
        dup2(saved, c.descriptor);
    close(c.descriptor >= 0 ? saved : fd);

    EXPECT_EQ(message, "");
    EXPECT_TRUE(written);
    Bytes expected = ToBytes("header\n");
    const Bytes result = ExpectedEncryptedFile(ToBytes("abc"), u"k");
    expected.insert(expected.end(), result.begin(), result.end());
    expected.insert(expected.end(), {'f', 'o', 'o', 't', 'e', 'r', '\n'});
    EXPECT_EQ(ReadFile(folder / "log"), expected);
    struct stat after;
    ASSERT_EQ(stat((folder / "log").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const auto entries = folder.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e != "link"; }), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DescriptorTarget,
    testing::Values(
        DescriptorName{"DevStdout", STDOUT_FILENO, [](int, const fs::path&) { return std::string("/dev/stdout"); }},
        DescriptorName{"DevStderr", STDERR_FILENO, [](int, const fs::path&) { return std::string("/dev/stderr"); }},
        DescriptorName{"DevFd", -1, [](int fd, const fs::path&) { return "/dev/fd/" + std::to_string(fd); }},
        DescriptorName{"ProcSelfFd", -1, [](int fd, const fs::path&) { return "/proc/self/fd/" + std::to_string(fd); }},
        DescriptorName{"ProcPidFd", -1,
                       [](int fd, const fs::path&) {
                           return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
                       }},
        DescriptorName{"ProcThreadSelfFd", -1,
                       [](int fd, const fs::path&) { return "/proc/thread-self/fd/" + std::to_string(fd); }},
        DescriptorName{"LinkToDevFd", -1,
                       [](int fd, const fs::path& folder) {
                           fs::create_symlink("/dev/fd/" + std::to_string(fd), folder / "link");
                           return (folder / "link").string();
                       }}),
    [](const auto& info) { return info.param.name; });

TEST_F(PosixFiles, ADescriptorOpenForReadingOnlyIsRefused)
{
    WriteFile(folder / "a", ToBytes("abc"));
    WriteFile(folder / "log", ToBytes("stary"));
    const int fd = open((folder / "log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string target = "/proc/self/fd/" + std::to_string(fd);
    try {
        XorEncryptFile(U16(folder / "a"), U16(target), u"k");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + target + "\". Bad file descriptor");
    }
    close(fd);
    EXPECT_EQ(ReadFile(folder / "log"), ToBytes("stary"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "log"}));
}

// --- A source that changes while it is read ---------------------------------

// Whatever else is set back, the change time is not; and a name given to
// another file is no longer the file that was read.
struct SourceChange {
    const char* name;
    void (*change)(const fs::path& source);
};

void RewriteAndSetTheTimeBack(const fs::path& source)
{
    struct stat before;
    ASSERT_EQ(stat(source.c_str(), &before), 0);
    // Until the clock the change time comes from has moved on.
    for (struct stat after = before;
         after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;) {
        const int fd = open(source.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "XYZ", 3, 0), 3);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
        ASSERT_EQ(stat(source.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

void ReplaceUnderItsName(const fs::path& source)
{
    WriteFile(source.string() + ".new", ReadFile(source));
    fs::rename(source.string() + ".new", source);
}

class ChangedSource : public testing::TestWithParam<SourceChange> {};

TEST_P(ChangedSource, IsAReadErrorThatSaysSo)
{
    TemporaryFolder folder;
    WriteFile(folder / "a", RandomBytes(5000, 4));
    WriteFile(folder / "a.enc", ToBytes("poprzedni wynik"));
    std::string message;
    try {
        XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k",
                       [&](std::uint64_t, std::optional<std::uint64_t>) {
                           GetParam().change(folder / "a");
                           return true;
                       });
    } catch (const EReadError& error) {
        message = std::string(error.what()) + "\n" + error.context();
    }
    EXPECT_EQ(message, "Stream read error\n\"" + (folder / "a").string() + "\" changed while it was read");
    EXPECT_EQ(ReadFile(folder / "a.enc"), ToBytes("poprzedni wynik"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedSource,
                         testing::Values(SourceChange{"RewrittenWithItsTimeSetBack", RewriteAndSetTheTimeBack},
                                         SourceChange{"ReplacedUnderItsName", ReplaceUnderItsName}),
                         [](const auto& info) { return info.param.name; });

// --- The target's name -------------------------------------------------------

// The target's name is the target's own: one that the caller let go of is
// still there for the message of a commit that failed.
TEST_F(PosixFiles, AFailedCommitNamesATargetWhoseNameWasLetGo)
{
    WriteFile(folder / "a", ToBytes("abc"));
    const int input = open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(input, STDIN_FILENO), STDIN_FILENO);
    close(input);
    std::string message;
    try {
        SourceFile source{StandardStream{}};
        std::optional<TargetFile> target;
        target.emplace(U16(folder / "a-rather-long-name.enc"), source);  // the name's string ends here
        // A folder now stands where the result goes: the rename fails.
        fs::create_directory(folder / "a-rather-long-name.enc");
        XorEncrypt(source, *target, u"k", {});
    } catch (const EFCreateError& error) {
        message = error.what();
    }
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    EXPECT_EQ(message, "Cannot create file \"" + (folder / "a-rather-long-name.enc").string() + "\". Is a directory");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a-rather-long-name.enc"}));
}

// A name with half a surrogate pair has no UTF-8 form: refused before the
// source is read, the half shown as U+FFFD.
TEST_F(PosixFiles, ATargetNameWithHalfACharacterIsRefused)
{
    WriteFile(folder / "x", ToBytes("abc"));
    std::u16string target = U16(folder / "x");
    target += u'\xD83D';
    target += u".dec";
    std::string message;
    try {
        XorDecryptFile(U16(folder / "x"), target, u"k", [](std::uint64_t, std::optional<std::uint64_t>) {
            ADD_FAILURE() << "the source was read";
            return true;
        });
    } catch (const EFCreateError& error) {
        message = std::string(error.what()) + "\n" + error.context();
    }
    EXPECT_EQ(message, "Cannot create file \"" + (folder / "x").string() +
                           "\xEF\xBF\xBD.dec\". Invalid or incomplete multibyte or wide character\n"
                           "the name holds half of a character (a lone surrogate)");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"x"});
}

// --- What the replaced target had -----------------------------------------

// Another user replaces root's file through the group or "other" bits. The
// group stays where that user belongs to it; where not, the new group gets no
// more than "other" had.
struct GroupCase {
    const char* name;
    mode_t mode;
    std::vector<gid_t> groups;  // nobody's, the first its primary group
    gid_t expectedGroup;
    mode_t expectedMode;
};

constexpr gid_t kNobodyGroup = 65534;
constexpr gid_t kOldGroup = 20;  // dialout: any group that nobody is not in

// A folder open to all, the source "a" readable by all, and the old target
// "a.enc" of the given owner, group and mode, for nobody to replace.
void PrepareReplacementByNobody(const TemporaryFolder& folder, uid_t owner, gid_t group, mode_t mode)
{
    fs::permissions(folder.path(), fs::perms::all);
    WriteFile(folder / "a", ToBytes("nowe"));
    fs::permissions(folder / "a", fs::perms::all);
    WriteFile(folder / "a.enc", ToBytes("stare"));
    ASSERT_EQ(chown((folder / "a.enc").c_str(), owner, group), 0);
    ASSERT_EQ(chmod((folder / "a.enc").c_str(), mode), 0);
}

class ReplacedGroup : public testing::TestWithParam<GroupCase> {};

TEST_P(ReplacedGroup, IsKeptOrGrantsNoMoreThanOther)
{
    const GroupCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user in chosen groups";
    TemporaryFolder folder;
    ASSERT_NO_FATAL_FAILURE(PrepareReplacementByNobody(folder, 0, kOldGroup, c.mode));

    EXPECT_EQ(MessageAsNobody(c.groups, [&] { XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k"); }), "");
    struct stat status;
    ASSERT_EQ(stat((folder / "a.enc").c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, c.expectedGroup);
    EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
    EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedGroup,
    testing::Values(GroupCase{"AMemberKeepsTheGroup", 0660, {kNobodyGroup, kOldGroup}, kOldGroup, 0660},
                    GroupCase{"AnOutsiderGivesTheGroupWhatOtherHad", 0662, {kNobodyGroup}, kNobodyGroup, 0622},
                    GroupCase{"OpenToAllStaysOpenToAll", 0666, {kNobodyGroup}, kNobodyGroup, 0666}),
    [](const auto& info) { return info.param.name; });

// An attribute of the old target that cannot be read or given to the result
// refuses the target before anything is written, and nothing is left.
struct UnkeptAttribute {
    const char* name;
    const char* attribute;
    std::vector<std::uint8_t> value;
    mode_t mode;
    int error;
};

class UnkeptAttributes : public testing::TestWithParam<UnkeptAttribute> {};

TEST_P(UnkeptAttributes, RefuseTheTargetWithNothingLeft)
{
    const UnkeptAttribute& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to set the attribute and to act as another user";
    TemporaryFolder folder;
    // A change of owner drops a capability: the attribute comes last.
    ASSERT_NO_FATAL_FAILURE(PrepareReplacementByNobody(folder, 65534, kNobodyGroup, c.mode));
    if (setxattr((folder / "a.enc").c_str(), c.attribute, c.value.data(), c.value.size(), 0) != 0)
        GTEST_SKIP() << "this file system does not keep " << c.attribute;

    const std::string target = (folder / "a.enc").string();
    EXPECT_EQ(MessageAsUnprivilegedUser([&] { XorEncryptFile(U16(folder / "a"), U16(target), u"k"); }),
              "Cannot create file \"" + target + "\". " + SystemErrorText(c.error) + "\nthe extended attribute " +
                  c.attribute + " of \"" + target + "\" cannot be kept");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
    fs::permissions(folder / "a.enc", fs::perms::owner_read);
    EXPECT_EQ(ReadFile(folder / "a.enc"), ToBytes("stare"));
}

// A file capability: version 2, no capabilities.
const std::vector<std::uint8_t> kEmptyCapability = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, UnkeptAttributes,
    testing::Values(UnkeptAttribute{"UserAttributeOfAWriteOnlyFile", "user.mark", {'x'}, 0200, EACCES},
                    UnkeptAttribute{"CapabilityThatOnlyRootMayGive", "security.capability", kEmptyCapability, 0600,
                                    EPERM}),
    [](const auto& info) { return info.param.name; });

// --- ACLs, and what the target has when the result replaces it -------------

// An ACL as the system keeps it in its attribute: a version, then entries of
// tag, permissions and id, sorted by tag and id.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

Bytes AclAttribute(std::initializer_list<AclEntry> entries)
{
    const std::uint32_t version = 2;
    Bytes bytes(sizeof version + entries.size() * sizeof(AclEntry));
    std::memcpy(bytes.data(), &version, sizeof version);
    std::memcpy(bytes.data() + sizeof version, std::data(entries), entries.size() * sizeof(AclEntry));
    return bytes;
}

bool SetAttribute(const fs::path& path, const char* name, const Bytes& value)
{
    return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// What a replaced target must hand on: permissions, owner, group, and every
// extended attribute with its value (ACLs among them).
struct Metadata {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::map<std::string, Bytes> attributes;
    bool operator==(const Metadata&) const = default;
};

void PrintTo(const Metadata& m, std::ostream* out)
{
    *out << std::oct << m.mode << std::dec << " " << m.owner << ":" << m.group;
    for (const auto& [name, value] : m.attributes)
        *out << " " << name << "(" << value.size() << " bytes)";
}

Metadata MetadataOf(const fs::path& path)
{
    Metadata m;
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    m.mode = status.st_mode & 07777;
    m.owner = status.st_uid;
    m.group = status.st_gid;
    std::vector<char> names(XATTR_LIST_MAX);
    const ssize_t listed = listxattr(path.c_str(), names.data(), names.size());
    for (const char* name = names.data(); name < names.data() + std::max<ssize_t>(listed, 0);
         name += std::strlen(name) + 1) {
        Bytes value(XATTR_SIZE_MAX);
        const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        m.attributes[name] = value;
    }
    return m;
}

// A folder whose default ACL lets user 4242 read and write every new file.
// Returns false where the file system keeps no ACLs.
bool GiveDefaultAcl(const fs::path& folder)
{
    return SetAttribute(
        folder, "system.posix_acl_default",
        AclAttribute(
            {{kOwner, 7, kNoId}, {kUser, 6, 4242}, {kOwningGroup, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 0, kNoId}}));
}

// The folder's default ACL is for new files: a replaced target keeps the
// entries it had and gains none, whether it had an ACL or not.
struct OldAcl {
    const char* name;
    std::optional<Bytes> acl;
    mode_t mode;
};

class ReplacedTargetInAFolderWithADefaultAcl : public testing::TestWithParam<OldAcl> {};

TEST_P(ReplacedTargetInAFolderWithADefaultAcl, GainsNoEntry)
{
    const OldAcl& c = GetParam();
    TemporaryFolder folder;
    if (!GiveDefaultAcl(folder.path()))
        GTEST_SKIP() << "this file system keeps no ACLs";
    WriteFile(folder / "a", ToBytes("nowe"));
    fs::remove(folder / "a.enc");
    WriteFile(folder / "a.enc", ToBytes("stare"));
    ASSERT_EQ(removexattr((folder / "a.enc").c_str(), "system.posix_acl_access"), 0);  // setfacl -b
    ASSERT_EQ(chmod((folder / "a.enc").c_str(), c.mode), 0);
    if (c.acl) {
        ASSERT_TRUE(SetAttribute(folder / "a.enc", "system.posix_acl_access", *c.acl));
    }
    const Metadata before = MetadataOf(folder / "a.enc");

    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");
    EXPECT_EQ(MetadataOf(folder / "a.enc"), before);
    EXPECT_EQ(ReadFile(folder / "a.enc"), ExpectedEncryptedFile(ToBytes("nowe"), u"k"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedTargetInAFolderWithADefaultAcl,
    testing::Values(OldAcl{"WithoutAnAcl", std::nullopt, 0640},
                    OldAcl{"WithAnAclOfItsOwn",
                           AclAttribute({{kOwner, 6, kNoId},
                                         {kUser, 4, 4243},
                                         {kOwningGroup, 4, kNoId},
                                         {kMask, 4, kNoId},
                                         {kOther, 0, kNoId}}),
                           0640}),
    [](const auto& info) { return info.param.name; });

// The target as it is when the result replaces it, not as it was when the
// run began, gives its metadata: changed during the run, or made meanwhile
// by another program.
struct TargetChange {
    const char* name;
    bool existsAtStart;
    void (*change)(const fs::path& target);
};

void NarrowAndLabel(const fs::path& target)
{
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(SetAttribute(target, "user.label", ToBytes("secret")));
}

void RemoveTheLabel(const fs::path& target)
{
    ASSERT_EQ(removexattr(target.c_str(), "user.old"), 0);
}

void GiveAnAcl(const fs::path& target)
{
    ASSERT_TRUE(SetAttribute(
        target, "system.posix_acl_access",
        AclAttribute(
            {{kOwner, 6, kNoId}, {kUser, 4, 4243}, {kOwningGroup, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}})));
}

void MakePrivateWithAnAcl(const fs::path& target)
{
    WriteFile(target, ToBytes("cudze"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    GiveAnAcl(target);
}

void GiveToAnotherUser(const fs::path& target)
{
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 4242, 4242), 0);
    }
}

class TargetChangedDuringTheRun : public testing::TestWithParam<TargetChange> {};

TEST_P(TargetChangedDuringTheRun, GivesTheMetadataItHasAtTheEnd)
{
    const TargetChange& c = GetParam();
    TemporaryFolder folder;
    const fs::path target = folder / "a.enc";
    WriteFile(folder / "a", RandomBytes(100000, 6));
    if (c.existsAtStart) {
        WriteFile(target, ToBytes("stare"));
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        if (!SetAttribute(target, "user.old", ToBytes("x")))
            GTEST_SKIP() << "this file system keeps no user attributes";
    }
    std::optional<Metadata> atTheEnd;
    XorEncryptFile(U16(folder / "a"), U16(target), u"k", [&](std::uint64_t, std::optional<std::uint64_t>) {
        if (!atTheEnd) {
            c.change(target);
            atTheEnd = MetadataOf(target);
        }
        return true;
    });
    ASSERT_TRUE(atTheEnd);
    EXPECT_EQ(MetadataOf(target), *atTheEnd);
    EXPECT_EQ(ReadFile(target), ExpectedEncryptedFile(RandomBytes(100000, 6), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TargetChangedDuringTheRun,
    testing::Values(TargetChange{"NarrowedAndLabelled", true, NarrowAndLabel},
                    TargetChange{"LabelRemoved", true, RemoveTheLabel}, TargetChange{"AclGiven", true, GiveAnAcl},
                    TargetChange{"GivenToAnotherUser", true, GiveToAnotherUser},
                    TargetChange{"MadeByAnotherProgramWithAnAcl", false, MakePrivateWithAnAcl}),
    [](const auto& info) { return info.param.name; });

// A thing of another kind that takes the target's name during the run is
// not replaced: the run fails, saying why, and the thing stays.
struct KindChange {
    const char* name;
    bool existsAtStart;
    fs::file_type kind;
};

void PutInPlace(const fs::path& target, fs::file_type kind)
{
    fs::remove(target);
    if (kind == fs::file_type::fifo) {
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    } else {
        fs::create_symlink("elsewhere", target);
    }
}

class TargetOfAnotherKindAtTheEnd : public testing::TestWithParam<KindChange> {};

TEST_P(TargetOfAnotherKindAtTheEnd, StaysAndTheRunSaysWhy)
{
    const KindChange& c = GetParam();
    TemporaryFolder folder;
    const fs::path target = folder / "a.enc";
    WriteFile(folder / "a", ToBytes("nowe"));
    if (c.existsAtStart)
        WriteFile(target, ToBytes("stare"));
    bool changed = false;
    std::string message;
    try {
        XorEncryptFile(U16(folder / "a"), U16(target), u"k", [&](std::uint64_t, std::optional<std::uint64_t>) {
            if (!std::exchange(changed, true))
                PutInPlace(target, c.kind);
            return true;
        });
    } catch (const EFCreateError& error) {
        message = std::string(error.what()) + "\n" + error.context();
    }
    EXPECT_EQ(message, "Cannot create file \"" + target.string() + "\". File exists\n\"" + target.string() +
                           "\" became something other than a regular file during the run, and is kept");
    EXPECT_EQ(fs::symlink_status(target).type(), c.kind);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetOfAnotherKindAtTheEnd,
                         testing::Values(KindChange{"FifoWhereNothingWas", false, fs::file_type::fifo},
                                         KindChange{"FifoInPlaceOfTheOldTarget", true, fs::file_type::fifo},
                                         KindChange{"LinkInPlaceOfTheOldTarget", true, fs::file_type::symlink}),
                         [](const auto& info) { return info.param.name; });

// Every look at the old target goes through the folder held since the start:
// when that folder is renamed during the run and another file takes the old
// path, the folder's own target gives all its metadata, and the other none.
TEST_F(PosixFiles, AFolderRenamedDuringTheRunGivesTheMetadataOfItsOwnTarget)
{
    const fs::path inside = folder / "d";
    const fs::path moved = folder / "moved";
    fs::create_directory(inside);
    WriteFile(folder / "a", RandomBytes(100000, 7));
    WriteFile(inside / "a.enc", ToBytes("stare"));
    ASSERT_EQ(chmod((inside / "a.enc").c_str(), 0640), 0);
    if (!SetAttribute(inside / "a.enc", "user.old", ToBytes("x")))
        GTEST_SKIP() << "this file system keeps no user attributes";
    std::optional<Metadata> own;
    XorEncryptFile(U16(folder / "a"), U16(inside / "a.enc"), u"k", [&](std::uint64_t, std::optional<std::uint64_t>) {
        if (!own) {
            fs::rename(inside, moved);
            fs::create_directory(inside);
            WriteFile(inside / "a.enc", ToBytes("wabik"));
            EXPECT_EQ(chmod((inside / "a.enc").c_str(), 0660), 0);
            EXPECT_TRUE(SetAttribute(inside / "a.enc", "user.from", ToBytes("decoy")));
            GiveAnAcl(inside / "a.enc");
            EXPECT_EQ(chmod((moved / "a.enc").c_str(), 0600), 0);  // a change, for the look at the end to take
            own = MetadataOf(moved / "a.enc");
        }
        return true;
    });
    ASSERT_TRUE(own);
    EXPECT_EQ(MetadataOf(moved / "a.enc"), *own);
    EXPECT_EQ(ReadFile(moved / "a.enc"), ExpectedEncryptedFile(RandomBytes(100000, 7), u"k"));
    EXPECT_EQ(ReadFile(inside / "a.enc"), ToBytes("wabik"));
}

// A source whose ACL lets one more user read it shows the ACL's mask as its
// group's bits, which its owning group does not have: the new target is the
// owner's alone, with no ACL.
TEST_F(PosixFiles, ANewTargetFromASourceWithAnAclIsItsOwnersAlone)
{
    WriteFile(folder / "a", ToBytes("tajne"));
    ASSERT_EQ(chmod((folder / "a").c_str(), 0600), 0);
    if (!SetAttribute(folder / "a", "system.posix_acl_access",
                      AclAttribute({{kOwner, 6, kNoId},
                                    {kUser, 4, 4242},
                                    {kOwningGroup, 0, kNoId},
                                    {kMask, 4, kNoId},
                                    {kOther, 0, kNoId}})))
        GTEST_SKIP() << "this file system keeps no ACLs";

    XorEncryptFile(U16(folder / "a"), U16(folder / "a.enc"), u"k");

    const Metadata result = MetadataOf(folder / "a.enc");
    EXPECT_EQ(result.mode & 077, 0u);
    EXPECT_EQ(result.attributes.count("system.posix_acl_access"), 0u);
}

// A change during the run that the result cannot be given refuses the
// target at the end, and the old file stays.
TEST_F(PosixFiles, ATargetChangedDuringTheRunBeyondKeepingIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    ASSERT_NO_FATAL_FAILURE(PrepareReplacementByNobody(folder, 65534, kNobodyGroup, 0644));
    const fs::path target = folder / "a.enc";
    // Write-only, with a user attribute: the attribute cannot be read.
    const auto makeUnreadable = [&](std::uint64_t, std::optional<std::uint64_t>) {
        if (access(target.c_str(), R_OK) == 0) {
            EXPECT_EQ(chmod(target.c_str(), 0200), 0);
            EXPECT_TRUE(SetAttribute(target, "user.mark", ToBytes("x")));
        }
        return true;
    };
    EXPECT_EQ(MessageAsUnprivilegedUser([&] { XorEncryptFile(U16(folder / "a"), U16(target), u"k", makeUnreadable); }),
              "Cannot create file \"" + target.string() +
                  "\". Permission denied\nthe extended attribute user.mark of \"" + target.string() +
                  "\" cannot be kept");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "a.enc"}));
    EXPECT_EQ(ReadFile(target), ToBytes("stare"));
}

// --- Stopping a run that waits ----------------------------------------------

// A run that waits on a pipe for data that does not come, or for room that
// nobody makes, ends with EAbort once stopped, and leaves nothing.
struct BlockedRun {
    const char* name;
    // Sets up the folder and returns the descriptor that keeps the pipe
    // open; blocked tells when the run has reached its wait.
    int (*setUp)(const fs::path& folder);
    bool (*blocked)(int pipe);
    const char* source;
    const char* target;
};

int FifoWithAWriterThatSendsNothing(const fs::path& folder)
{
    if (mkfifo((folder / "pipe").c_str(), 0600) != 0)
        return -1;
    return open((folder / "pipe").c_str(), O_RDWR | O_CLOEXEC);  // a writer, and a reader of its own
}

// True once another thread of ours sits in read() or poll(): the run's.
bool SourceBlocked(int)
{
    const std::string self = std::to_string(gettid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;  // which reads this very file
        std::ifstream syscall(task.path() / "syscall");
        long number = -1;
        if (syscall >> number && (number == SYS_read || number == SYS_ppoll
#ifdef SYS_poll
                                  || number == SYS_poll
#endif
                                  ))
            return true;
    }
    return false;
}

int FifoThatNobodyReads(const fs::path& folder)
{
    WriteFile(folder / "a", RandomBytes(3'000'000, 5));
    if (mkfifo((folder / "pipe").c_str(), 0600) != 0)
        return -1;
    return open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool PipeFull(int reader)
{
    int queued = 0;
    return ioctl(reader, FIONREAD, &queued) == 0 && queued >= fcntl(reader, F_GETPIPE_SZ);
}

class StoppedWhileWaiting : public testing::TestWithParam<BlockedRun> {};

TEST_P(StoppedWhileWaiting, EndsWithAbortAndLeavesNothing)
{
    const BlockedRun& c = GetParam();
    TemporaryFolder folder;
    const int pipe = c.setUp(folder.path());
    ASSERT_GE(pipe, 0);
    const auto before = folder.entries();
    StopSignal stop;
    std::future<std::string> run = std::async(std::launch::async, [&] {
        try {
            XorEncryptFile(U16(folder / c.source), U16(folder / c.target), u"k", {}, &stop);
            return std::string("no error");
        } catch (const EAbort&) {
            return std::string("aborted");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    while (!c.blocked(pipe) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    stop.Stop();
    // Not stopped within a minute is not stopped: freed by closing the pipe.
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        ADD_FAILURE() << "the stop did not end the wait";
    close(pipe);
    EXPECT_EQ(run.get(), "aborted");
    EXPECT_EQ(folder.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Waits, StoppedWhileWaiting,
                         testing::Values(BlockedRun{"ReadingAPipeWithoutData", FifoWithAWriterThatSendsNothing,
                                                    SourceBlocked, "pipe", "a.enc"},
                                         BlockedRun{"WritingAFullPipe", FifoThatNobodyReads, PipeFull, "a", "pipe"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
