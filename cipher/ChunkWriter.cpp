#include "ChunkWriter.h"

#include "SystemFiles.h"

ChunkWriter::ChunkWriter(TargetFile& target, std::size_t bufferSize, std::size_t bufferCount) : target_(target)
{
    for (std::size_t i = 0; i < bufferCount; ++i) {
        buffers_.emplace_back(bufferSize);
        free_.push_back(i);
    }
    thread_ = std::thread(&ChunkWriter::run, this);
}

ChunkWriter::~ChunkWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::span<std::uint8_t> ChunkWriter::next()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    throwIfFailed();
    filling_ = free_.back();
    free_.pop_back();
    return buffers_[filling_].bytes();
}

void ChunkWriter::write(std::size_t size)
{
    {
        const std::lock_guard lock(mutex_);
        queued_.emplace_back(filling_, size);
    }
    changed_.notify_all();
}

void ChunkWriter::finish()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queued_.empty() && !writing_) || failure_; });
    throwIfFailed();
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
        changed_.wait(lock, [this] { return !queued_.empty() || stopping_; });
        if (stopping_ || failure_)
            return;
        const auto [buffer, size] = queued_.front();
        queued_.pop_front();
        writing_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            target_.write(buffers_[buffer].bytes().first(size));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        writing_ = false;
        free_.push_back(buffer);
        failure_ = failure;
        changed_.notify_all();
        if (failure_)
            return;
    }
}
