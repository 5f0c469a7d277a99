// The file layer on Linux and other POSIX systems.
#include "SystemFiles.h"

#include "Errors.h"
#include "TextConversion.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }

    [[nodiscard]] int get() const noexcept { return fd_; }
    // Closes now and returns close()'s errno, 0 on success.
    int close() noexcept
    {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }
    void reset() noexcept
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameContentState(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short hidden name in folder, not used yet when it was made: its length
// does not depend on the target's, so any valid target name has room for it.
std::string TemporaryName(const std::string& folder)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 36^6 names from 32 random bits; a name taken already is tried again.
    std::uint32_t bits = std::random_device()();
    char suffix[6];
    for (char& letter : suffix) {
        letter = kLetters[bits % 36];
        bits /= 36;
    }
    return folder + "/.zamkownik-" + std::string(suffix, sizeof suffix);
}

// --- The named temporary file that a signal must not leave behind ---------

// The signal handler can only read memory set aside beforehand.
char gTemporaryPath[PATH_MAX + 32];
volatile sig_atomic_t gHasTemporaryPath = 0;

extern "C" void RemoveTemporaryFileAndEnd(int signal)
{
    if (gHasTemporaryPath)
        unlink(gTemporaryPath);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered as the default once this handler returns
}

// Keeps SIGINT, SIGTERM and SIGHUP waiting while it lives, so that the
// handler never sees a file that exists without its name being recorded.
class InterruptsHeld {
public:
    InterruptsHeld() noexcept
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

void RecordTemporaryPath(const std::string& path) noexcept
{
    const std::size_t length = std::min(path.size(), sizeof gTemporaryPath - 1);
    std::memcpy(gTemporaryPath, path.data(), length);
    gTemporaryPath[length] = '\0';
    gHasTemporaryPath = 1;
}

// Creates a new file under a fresh temporary name in folder and records the
// name for the signal handler. Returns the descriptor, or -1 with errno set.
int CreateNamedTemporary(const std::string& folder, mode_t mode, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TemporaryName(folder);
        const InterruptsHeld held;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            RecordTemporaryPath(path);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void ForgetTemporaryPath() noexcept
{
    gHasTemporaryPath = 0;
}

// Gives the unnamed file fd the name path; fails with EEXIST if it is taken.
int LinkUnnamed(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)  // without /proc, the descriptor itself
        return -1;
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

// Follows the symbolic links that name a target that does not exist yet, to
// the name the new file gets: a dangling link is written through, never
// replaced. Throws the create error for a loop or a name too long.
std::string ResolveNewTarget(std::u16string_view target, std::string path)
{
    for (int links = 0;; ++links) {
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0) {
            if (errno == ENOENT)
                return path;
            throw CreateError(target, errno);
        }
        if (!S_ISLNK(entry.st_mode))
            return path;
        if (links == 40)  // the kernel's own limit
            throw CreateError(target, ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            throw CreateError(target, errno);
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
        if (path.size() >= PATH_MAX)
            throw CreateError(target, ENAMETOOLONG);
    }
}

// The real name of an existing target, through any links.
std::string ResolveExistingTarget(std::u16string_view target, const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        throw CreateError(target, errno);
    std::string real = resolved;
    std::free(resolved);
    return real;
}

// Renaming over another user's file in a sticky folder such as /tmp fails;
// say so before any work is done rather than after.
void RequireReplaceable(std::u16string_view target, const std::string& path, const struct stat& existing)
{
    struct stat folder;
    if (stat(FolderOf(path).c_str(), &folder) != 0)
        throw CreateError(target, errno);
    const uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) && user != 0 && user != existing.st_uid && user != folder.st_uid)
        throw CreateError(target, EPERM);
}

int CopyAllButSkippedAttributes(const char* name, struct error_context* context)
{
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

// Gives the new file what the file it replaces had: owner and group where we
// may set them (as cp -p does), mode, extended attributes and ACLs.
void CopyMetadata(std::u16string_view target, const std::string& path, const struct stat& existing, int fd)
{
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
        throw CreateError(target, errno);
    if (fchmod(fd, existing.st_mode & 07777) != 0)
        throw CreateError(target, errno);
    FileDescriptor original(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (original.get() < 0)
        return;  // write-only: nothing to copy from that we could read
    if (attr_copy_fd(path.c_str(), original.get(), nullptr, fd, CopyAllButSkippedAttributes, nullptr) != 0 &&
        errno != ENOTSUP)
        throw CreateError(target, errno);
}

} // namespace

bool IsExistingFile(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::string name = Utf8FromUtf16(path);
    struct stat entry;
    if (lstat(name.c_str(), &entry) != 0)
        return false;
    if (!S_ISLNK(entry.st_mode))
        return !S_ISDIR(entry.st_mode);

    struct stat target;
    if (stat(name.c_str(), &target) != 0 || S_ISDIR(target.st_mode))
        return false;
    FileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return fd.get() >= 0;
}

// Absolute and without "." or "..": the path as the user would look it up.
std::string FullPathText(std::u16string_view path)
{
    const std::filesystem::path typed(Utf8FromUtf16(path));
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
    return (error ? typed : absolute.lexically_normal()).string();
}

std::string SystemErrorText(int code)
{
    return std::strerror(code);
}

// --- StopSignal --------------------------------------------------------------

struct StopSignal::State {
    std::atomic<bool> stopped{false};
};

StopSignal::StopSignal() : state_(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Stop() noexcept
{
    state_->stopped.store(true, std::memory_order_release);
}

bool StopSignal::Stopped() const noexcept
{
    return state_->stopped.load(std::memory_order_acquire);
}

// --- SourceFile --------------------------------------------------------------

struct SourceFile::State {
    FileDescriptor fd;
    struct stat status;
    const StopSignal* stop = nullptr;
};

SourceFile::SourceFile(std::u16string_view path, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    // A FIFO waits here for its writer, as with any Unix tool.
    state_->fd = FileDescriptor(open(Utf8FromUtf16(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (state_->fd.get() < 0)
        throw OpenError(path, errno);
    if (fstat(state_->fd.get(), &state_->status) != 0)
        throw OpenError(path, errno);
    if (S_ISDIR(state_->status.st_mode))
        throw OpenError(path, EISDIR);
}

SourceFile::SourceFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    state_->fd = FileDescriptor(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (state_->fd.get() < 0 || fstat(state_->fd.get(), &state_->status) != 0)
        throw OpenError(u"-", errno);
}

SourceFile::~SourceFile() = default;

std::optional<std::uint64_t> SourceFile::declaredSize() const noexcept
{
    if (!S_ISREG(state_->status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(state_->status.st_size);
}

std::size_t SourceFile::read(std::span<std::uint8_t> bytes)
{
    if (state_->stop && state_->stop->Stopped())
        throw EAbort();
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(state_->fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ReadError(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

// No sharing modes keep other programs out, so a change of size or
// modification time while a regular file was read is a read error. A pipe's
// time changes with every write, and a device's says nothing.
void SourceFile::checkUnchanged() const
{
    if (!S_ISREG(state_->status.st_mode))
        return;
    struct stat after;
    if (fstat(state_->fd.get(), &after) != 0)
        throw ReadError(errno);
    if (!SameContentState(state_->status, after))
        throw ReadError(0);
}

// --- TargetFile --------------------------------------------------------------

struct TargetFile::State {
    std::u16string_view target;  // as given, for messages
    std::string finalPath;       // where the result goes, links followed
    FileDescriptor fd;
    bool replacesExisting = false;
    bool writesInPlace = false;  // a device or a pipe, written directly
    std::string namedTemporary;  // set where the folder refused an unnamed file
    std::uint64_t written = 0;   // bytes so far
    std::uint64_t handedToDisk = 0;  // the first bytes whose writeback has been started
    std::uint64_t onDisk = 0;        // the first bytes whose writeback has ended

    void startWriteback() noexcept;

    void openInPlace(const std::string& path);
    void createBeside(mode_t mode);
    void discard() noexcept;
    void giveName();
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
    fd = FileDescriptor(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw CreateError(target, errno);
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw CreateError(target, errno);
    writesInPlace = true;
}

// An unnamed file in the target's folder leaves nothing behind whenever the
// program ends before commit(), kill -9 included. Where the file system has
// none, a short named file takes its place and the signal handler removes it.
void TargetFile::State::createBeside(mode_t mode)
{
    const std::string folder = FolderOf(finalPath);
    fd = FileDescriptor(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.get() >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw CreateError(target, errno);
    fd = FileDescriptor(CreateNamedTemporary(folder, mode, namedTemporary));
    if (fd.get() < 0)
        throw CreateError(target, errno);
}

void TargetFile::State::discard() noexcept
{
    fd.reset();
    if (!namedTemporary.empty()) {
        const InterruptsHeld held;
        unlink(namedTemporary.c_str());
        ForgetTemporaryPath();
        namedTemporary.clear();
    }
}

void TargetFile::State::giveName()
{
    if (!namedTemporary.empty()) {
        const InterruptsHeld held;
        if (rename(namedTemporary.c_str(), finalPath.c_str()) != 0)
            throw CreateError(target, errno);
        ForgetTemporaryPath();
        namedTemporary.clear();
        return;
    }
    if (!replacesExisting) {
        if (LinkUnnamed(fd.get(), finalPath) == 0)
            return;
        if (errno != EEXIST)  // another program made the file meanwhile: replace it below
            throw CreateError(target, errno);
    }
    // A link cannot replace a file, so the result gets a short name of its own
    // first and is then renamed over the target in one step.
    const std::string folder = FolderOf(finalPath);
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryName(folder);
        if (LinkUnnamed(fd.get(), temporary) == 0) {
            if (rename(temporary.c_str(), finalPath.c_str()) == 0)
                return;
            const int error = errno;
            unlink(temporary.c_str());
            throw CreateError(target, error);
        }
        if (errno != EEXIST || attempt == 100)
            throw CreateError(target, errno);
    }
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile& source) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    const std::string path = Utf8FromUtf16(target);
    struct stat existing;
    if (stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT)
            throw CreateError(target, errno);  // a link loop, a name too long, a closed folder
        // A new file: the source's permissions at most, so that a private
        // file does not give a readable result (less the umask, as always).
        s.finalPath = ResolveNewTarget(target, path);
        s.createBeside(source.state_->status.st_mode & 0777);
        return;
    }
    if (SameFile(existing, source.state_->status))
        throw CreateError(target, EBUSY);  // we hold it open for reading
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
    s.replacesExisting = true;
    s.createBeside(existing.st_mode & 0777);
    CopyMetadata(target, s.finalPath, existing, s.fd.get());
}

TargetFile::TargetFile(StandardStream, const StopSignal*) : state_(std::make_unique<State>())
{
    state_->target = u"-";
    state_->fd = FileDescriptor(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (state_->fd.get() < 0)
        throw CreateError(u"-", errno);
    state_->writesInPlace = true;
}

TargetFile::~TargetFile()
{
    state_->discard();
}

void TargetFile::write(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        const ssize_t written = ::write(state_->fd.get(), next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw WriteError(written < 0 ? errno : 0);
        next += written;
        left -= static_cast<std::size_t>(written);
        state_->written += static_cast<std::uint64_t>(written);
    }
    state_->startWriteback();
}

void TargetFile::commit()
{
    State& s = *state_;
    if (s.writesInPlace) {
        if (const int error = s.fd.close(); error != 0)
            throw WriteError(error);
        return;
    }
    if (fsync(s.fd.get()) != 0)
        throw WriteError(errno);
    if (s.namedTemporary.empty()) {
        s.giveName();  // a link to the unnamed file needs it open
        s.fd.reset();  // flushed already: nothing is left for close() to fail on
    } else {
        if (const int error = s.fd.close(); error != 0)
            throw WriteError(error);
        s.giveName();
    }
    // Makes the new name itself durable. The result is complete and in place
    // either way, so a failure here is not reported.
    FileDescriptor folder(open(FolderOf(s.finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        fsync(folder.get());
}

void RemoveTemporaryFilesOnInterrupt()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;  // nohup and the like asked us to carry on
        struct sigaction handler {};
        handler.sa_handler = RemoveTemporaryFileAndEnd;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}
