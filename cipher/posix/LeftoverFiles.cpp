#include "LeftoverFiles.h"

#include "FileStatus.h"
#include "SystemFiles.h"
#include "TemporaryNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace files {

namespace {

// An exclusive flock(): it belongs to the open file, so any other open of the
// same file (by a sweep in this process or another) conflicts with it, and it
// goes with the last descriptor, however the run ends.
bool TryLock(int fd) noexcept
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// In a sticky folder such as /tmp only a file's owner, the folder's owner or
// root may remove it: the files of every other user are left unopened, as
// opening each of thousands would only cost time. Our user, where those are
// the rules of folder.
std::optional<uid_t> OwnFilesOnly(int folder) noexcept
{
    struct stat status;
    const uid_t user = geteuid();
    if (fstat(folder, &status) == 0 && (status.st_mode & S_ISVTX) && user != 0 && user != status.st_uid)
        return user;
    return std::nullopt;
}

// Removes name from folder when it is a regular file that nobody holds. The
// lock is taken before the name goes, and the name must still lead to the
// file locked: a run creating that very name meanwhile is never robbed of it.
void RemoveUnlessHeld(int folder, const char* name, std::optional<uid_t> onlyOf) noexcept
{
    struct stat named;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        (onlyOf && named.st_uid != *onlyOf))
        return;
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(opened, named) && TryLock(fd) &&
        fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
        unlinkat(folder, name, 0);
    close(fd);
}

}  // namespace

bool HoldAsLiveRunsFile(int fd, int folder, const char* name) noexcept
{
    // Where the file system has no locks, no sweep can lock the file either,
    // so none removes it: the run goes on without.
    if (!TryLock(fd))
        return errno != EWOULDBLOCK;
    struct stat opened, named;
    return name == nullptr || (fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                               SameFile(opened, named));
}

void RemoveLeftoverTemporaryFiles(int folder) noexcept
{
    // A descriptor of its own to list with: the folder's may be an O_PATH one.
    const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(readable), closedir);
    if (!listing) {
        close(readable);
        return;
    }
    const int descriptor = dirfd(listing.get());
    const std::optional<uid_t> onlyOf = OwnFilesOnly(descriptor);
    while (const dirent* entry = readdir(listing.get())) {
        if (IsTemporaryName(std::string_view(entry->d_name)))
            RemoveUnlessHeld(descriptor, entry->d_name, onlyOf);
    }
}

void RemoveLeftoverTemporaryFilesOnce(int folder, SweptFolders* swept) noexcept
{
    struct stat status;
    if (swept != nullptr && fstat(folder, &status) == 0) {
        // The folder's identity: its device and inode numbers, as bytes.
        char identity[sizeof status.st_dev + sizeof status.st_ino];
        std::memcpy(identity, &status.st_dev, sizeof status.st_dev);
        std::memcpy(identity + sizeof status.st_dev, &status.st_ino, sizeof status.st_ino);
        if (!swept->firstTime(std::string_view(identity, sizeof identity)))
            return;
    }
    RemoveLeftoverTemporaryFiles(folder);
}

}  // namespace files
