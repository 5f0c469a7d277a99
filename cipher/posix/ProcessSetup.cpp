#include "ProcessSetup.h"

#include "SystemFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Descriptors 0 to 2 that the process was started without are taken by
// /dev/null, as the coreutils take them, so that the first file the program
// opens does not become its standard output. Opened the other way (standard
// input for writing, the others for reading), they still fail as a closed
// one would, with EBADF.
void ReserveStandardDescriptors() noexcept
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, which is fd: those below are open.
        (void)open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

}  // namespace

void PrepareProcess()
{
    // First: nothing may open a file before.
    ReserveStandardDescriptors();
    // Before the handlers: they leave an ignored signal alone.
    signal(SIGPIPE, SIG_IGN);
    RemoveTemporaryFilesOnInterrupt();
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}
