/*
 * Stop sets an atomic flag, then, when an eventfd exists, writes one to it so that polls on it
 * wake.
 */
#include "StopSignalState.h"

#include <unistd.h>

#include <cstdint>
#include <memory>

StopSignal::StopSignal() : state_(std::make_unique<State>())
{
}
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
    // The acquire load pairs with Stop's release store.
    return state_->stopped.load(std::memory_order_acquire);
}
