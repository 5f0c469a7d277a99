// The target file on Linux: an unnamed file beside the target, given the
// target's name once complete and on disk; or a pipe, a device or one of our
// descriptors, written into directly.
#include "SourceFileState.h"

#include "Errors.h"
#include "FileStatus.h"
#include "InterruptibleWait.h"
#include "LeftoverFiles.h"
#include "MetadataCopy.h"
#include "OwnDescriptors.h"
#include "StopSignalState.h"
#include "SymbolicLinks.h"
#include "TemporaryFiles.h"
#include "TemporaryNameRegistry.h"
#include "TemporaryNames.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>  // renameat2
#include <memory>
#include <string>
#include <utility>

using namespace files;

namespace {

// Renaming over another user's file in a sticky folder such as /tmp fails;
// say so before any work is done rather than after.
void RequireReplaceable(std::u16string_view target, const std::string& path, const struct stat& existing)
{
    struct stat folder;
    if (stat(FolderOf(path, "/").c_str(), &folder) != 0)
        throw CreateError(target, errno);
    const uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) && user != 0 && user != existing.st_uid && user != folder.st_uid)
        throw CreateError(target, EPERM);
}

// Without /proc no name leads to the file behind an O_PATH descriptor, so
// its attributes are read through a descriptor of it opened for reading; a
// target we may not read then refuses, as its attributes cannot be read.
// O_NONBLOCK: another program's lease on the file fails the open at once
// instead of holding it until the lease is broken.
FileDescriptor ForReadingAttributes(FileDescriptor file, int folder, const std::string& name, const struct stat& now,
                                    std::u16string_view target)
{
    static const bool procNamesDescriptors = access("/proc/self/fd", F_OK) == 0;
    if (procNamesDescriptors)
        return file;
    FileDescriptor readable(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (readable.get() < 0 || fstat(readable.get(), &opened) != 0)
        throw NotKeptError(target, errno, "the extended attributes");
    if (!SameFile(opened, now))
        throw NotKeptError(target, EBUSY, "the extended attributes");  // replaced between the two opens
    return readable;
}

}  // namespace

struct TargetFile::State {
    std::u16string target;  // as given, for messages
    std::string finalPath;  // where the result goes, links followed
    FileDescriptor folder;  // its folder, where every name is made: no long path is built
    std::string finalName;  // its name there
    FileDescriptor fd;
    bool replacesExisting = false;
    bool keepsExisting = false;  // nothing at the name is ever replaced (ExistingTarget::Keep)
    struct stat taken {};        // the target the result has the metadata of, when it replaces one
    bool writesInPlace = false;  // a device, a pipe or a descriptor of ours, written directly
    const StopSignal* stop = nullptr;
    SweptFolders* swept = nullptr;  // the run's, when it keeps one
    int wakeUp = -1;
    bool waits = false;                 // writes into a pipe or a device while a stop may come
    bool ownDescription = false;        // fd is ours alone, so its O_NONBLOCK is ours to set
    std::string namedTemporary;         // in folder, set where it refused an unnamed file
    TemporaryRecord* record = nullptr;  // the signal handler's record of namedTemporary
    std::uint64_t written = 0;          // bytes so far
    std::uint64_t handedToDisk = 0;     // the first bytes whose writeback has been started
    std::uint64_t onDisk = 0;           // the first bytes whose writeback has ended

    State() = default;
    // Whatever the constructor had made goes when it fails.
    ~State() { discard(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void startWriteback() noexcept;

    void openInPlace(const std::string& path);
    void useDescriptor(int descriptor, const struct stat& source);
    void createBeside(mode_t mode);
    bool takeMetadataAgain();
    void discard() noexcept;
    void giveName();
    void giveNameReplacingNothing();
    [[noreturn]] void throwNamingError(int error) const;
};

// Starts the disk's writeback of each finished stretch at once, and waits for
// the one before it, so that little is left for the final flush and the
// pages waiting for the disk stay few: many of them make the kernel throttle
// every write.
void TargetFile::State::startWriteback() noexcept
{
    // Measured on 1 GiB: 2 to 32 MiB all gave about 2.2 s against 3.3 s
    // without; 8 MiB varied least.
    constexpr std::uint64_t kStretch = 8u << 20;
    if (writesInPlace || written - handedToDisk < kStretch)
        return;
    sync_file_range(fd.get(), static_cast<off_t>(handedToDisk), static_cast<off_t>(written - handedToDisk),
                    SYNC_FILE_RANGE_WRITE);
    if (onDisk < handedToDisk)
        sync_file_range(fd.get(), static_cast<off_t>(onDisk), static_cast<off_t>(handedToDisk - onDisk),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    onDisk = handedToDisk;
    handedToDisk = written;
}

void TargetFile::State::openInPlace(const std::string& path)
{
    // O_NONBLOCK: a FIFO without a reader fails at once instead of hanging.
    // It stays on where a stop may come, as the writes then wait in poll().
    fd = FileDescriptor(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw CreateError(target, errno);
    if (!stop && !SetBlocking(fd.get(), true))
        throw CreateError(target, errno);
    writesInPlace = true;
    waits = stop != nullptr;
    ownDescription = true;
}

// /dev/stdout and the like: the descriptor itself is written, at its own
// offset, as "-" would be; the file behind it is neither truncated nor
// replaced.
void TargetFile::State::useDescriptor(int descriptor, const struct stat& source)
{
    fd = FileDescriptor(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    struct stat status;
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0)
        throw CreateError(target, errno);
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        throw CreateError(target, flags < 0 ? errno : EBADF);
    if (S_ISREG(status.st_mode) && SameFile(status, source))
        throw TargetIsSourceError(target, EBUSY);
    writesInPlace = true;
    waits = stop && !S_ISREG(status.st_mode);
}

// An unnamed file in the target's folder leaves nothing behind whenever the
// program ends before commit(), kill -9 included. Where the file system has
// none, a short named file takes its place and the signal handler removes it.
void TargetFile::State::createBeside(mode_t mode)
{
    folder = FileDescriptor(open(FolderOf(finalPath, "/").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw CreateError(target, errno);
    finalName = finalPath.substr(finalPath.rfind('/') + 1);
    RemoveLeftoverTemporaryFilesOnce(folder.get(), swept);
    // Held before it has any name: the name it may get for the instant
    // before the rename (see giveName) is then never taken for a leftover.
    fd = FileDescriptor(openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.get() >= 0) {
        (void)HoldAsLiveRunsFile(fd.get());  // no sweep can have taken a file without a name
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw CreateError(target, errno);
    fd = FileDescriptor(CreateNamedTemporary(folder.get(), mode, namedTemporary, record));
    if (fd.get() < 0)
        throw CreateError(target, errno);
}

// The target as it is now gives the result its metadata, if that changed
// since it was taken or the target was made meanwhile by another program;
// looked at again after each copy, so that the result has what the target has
// when it is replaced. Every look goes through a descriptor of the file in
// the folder we hold, never through its path, which may name another file
// by now (the folder renamed, another in its place). Returns whether the
// result was changed. Throws the create error for what cannot be kept, and
// for a target that is no longer a regular file (a pipe, a link, a folder
// made at its name): the old thing stays.
bool TargetFile::State::takeMetadataAgain()
{
    bool changed = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        FileDescriptor old(openat(folder.get(), finalName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (old.get() < 0) {
            if (errno != ENOENT)
                throw CreateError(target, errno);
            return changed;  // none there: the result keeps what it has
        }
        struct stat now;
        if (fstat(old.get(), &now) != 0)
            throw CreateError(target, errno);
        if (!S_ISREG(now.st_mode))
            throw KindChangedError(target, S_ISDIR(now.st_mode) ? EISDIR : EEXIST);
        if (replacesExisting && SameMetadataState(now, taken))
            return changed;
        old = ForReadingAttributes(std::move(old), folder.get(), finalName, now, target);
        CopyMetadata(target, old.get(), now, fd.get());
        taken = now;
        replacesExisting = true;
        changed = true;
    }
    throw NotKeptError(target, EBUSY, "the metadata");  // changed as often as it was looked at
}

void TargetFile::State::discard() noexcept
{
    fd.reset();
    if (record != nullptr) {
        const InterruptsHeld held;
        unlinkat(folder.get(), namedTemporary.c_str(), 0);
        EndCreating(*record, false);
        record = nullptr;
    }
}

void TargetFile::State::throwNamingError(int error) const
{
    if (error == EEXIST)
        throw TargetExistsError(target, error);
    throw CreateError(target, error);
}

// The unnamed file is linked, which never replaces; the named one renamed
// without replacing, or where the file system cannot do that (a FUSE file
// system may refuse the flag), linked to the name and let go of its own.
// Either way a name that is taken meanwhile keeps its file.
void TargetFile::State::giveNameReplacingNothing()
{
    if (record == nullptr) {
        if (LinkUnnamed(fd.get(), folder.get(), finalName) == 0)
            return;
        throwNamingError(errno);
    }
    const InterruptsHeld held;
    int named = renameat2(folder.get(), namedTemporary.c_str(), folder.get(), finalName.c_str(), RENAME_NOREPLACE);
    if (named != 0 && errno == EINVAL) {
        named = linkat(folder.get(), namedTemporary.c_str(), folder.get(), finalName.c_str(), 0);
        if (named == 0)
            unlinkat(folder.get(), namedTemporary.c_str(), 0);
    }
    if (named != 0)
        throwNamingError(errno);  // the temporary file goes with discard()
    EndCreating(*record, false);
    record = nullptr;
}

// Once the result has the target's name nothing here can fail: what is
// needed afterwards was made before.
void TargetFile::State::giveName()
{
    if (keepsExisting) {
        giveNameReplacingNothing();
        return;
    }
    if (record != nullptr) {
        const InterruptsHeld held;
        if (renameat(folder.get(), namedTemporary.c_str(), folder.get(), finalName.c_str()) != 0)
            throw CreateError(target, errno);
        EndCreating(*record, false);
        record = nullptr;
        return;
    }
    if (!replacesExisting) {
        if (LinkUnnamed(fd.get(), folder.get(), finalName) == 0)
            return;
        if (errno != EEXIST)
            throw CreateError(target, errno);
        takeMetadataAgain();  // another program made the file meanwhile: replace it below
    }
    // No call links a file over another, and renameat2() takes no unnamed
    // file, so the result gets a short name of its own first and is then
    // renamed over the target in one step. The handler knows that name while
    // it exists; only kill -9 can leave it, in that instant.
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryFileName();
        const InterruptsHeld held;
        TemporaryRecord* const slot = BeginCreating(folder.get(), temporary);
        if (slot == nullptr)
            throw CreateError(target, errno);
        const bool linked = LinkUnnamed(fd.get(), folder.get(), temporary) == 0;
        const int linkError = errno;
        EndCreating(*slot, linked);
        if (!linked) {
            if (linkError != EEXIST || attempt == 100)
                throw CreateError(target, linkError);
            continue;
        }
        if (renameat(folder.get(), temporary.c_str(), folder.get(), finalName.c_str()) != 0) {
            const int error = errno;
            unlinkat(folder.get(), temporary.c_str(), 0);
            EndCreating(*slot, false);
            throw CreateError(target, error);
        }
        EndCreating(*slot, false);
        return;
    }
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile& source, SweptFolders* swept,
                       ExistingTarget existingTarget)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    s.keepsExisting = existingTarget == ExistingTarget::Keep;
    s.stop = source.state_->stop;
    s.swept = swept;
    s.wakeUp = source.state_->wakeUp;
    // Half a surrogate pair has no UTF-8 form: the name on disk would not be
    // the one asked for, and no tool could name it back.
    if (!IsWellFormedUtf16(target)) {
        std::u16string shown(target);
        for (char16_t& unit : shown)
            unit = unit >= 0xD800 && unit <= 0xDFFF ? u'\uFFFD' : unit;
        throw EFCreateError(CreateError(shown, EILSEQ).what(), "the name holds half of a character (a lone surrogate)");
    }
    const std::string path = Utf8FromUtf16(target);
    // Whatever has the name: a device or one of our descriptors too, and a
    // link even where it leads nowhere, which is never written through.
    if (struct stat status; s.keepsExisting && lstat(path.c_str(), &status) == 0)
        throw TargetExistsError(target, EEXIST);
    if (const int descriptor = OwnDescriptorNamed(path); descriptor >= 0) {
        s.useDescriptor(descriptor, source.state_->status);
        return;
    }
    struct stat existing;
    if (stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT)
            throw CreateError(target, errno);  // a link loop, a name too long, a closed folder
        // A new file: the source's permissions at most, so that a private
        // file does not give a readable result (less the umask, as always).
        s.finalPath = ResolveNewTarget(target, path);
        s.createBeside(NewFileMode(source.state_->fd.get(), source.state_->status));
        return;
    }
    if (SameFile(existing, source.state_->status))
        throw TargetIsSourceError(target, EBUSY);  // we hold it open for reading
    if (S_ISDIR(existing.st_mode))
        throw CreateError(target, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
        s.openInPlace(path);
        return;
    }
    // No write bit at all marks a read-only file, for root as well.
    if ((existing.st_mode & 0222) == 0)
        throw CreateError(target, EACCES);
    if (access(path.c_str(), W_OK) != 0)
        throw CreateError(target, errno);
    s.finalPath = ResolveExistingTarget(target, path);
    RequireReplaceable(target, s.finalPath, existing);
    s.createBeside(existing.st_mode & 0777);
    s.replacesExisting = true;  // with nothing taken yet: whatever is there now gives its metadata
    s.takeMetadataAgain();
}

TargetFile::TargetFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = u"-";
    s.stop = stop;
    s.wakeUp = stop ? stop->state_->wakeUp.get() : -1;
    s.fd = FileDescriptor(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    struct stat status;
    if (s.fd.get() < 0 || fstat(s.fd.get(), &status) != 0)
        throw StandardOutputError(errno);
    if ((fcntl(s.fd.get(), F_GETFL) & O_ACCMODE) == O_RDONLY)  // as PrepareProcess holds a closed one
        throw StandardOutputError(EBADF);
    s.writesInPlace = true;
    s.waits = stop && !S_ISREG(status.st_mode);
}

TargetFile::~TargetFile() = default;

// Into a pipe or a device while a stop may come, each write waits in poll()
// first. A descriptor shared with other programs stays blocking, so it gets
// at most PIPE_BUF bytes at a time, which a pipe that polls writable takes
// whole without waiting.
void TargetFile::write(std::span<const std::uint8_t> bytes)
{
    State& s = *state_;
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        if (s.waits) {
            if (const int error = WaitFor(s.fd.get(), POLLOUT, s.stop, s.wakeUp); error != 0)
                throw WriteError(error, s.target);
        }
        const std::size_t piece = s.waits && !s.ownDescription ? std::min<std::size_t>(left, PIPE_BUF) : left;
        const ssize_t written = ::write(s.fd.get(), next, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {  // a descriptor that another program made non-blocking
            if (const int error = WaitFor(s.fd.get(), POLLOUT, s.stop, s.wakeUp); error != 0)
                throw WriteError(error, s.target);
            continue;
        }
        if (written <= 0)
            throw WriteError(written < 0 ? errno : 0, s.target);
        next += written;
        left -= static_cast<std::size_t>(written);
        s.written += static_cast<std::uint64_t>(written);
    }
    s.startWriteback();
}

void TargetFile::commit()
{
    State& s = *state_;
    if (s.writesInPlace) {
        if (const int error = s.fd.close(); error != 0)
            throw WriteError(error, s.target);
        return;
    }
    if (fsync(s.fd.get()) != 0)
        throw WriteError(errno, s.target);
    // Then the metadata alone, where the target's changed: the content is on disk.
    // A result that replaces nothing takes nothing from what is there.
    if (!s.keepsExisting && s.takeMetadataAgain() && fsync(s.fd.get()) != 0)
        throw WriteError(errno, s.target);
    // The flush may have taken minutes: a stop asked for meanwhile still
    // leaves the target as it was.
    if (s.stop && s.stop->Stopped())
        throw EAbort();
    // Closed only once it has the target's name: a link to an unnamed file
    // needs it open, and a named one is locked while open, which keeps the
    // sweep of another run into this folder from taking it for a leftover.
    s.giveName();
    s.fd.reset();  // flushed already: nothing is left for close() to fail on
    // Makes the new name itself durable. The result is complete and in place
    // either way, so a failure here is not reported.
    FileDescriptor folder(openat(s.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        fsync(folder.get());
}
