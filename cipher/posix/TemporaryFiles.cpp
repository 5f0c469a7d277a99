/*
 * Makes the file a result is written into before it has its name: a named file under a fresh name,
 * recorded for the signal handler and retried while names are taken, or a name given to an unnamed
 * file through /proc or, without it, its descriptor.
 */
#include "TemporaryFiles.h"

#include "LeftoverFiles.h"
#include "TemporaryNameRegistry.h"
#include "TemporaryNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace files {

int CreateNamedTemporary(int folder, mode_t mode, std::string& name, TemporaryRecord*& record)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryFileName();
        // Ending signals stay blocked on this thread from claiming the slot until EndCreating, so
        // the file is never made here without being recorded.
        const InterruptsHeld held;
        TemporaryRecord* const slot = BeginCreating(folder, name);
        if (slot == nullptr)
            return -1;
        int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        int error = errno;
        if (fd >= 0 && !HoldAsLiveRunsFile(fd, folder, name.c_str())) {
            // A sweep took the new file before it was held, and removes it.
            close(fd);
            fd = -1;
            // Counted as a taken name, so the loop tries another.
            error = EEXIST;
        }
        EndCreating(*slot, fd >= 0);
        if (fd >= 0) {
            record = slot;
            return fd;
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    // All 100 names were taken.
    errno = EEXIST;
    return -1;
}

int LinkUnnamed(int fd, int folder, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)  // without /proc, the descriptor itself
        return -1;
    return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
}

}  // namespace files
