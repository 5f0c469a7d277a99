// The file layer on Linux and other POSIX systems.
#include "SystemFiles.h"

#include "Errors.h"
#include "TextConversion.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// The change time as well as the modification time: a program can set the
// latter back after changing the content, but nobody can set the former.
bool SameContentState(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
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

// --- The named temporary files that a signal must not leave behind -------

// The signals whose default ends the process and that may arrive at any
// moment; they are held while a temporary name comes or goes. SIGXFSZ is not
// among them: a file-size limit fails the write instead (see below).
sigset_t EndingSignals() noexcept
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                       SIGPROF, SIGIO, SIGSTKFLT, SIGPWR})
        sigaddset(&signals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&signals, signal);
    return signals;
}

// Signals caused by the program itself, which cannot be held off.
constexpr int kFaultSignals[] = {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGSYS, SIGTRAP};

// The handler may run on any thread, while another thread makes or removes a
// temporary name, so the names are kept in slots whose state is a lock-free
// atomic, ordered sequentially consistent throughout:
// - a writer claims a free slot (kFree -> kCreating) with the ending signals
//   held on its own thread, gives up if the program is already ending, copies
//   the name, makes the file and sets kRecorded, or kFree when it failed;
// - the handler first marks the program as ending, then waits out each slot
//   that is kCreating on another thread and removes each name in kRecorded.
// A writer that claims a slot after the handler has looked at it sees the mark
// and makes nothing; one that claimed it before is waited for.
enum SlotState : int { kFree, kCreating, kRecorded };
static_assert(std::atomic<int>::is_always_lock_free);

struct TemporaryRecord {
    std::atomic<int> state{kFree};
    char path[PATH_MAX + 32];
};

TemporaryRecord gRecords[4];
std::atomic<bool> gEnding{false};

extern "C" void RemoveTemporaryFilesAndEnd(int signal)
{
    gEnding.store(true);
    for (TemporaryRecord& record : gRecords) {
        int state;
        while ((state = record.state.load()) == kCreating)
            sched_yield();
        if (state == kRecorded)
            unlink(record.path);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered as the default once this handler returns
}

// A write past a file-size limit (ulimit -f) fails with EFBIG and gives the
// write error; its signal would end the program.
extern "C" void IgnoreFileSizeLimit(int) {}

// Keeps the ending signals away from this thread while it lives: the handler
// must never run here between a file's creation and the state that says so.
class InterruptsHeld {
public:
    InterruptsHeld() noexcept
    {
        const sigset_t held = EndingSignals();
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

// Claims a slot for a file about to be made under path, with the signals held
// (see above). Returns null with errno set when none can be had.
TemporaryRecord* BeginCreating(const std::string& path) noexcept
{
    if (path.size() >= sizeof TemporaryRecord::path) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    for (TemporaryRecord& record : gRecords) {
        int free = kFree;
        if (!record.state.compare_exchange_strong(free, kCreating))
            continue;
        if (gEnding.load()) {
            record.state.store(kFree);
            errno = EINTR;
            return nullptr;
        }
        std::memcpy(record.path, path.c_str(), path.size() + 1);
        return &record;
    }
    errno = EBUSY;  // more targets under way at once than there are slots
    return nullptr;
}

// Ends what BeginCreating began: the file exists under the name, or not.
void EndCreating(TemporaryRecord& record, bool created) noexcept
{
    record.state.store(created ? kRecorded : kFree);
}

// Creates a new file under a fresh temporary name in folder and records the
// name for the signal handler. Returns the descriptor, or -1 with errno set.
int CreateNamedTemporary(const std::string& folder, mode_t mode, std::string& path, TemporaryRecord*& record)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TemporaryName(folder);
        const InterruptsHeld held;
        TemporaryRecord* const slot = BeginCreating(path);
        if (slot == nullptr)
            return -1;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        const int error = errno;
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
    errno = EEXIST;
    return -1;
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

// --- Targets that name one of our own descriptors ---------------------------

// True for /proc/<our pid>/fd and /proc/<our pid>/task/<tid>/fd, where
// /dev/fd, /proc/self/fd and /proc/thread-self/fd lead.
bool IsOwnDescriptorFolder(const std::string& folder)
{
    const std::string own = "/proc/" + std::to_string(getpid());
    if (folder == own + "/fd")
        return true;
    const std::string task = own + "/task/";
    if (!folder.starts_with(task) || !folder.ends_with("/fd"))
        return false;
    const std::string_view tid = std::string_view(folder).substr(task.size(), folder.size() - task.size() - 3);
    return !tid.empty() && tid.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor of this process that path names, through /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N and any links to them; -1 for a path
// that names none. What such a name leads to is the descriptor's file, which
// is written through the descriptor and never replaced.
int OwnDescriptorNamed(std::string path)
{
    for (int links = 0; links <= 40; ++links) {
        if (char* folder = realpath(FolderOf(path).c_str(), nullptr)) {
            const bool own = IsOwnDescriptorFolder(folder);
            std::free(folder);
            if (own) {
                const std::string name = path.substr(path.rfind('/') + 1);
                if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
                    return -1;
                return std::stoi(name);
            }
        }
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return -1;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length <= 0)
            return -1;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return -1;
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

// Gives the new file fd each extended attribute of the file at path (ACLs
// among them), as far as the system's list of attributes to copy says.
// Read by name, so that a target we may write but not read keeps them too.
// One that cannot be read or given refuses the target: without it the result
// could lose a label or, without its ACL, open up to more users (the ACL's
// mask would become the group's permission).
void CopyAttributes(std::u16string_view target, const std::string& path, int fd, bool groupKept)
{
    std::vector<char> names(XATTR_LIST_MAX);
    const ssize_t listed = llistxattr(path.c_str(), names.data(), names.size());
    if (listed < 0 && errno == ENOTSUP)
        return;  // a file system without attributes
    if (listed < 0)
        throw NotKeptError(target, errno, "the extended attributes");
    std::vector<char> value(XATTR_SIZE_MAX);
    for (const char* name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
        if (attr_copy_action(name, nullptr) == ATTR_ACTION_SKIP)
            continue;
        const std::string what = "the extended attribute " + std::string(name);
        // The ACL's entry for the owning group would now be another group's.
        if (!groupKept && std::strcmp(name, "system.posix_acl_access") == 0)
            throw NotKeptError(target, EPERM, "the group");
        const ssize_t length = lgetxattr(path.c_str(), name, value.data(), value.size());
        if (length < 0 && errno == ENODATA)
            continue;  // removed since it was listed
        if (length < 0)
            throw NotKeptError(target, errno, what);
        if (fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
            throw NotKeptError(target, errno, what);
    }
}

// The mode of a file whose group could not be kept: the new group, which may
// hold other users, gets no more than "other" had.
mode_t WithoutWiderGroup(mode_t mode)
{
    const mode_t others = mode & 07;
    return (mode & ~static_cast<mode_t>(070)) | ((mode >> 3) & others) << 3;
}

// Gives the new file what the file it replaces had: owner and group where we
// may set them (as cp -p does), mode, extended attributes and ACLs.
void CopyMetadata(std::u16string_view target, const std::string& path, const struct stat& existing, int fd)
{
    mode_t mode = existing.st_mode & 07777;
    bool groupKept = true;
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (errno != EPERM)
            throw NotKeptError(target, errno, "the owner");
        // Not the owner: a member of the old group can still keep the group.
        if (fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
            if (errno != EPERM)
                throw NotKeptError(target, errno, "the group");
            mode = WithoutWiderGroup(mode);
            groupKept = false;
        }
    }
    if (fchmod(fd, mode) != 0)
        throw NotKeptError(target, errno, "the permissions");
    CopyAttributes(target, path, fd, groupKept);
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

// An eventfd that Stop() makes readable for good, so that every wait on a
// pipe or a device, on any thread, wakes up for it. Without one (no
// descriptors left) the waits look at the flag ten times a second.
struct StopSignal::State {
    std::atomic<bool> stopped{false};
    FileDescriptor wakeUp{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

StopSignal::StopSignal() : state_(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Stop() noexcept
{
    state_->stopped.store(true, std::memory_order_release);
    if (state_->wakeUp.get() >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(state_->wakeUp.get(), &one, sizeof one);
    }
}

bool StopSignal::Stopped() const noexcept
{
    return state_->stopped.load(std::memory_order_acquire);
}

namespace {

// Waits until fd is ready for events (POLLIN, POLLOUT), or throws EAbort once
// stop is raised; wakeUp is stop's eventfd, -1 for none. Returns 0, or the
// errno of a failed poll().
int WaitFor(int fd, short events, const StopSignal* stop, int wakeUp)
{
    for (;;) {
        if (stop && stop->Stopped())
            throw EAbort();
        pollfd waits[2] = {{fd, events, 0}, {wakeUp, POLLIN, 0}};
        const bool polled = wakeUp >= 0;
        const int ready = poll(waits, polled ? 2 : 1, polled || !stop ? -1 : 100);
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0 && waits[0].revents != 0 && !(stop && stop->Stopped()))
            return 0;
    }
}

// Makes a descriptor we opened ourselves blocking or not.
bool SetBlocking(int fd, bool blocking) noexcept
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

} // namespace

// --- SourceFile --------------------------------------------------------------

struct SourceFile::State {
    FileDescriptor fd;
    struct stat status;
    std::u16string path;  // empty for standard input
    const StopSignal* stop = nullptr;
    int wakeUp = -1;
    // A pipe or a device is waited on with poll(): one opened by name is a
    // FIFO that may have no writer yet, and any of them when a stop may come.
    bool waits = false;
};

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
    return filled;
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

// --- TargetFile --------------------------------------------------------------

struct TargetFile::State {
    std::u16string target;       // as given, for messages
    std::string finalPath;       // where the result goes, links followed
    std::string finalFolder;     // its folder, made before the result is named
    FileDescriptor fd;
    bool replacesExisting = false;
    bool writesInPlace = false;  // a device, a pipe or a descriptor of ours, written directly
    const StopSignal* stop = nullptr;
    int wakeUp = -1;
    bool waits = false;          // writes into a pipe or a device while a stop may come
    bool ownDescription = false; // fd is ours alone, so its O_NONBLOCK is ours to set
    std::string namedTemporary;  // set where the folder refused an unnamed file
    TemporaryRecord* record = nullptr;  // the signal handler's record of namedTemporary
    std::uint64_t written = 0;   // bytes so far
    std::uint64_t handedToDisk = 0;  // the first bytes whose writeback has been started
    std::uint64_t onDisk = 0;        // the first bytes whose writeback has ended

    State() = default;
    // Whatever the constructor had made goes when it fails.
    ~State() { discard(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void startWriteback() noexcept;

    void openInPlace(const std::string& path);
    void useDescriptor(int descriptor, const struct stat& source);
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
    finalFolder = FolderOf(finalPath);
    fd = FileDescriptor(open(finalFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.get() >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw CreateError(target, errno);
    fd = FileDescriptor(CreateNamedTemporary(finalFolder, mode, namedTemporary, record));
    if (fd.get() < 0)
        throw CreateError(target, errno);
}

void TargetFile::State::discard() noexcept
{
    fd.reset();
    if (record != nullptr) {
        const InterruptsHeld held;
        unlink(namedTemporary.c_str());
        EndCreating(*record, false);
        record = nullptr;
    }
}

// Once the result has the target's name nothing here can fail: what is
// needed afterwards was made before.
void TargetFile::State::giveName()
{
    if (record != nullptr) {
        const InterruptsHeld held;
        if (rename(namedTemporary.c_str(), finalPath.c_str()) != 0)
            throw CreateError(target, errno);
        EndCreating(*record, false);
        record = nullptr;
        return;
    }
    if (!replacesExisting) {
        if (LinkUnnamed(fd.get(), finalPath) == 0)
            return;
        if (errno != EEXIST)  // another program made the file meanwhile: replace it below
            throw CreateError(target, errno);
    }
    // No call links a file over another, and renameat2() takes no unnamed
    // file, so the result gets a short name of its own first and is then
    // renamed over the target in one step. The handler knows that name while
    // it exists; only kill -9 can leave it, in that instant.
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryName(finalFolder);
        const InterruptsHeld held;
        TemporaryRecord* const slot = BeginCreating(temporary);
        if (slot == nullptr)
            throw CreateError(target, errno);
        const bool linked = LinkUnnamed(fd.get(), temporary) == 0;
        const int linkError = errno;
        EndCreating(*slot, linked);
        if (!linked) {
            if (linkError != EEXIST || attempt == 100)
                throw CreateError(target, linkError);
            continue;
        }
        if (rename(temporary.c_str(), finalPath.c_str()) != 0) {
            const int error = errno;
            unlink(temporary.c_str());
            EndCreating(*slot, false);
            throw CreateError(target, error);
        }
        EndCreating(*slot, false);
        return;
    }
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile& source) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    s.stop = source.state_->stop;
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
        s.createBeside(source.state_->status.st_mode & 0777);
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
    s.replacesExisting = true;
    s.createBeside(existing.st_mode & 0777);
    CopyMetadata(target, s.finalPath, existing, s.fd.get());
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
    if (s.record == nullptr) {
        s.giveName();  // a link to the unnamed file needs it open
        s.fd.reset();  // flushed already: nothing is left for close() to fail on
    } else {
        if (const int error = s.fd.close(); error != 0)
            throw WriteError(error, s.target);
        s.giveName();
    }
    // Makes the new name itself durable. The result is complete and in place
    // either way, so a failure here is not reported.
    FileDescriptor folder(open(s.finalFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        fsync(folder.get());
}

// Where something else already handles a signal (a sanitizer, the program
// itself) or it is ignored (nohup), it is left alone.
void RemoveTemporaryFilesOnInterrupt()
{
    const auto handleIfDefault = [](int signal, void (*handler)(int)) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction replacement {};
        replacement.sa_handler = handler;
        replacement.sa_mask = EndingSignals();
        sigaction(signal, &replacement, nullptr);
    };
    const sigset_t ending = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&ending, signal) == 1)
            handleIfDefault(signal, RemoveTemporaryFilesAndEnd);
    }
    for (int signal : kFaultSignals)
        handleIfDefault(signal, RemoveTemporaryFilesAndEnd);
    handleIfDefault(SIGXFSZ, IgnoreFileSizeLimit);
}
