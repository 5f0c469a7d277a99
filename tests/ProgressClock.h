// The clock a window under test measures its progress dialog's delay by.
#pragma once

#include "CommandRunner.h"

#include <chrono>

// Each reading an hour after the one before: a run's progress dialog is due
// as soon as the run has started, and no test waits the real delay.
[[nodiscard]] inline CommandRunner::Clock ProgressDueAtOnce()
{
    return [now = std::chrono::steady_clock::time_point{}]() mutable { return now += std::chrono::hours(1); };
}
