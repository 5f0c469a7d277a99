// The named temporary files that a signal must not leave behind: a registry
// of their names that a signal handler, on any thread, can read, and that
// handler.
#pragma once

#include <signal.h>

#include <string>

namespace files {

struct TemporaryRecord;

// Keeps the signals away from this thread while it lives: the handler must
// never run here between a file's creation and the state that says so. The
// fault signals are held too, as kill sends them to any thread; one that the
// thread itself causes meanwhile is not held off, and ends the program at
// once, as kill -9 would.
class InterruptsHeld {
public:
    InterruptsHeld() noexcept;
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

// Claims a slot for a file about to be made under name in folder (a
// descriptor that stays open while the name is recorded), with the signals
// held (InterruptsHeld). Returns null with errno set when none can be had.
[[nodiscard]] TemporaryRecord* BeginCreating(int folder, const std::string& name) noexcept;

// Ends what BeginCreating began: the file exists under the name, or not.
void EndCreating(TemporaryRecord& record, bool created) noexcept;

}  // namespace files
