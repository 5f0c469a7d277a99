#include "TemporaryNameRegistry.h"

#include "SystemFiles.h"

#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace files {

namespace {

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

} // namespace

struct TemporaryRecord {
    std::atomic<int> state{kFree};
    char path[PATH_MAX + 32];
};

namespace {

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

} // namespace

InterruptsHeld::InterruptsHeld() noexcept
{
    const sigset_t held = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

InterruptsHeld::~InterruptsHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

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

void EndCreating(TemporaryRecord& record, bool created) noexcept
{
    record.state.store(created ? kRecorded : kFree);
}

} // namespace files

// Where something else already handles a signal (a sanitizer, the program
// itself) or it is ignored (nohup), it is left alone.
void RemoveTemporaryFilesOnInterrupt()
{
    using namespace files;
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
