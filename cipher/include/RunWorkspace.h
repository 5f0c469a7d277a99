// What one run of a program keeps from one file to the next, so that many
// small files cost little more than the disk's own work on them.
#pragma once

#include <memory>

// The buffers, grown to the largest file so far and wiped of each file's
// bytes when it is done; the writer thread, started with the first file of
// more than one chunk; the target folders already swept for leftovers. The
// file routines make a fresh one for a call given none. Used by one thread
// at a time.
class RunWorkspace {
public:
    RunWorkspace();
    // Wipes what is left and ends the writer thread.
    ~RunWorkspace();
    RunWorkspace(const RunWorkspace&) = delete;
    RunWorkspace& operator=(const RunWorkspace&) = delete;

    struct Parts;  // the file routines' own
    [[nodiscard]] Parts& parts() noexcept { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};
