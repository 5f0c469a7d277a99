// A FUSE file system of two files that holds a run at a known point, for the
// Windows window's tests under Wine (a Windows program can read no pipe, so a
// FIFO cannot hold it as it holds the Linux window):
//   held.bin  kSize bytes of zeros with 0xFF last. A read that reaches past
//             kHeldFrom waits until the file is released after it was opened.
//   release   reading it releases every held.bin opened before the read.
// A window run over held.bin thus lasts until the test has seen what it waits
// for (the progress dialog), and then goes on at once. Every read comes to the
// daemon (direct I/O), so each open holds anew.
// Usage: held_files MOUNTPOINT  (in the foreground; unmount to end it)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr off_t kHeldFrom = 4 << 20;  // past a few of the program's chunks, each reported
constexpr off_t kSize = 64 << 20;
constexpr std::string_view kHeld = "/held.bin";
constexpr std::string_view kRelease = "/release";

std::mutex mutex;
std::condition_variable released;
std::uint64_t releases = 0;  // how many times release was read

int GetAttributes(const char* path, struct stat* status, fuse_file_info*)
{
    *status = {};
    if (path == std::string_view("/")) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
    } else if (path == kHeld || path == kRelease) {
        status->st_mode = S_IFREG | 0644;
        status->st_nlink = 1;
        status->st_size = path == kHeld ? kSize : 1;
    } else {
        return -ENOENT;
    }
    return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (path != std::string_view("/"))
        return -ENOENT;
    for (const char* name : {".", "..", kHeld.data() + 1, kRelease.data() + 1})
        fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    if (path != kHeld && path != kRelease)
        return -ENOENT;
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    file->direct_io = 1;
    const std::lock_guard lock(mutex);
    file->fh = releases;  // held until release is read once more
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    if (path == kRelease) {
        {
            const std::lock_guard lock(mutex);
            ++releases;
        }
        released.notify_all();
        if (offset > 0 || size == 0)
            return 0;
        buffer[0] = '\n';
        return 1;
    }
    if (offset >= kSize)
        return 0;
    const auto count = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(size), kSize - offset));
    if (offset + static_cast<off_t>(count) > kHeldFrom) {
        // A reader that a signal interrupts (a killed program) gets EINTR:
        // the kernel cannot end a process whose read the daemon still holds.
        std::unique_lock lock(mutex);
        while (!released.wait_for(lock, std::chrono::milliseconds(50), [&] { return releases > file->fh; }))
            if (fuse_interrupted())
                return -EINTR;
    }
    std::memset(buffer, 0, count);
    if (offset + static_cast<off_t>(count) == kSize)
        buffer[count - 1] = '\xff';
    return static_cast<int>(count);
}

void* Start(fuse_conn_info*, fuse_config* config)
{
    config->direct_io = 1;
    // Interrupts reach a held read (fuse_interrupted); libfuse wakes its
    // thread with SIGUSR1, which main gives a handler that does nothing.
    config->intr = 1;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readdir = ReadFolder;
    operations.open = Open;
    operations.read = Read;
    operations.init = Start;
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigaction(SIGUSR1, &wake, nullptr);
    // Foreground, many threads: a held read must not stop a look-up.
    char foreground[] = "-f";
    char* arguments[] = {argv[0], foreground, argv[1], nullptr};
    return fuse_main(3, arguments, &operations, nullptr);
}
