/*
 * Passes chunks from the coder's thread to one writer thread under one mutex and one condition
 * variable. next() takes a buffer index from free_, write() queues it with its bytes, and run()
 * pops it, writes it outside the lock and frees the index. Each target goes through begin, then
 * next and write per chunk, then finish, and then end however the run went. A write's exception is
 * kept in failure_ and rethrown by the coder's next next() or finish().
 */
#include "ChunkWriter.h"

#include "SystemFiles.h"

ChunkWriter::ChunkWriter()
{
    free_.reserve(kBufferCount);  // so that end() allocates nothing
    // end() puts the indices 0 to 2 into free_ and clears the rest of the state, just as between
    // two targets.
    end();
}

ChunkWriter::~ChunkWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // stopping_ is set under the lock so that run() cannot test its condition and then sleep past
    // this notification.
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ChunkWriter::begin(TargetFile& target, std::size_t bufferSize) noexcept
{
    const std::lock_guard lock(mutex_);
    target_ = &target;
    bufferSize_ = bufferSize;
}

std::span<std::uint8_t> ChunkWriter::next()
{
    std::unique_lock lock(mutex_);
    // A second chunk: from here on the thread writes while this one codes.
    if (!queued_.empty() && !threadWrites_) {
        if (!thread_.joinable())
            thread_ = std::thread(&ChunkWriter::run, this);
        threadWrites_ = true;
        changed_.notify_all();
    }
    // With three buffers, at most three chunks are held between filling and writing before the
    // coder waits here.
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    throwIfFailed();
    filling_ = free_.back();
    free_.pop_back();
    filled_ = buffers_[filling_].take(bufferSize_);
    return filled_;
}

void ChunkWriter::write(std::size_t size)
{
    {
        const std::lock_guard lock(mutex_);
        queued_.emplace_back(filling_, filled_.first(size));
    }
    changed_.notify_all();
}

void ChunkWriter::finish()
{
    std::unique_lock lock(mutex_);
    if (!threadWrites_) {
        // One chunk at most, and no other thread that looks at it.
        while (!queued_.empty()) {
            const auto [buffer, bytes] = queued_.front();
            queued_.pop_front();
            free_.push_back(buffer);
            lock.unlock();
            target_->write(bytes);
            lock.lock();
        }
        return;
    }
    // writing_ covers the chunk that run() has taken off the queue but not yet written.
    changed_.wait(lock, [this] { return (queued_.empty() && !writing_) || failure_; });
    throwIfFailed();
}

void ChunkWriter::end() noexcept
{
    std::unique_lock lock(mutex_);
    queued_.clear();
    // A write under way still reads a buffer and target_, which are wiped and cleared below.
    changed_.wait(lock, [this] { return !writing_; });
    for (ReusedBuffer& buffer : buffers_)
        buffer.wipe();
    free_.clear();
    for (std::size_t i = 0; i < kBufferCount; ++i)
        free_.push_back(i);
    target_ = nullptr;
    threadWrites_ = false;
    failure_ = nullptr;
}

void ChunkWriter::dropQueued()
{
    for (const auto& [buffer, bytes] : queued_)
        free_.push_back(buffer);
    queued_.clear();
}

void ChunkWriter::throwIfFailed()
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void ChunkWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return (threadWrites_ && !queued_.empty()) || stopping_; });
        if (stopping_)
            return;
        if (failure_) {  // what came after a failed write is not written
            dropQueued();
            continue;
        }
        const auto [buffer, bytes] = queued_.front();
        queued_.pop_front();
        writing_ = true;
        TargetFile& target = *target_;
        // The write runs unlocked so that the coder can fill the next buffer meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            target.write(bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        writing_ = false;
        free_.push_back(buffer);
        if (failure) {
            failure_ = failure;
            // The rest of the queue is dropped and its buffers freed, so a next() waiting for a
            // buffer wakes and throws.
            dropQueued();
        }
        changed_.notify_all();
    }
}
