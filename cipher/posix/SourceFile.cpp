// The source file on Linux: a file, a pipe or a device opened by name, or
// standard input; a regular file's change while it is read is an error.
#include "SourceFileState.h"

#include "Errors.h"
#include "FileStatus.h"
#include "InterruptibleWait.h"
#include "StopSignalState.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

using namespace files;

SourceFile::SourceFile(std::u16string_view path, const StopSignal* stop) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.stop = stop;
    s.wakeUp = stop ? stop->state_->wakeUp.get() : -1;
    s.path = path;
    // O_NONBLOCK: a FIFO without a writer opens at once, and the first read
    // waits for its writer instead, where a stop can end the wait.
    s.fd = FileDescriptor(open(Utf8FromUtf16(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (s.fd.get() < 0)
        throw OpenError(path, errno);
    if (fstat(s.fd.get(), &s.status) != 0 || !SetBlocking(s.fd.get(), true))
        throw OpenError(path, errno);
    if (S_ISDIR(s.status.st_mode))
        throw OpenError(path, EISDIR);
    s.waits = !S_ISREG(s.status.st_mode);
}

SourceFile::SourceFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.stop = stop;
    s.wakeUp = stop ? stop->state_->wakeUp.get() : -1;
    s.fd = FileDescriptor(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (s.fd.get() < 0 || fstat(s.fd.get(), &s.status) != 0)
        throw StandardInputError(errno);
    if ((fcntl(s.fd.get(), F_GETFL) & O_ACCMODE) == O_WRONLY)  // as PrepareProcess holds a closed one
        throw StandardInputError(EBADF);
    s.waits = stop && !S_ISREG(s.status.st_mode);
}

SourceFile::~SourceFile() = default;

std::optional<std::uint64_t> SourceFile::declaredSize() const noexcept
{
    if (!S_ISREG(state_->status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(state_->status.st_size);
}

// Regular files are read plainly. A wait comes before each read of a pipe or a
// device, after which read() returns what is there without waiting more.
std::size_t SourceFile::read(std::span<std::uint8_t> bytes)
{
    State& s = *state_;
    if (s.stop && s.stop->Stopped())
        throw EAbort();
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        if (s.waits) {
            if (const int error = WaitFor(s.fd.get(), POLLIN, s.stop, s.wakeUp); error != 0)
                throw ReadError(error);
        }
        const ssize_t got = ::read(s.fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {  // a standard input that another program made non-blocking
            if (const int error = WaitFor(s.fd.get(), POLLIN, s.stop, s.wakeUp); error != 0)
                throw ReadError(error);
            continue;
        }
        if (got < 0)
            throw ReadError(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    s.readSoFar += filled;
    if (S_ISREG(s.status.st_mode) && s.readSoFar > static_cast<std::uint64_t>(s.status.st_size))
        s.requireNotGrown();
    return filled;
}

namespace {

bool StandardOutputWritesAFile() noexcept
{
    struct stat status;
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(STDOUT_FILENO, &status) == 0 &&
           S_ISREG(status.st_mode);
}

}  // namespace

// Read past its size at the start: a /proc file, whose size says nothing,
// or a file that grew. One that grew stops the run at once rather than at
// the end: when it is the very file standard output appends to, named
// through another mount (an overlay's merged and upper folders, a FUSE
// folder and the one it passes through to) where its device and inode
// differ, the run would otherwise read back what it wrote, without end.
void SourceFile::State::requireNotGrown() const
{
    struct stat now;
    if (fstat(fd.get(), &now) != 0 || now.st_size <= status.st_size)
        return;
    const std::u16string_view name = path.empty() ? u"-" : std::u16string_view(path);
    throw StandardOutputWritesAFile() ? SourceGrewError(name) : SourceChangedError(name);
}

// No sharing modes keep other programs out, so a change of size, modification
// or change time while a regular file was read is a read error, and so is its
// name meanwhile given to another file. A pipe's times change with every
// write, and a device's say nothing.
void SourceFile::checkUnchanged() const
{
    const State& s = *state_;
    if (!S_ISREG(s.status.st_mode))
        return;
    struct stat after;
    if (fstat(s.fd.get(), &after) != 0)
        throw ReadError(errno);
    bool changed = !SameContentState(s.status, after);
    if (!s.path.empty()) {
        struct stat named;
        changed = changed || stat(Utf8FromUtf16(s.path).c_str(), &named) != 0 || !SameFile(named, s.status);
    }
    if (changed)
        throw SourceChangedError(s.path.empty() ? u"-" : s.path);
}
