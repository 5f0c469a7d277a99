// Writes a routine's result on a thread of its own, so that coding the next
// chunk overlaps writing this one, and the disk is never idle while the
// processor works.
#pragma once

#include "ByteBuffer.h"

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
class ChunkWriter {
public:
    // Throws EOutOfMemory.
    ChunkWriter(TargetFile& target, std::size_t bufferSize, std::size_t bufferCount = 3);
    // Stops the writer, dropping what it has not written yet, and waits for it.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // A free buffer to fill, waiting for one if need be. Throws what the
    // writer failed with.
    [[nodiscard]] std::span<std::uint8_t> next();

    // Hands over the first size bytes of the buffer that next() gave.
    void write(std::size_t size);

    // Waits until everything handed over is written. Throws what the writer
    // failed with.
    void finish();

private:
    void run();
    void throwIfFailed();  // with mutex_ held

    TargetFile& target_;
    std::vector<ByteBuffer> buffers_;
    std::vector<std::size_t> free_;
    std::deque<std::pair<std::size_t, std::size_t>> queued_;  // buffer, byte count
    std::size_t filling_ = 0;  // the buffer that next() gave
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
