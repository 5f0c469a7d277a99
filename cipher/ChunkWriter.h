// Writes a routine's result on a thread of its own, so that coding the next
// chunk overlaps writing this one, and the disk is never idle while the
// processor works.
#pragma once

#include "ReusedBuffer.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

class TargetFile;

// A small ring of buffers goes round between the two threads: the coder
// fills a free one and hands it over, the writer writes it and frees it.
// Kept for a whole run: the buffers and the thread serve one target after
// another. The thread starts with the first target of more than one chunk;
// a target of one chunk is written on the coder's own thread.
class ChunkWriter {
public:
    ChunkWriter();
    // Ends the thread, if it started, and waits for it. Between targets.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Takes target, in buffers of bufferSize bytes, until end().
    void begin(TargetFile& target, std::size_t bufferSize) noexcept;

    // A free buffer to fill, waiting for one if need be. Throws what the
    // writer failed with, EOutOfMemory.
    [[nodiscard]] std::span<std::uint8_t> next();

    // Hands over the first size bytes of the buffer that next() gave.
    void write(std::size_t size);

    // Waits until everything handed over is written. Throws what the writer
    // failed with.
    void finish();

    // Lets the target go however its run went: drops what is not written
    // yet, waits for a write under way, and wipes what the buffers held.
    void end() noexcept;

private:
    static constexpr std::size_t kBufferCount = 3;

    void run();
    void dropQueued();     // with mutex_ held
    void throwIfFailed();  // with mutex_ held

    std::array<ReusedBuffer, kBufferCount> buffers_;
    TargetFile* target_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::vector<std::size_t> free_;
    std::deque<std::pair<std::size_t, std::span<const std::uint8_t>>> queued_;  // buffer, bytes
    std::size_t filling_ = 0;                                                   // the buffer that next() gave
    std::span<std::uint8_t> filled_;                                            // and its bytes
    bool threadWrites_ = false;                                                 // this target is longer than a chunk
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;  // last: started once everything above is ready
};
