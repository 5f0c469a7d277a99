#include "TemporaryNameRegistry.h"

#include "EndingSignals.h"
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

// Signals caused by the program itself, which kill may send as well.
constexpr int kFaultSignals[] = {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGSYS, SIGTRAP};

// What a thread holds while it makes or removes a temporary name, and the
// handler while it runs: the ending signals, which may come at any moment,
// and the faults.
sigset_t HeldSignals() noexcept
{
    sigset_t signals = EndingSignals();
    for (int signal : kFaultSignals)
        sigaddset(&signals, signal);
    return signals;
}

// The handler may run on any thread, while another thread makes or removes a
// temporary name, so the names are kept in slots whose state is a lock-free
// atomic, ordered sequentially consistent throughout:
// - a writer claims a free slot (kFree -> kCreating) with the signals held on
//   its own thread, names itself its creator, gives up if the program is
//   already ending, copies the name, makes the file and sets kRecorded, or
//   kFree when it failed, its creator cleared first;
// - the handler first marks the program as ending, then waits out each slot
//   that is kCreating on another thread and removes each name in kRecorded.
// A writer that claims a slot after the handler has looked at it sees the mark
// and makes nothing; one that claimed it before is waited for. The handler
// never waits on its own thread, which could not go on: a slot this thread was
// filling (only abort() lets a signal through then) is left, its name made or
// not, as kill -9 would leave it.
enum SlotState : int { kFree, kCreating, kRecorded };
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

}  // namespace

// The name is relative to the folder's descriptor: a long folder path never
// has to be built, and the name always fits.
struct TemporaryRecord {
    std::atomic<int> state{kFree};
    std::atomic<pid_t> creator{0};  // the thread that claimed the slot; 0 for none
    int folder = -1;
    char name[NAME_MAX + 1];
};

namespace {

TemporaryRecord gRecords[4];
std::atomic<bool> gEnding{false};

extern "C" void RemoveTemporaryFilesAndEnd(int signal)
{
    gEnding.store(true);
    const pid_t self = gettid();
    for (TemporaryRecord& record : gRecords) {
        int state;
        while ((state = record.state.load()) == kCreating && record.creator.load() != self)
            sched_yield();
        if (state == kRecorded)
            unlinkat(record.folder, record.name, 0);
    }
    EndAsTheSignalWould(signal);
}

// A write past a file-size limit (ulimit -f) fails with EFBIG and gives the
// write error; its signal would end the program.
extern "C" void IgnoreFileSizeLimit(int)
{
}

}  // namespace

InterruptsHeld::InterruptsHeld() noexcept
{
    const sigset_t held = HeldSignals();
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

InterruptsHeld::~InterruptsHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

TemporaryRecord* BeginCreating(int folder, const std::string& name) noexcept
{
    if (name.size() >= sizeof TemporaryRecord::name) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    for (TemporaryRecord& record : gRecords) {
        int free = kFree;
        if (!record.state.compare_exchange_strong(free, kCreating))
            continue;
        record.creator.store(gettid());
        if (gEnding.load()) {
            EndCreating(record, false);
            errno = EINTR;
            return nullptr;
        }
        record.folder = folder;
        std::memcpy(record.name, name.c_str(), name.size() + 1);
        return &record;
    }
    errno = EBUSY;  // more targets under way at once than there are slots
    return nullptr;
}

void EndCreating(TemporaryRecord& record, bool created) noexcept
{
    record.creator.store(0);
    record.state.store(created ? kRecorded : kFree);
}

}  // namespace files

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
        replacement.sa_mask = HeldSignals();
        sigaction(signal, &replacement, nullptr);
    };
    ForEachEndingSignal([&](int signal) { handleIfDefault(signal, RemoveTemporaryFilesAndEnd); });
    for (int signal : kFaultSignals)
        handleIfDefault(signal, RemoveTemporaryFilesAndEnd);
    handleIfDefault(SIGXFSZ, IgnoreFileSizeLimit);
}
