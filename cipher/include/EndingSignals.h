// The signals that end the program, on POSIX systems: one list for the file
// layer, which removes a temporary file on the way out, and for the tool,
// which puts the terminal right; and one way for a handler to end the
// program as the signal would have.
#pragma once

#include <signal.h>

// The signals whose default action ends the process and that may arrive at
// any moment, from the terminal or from another process: SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGIO, SIGSTKFLT, SIGPWR and the real-time signals. Neither the
// faults the program causes itself nor SIGXFSZ, which the file layer turns
// into a failed write.
[[nodiscard]] sigset_t EndingSignals() noexcept;

// Calls handle(signal) for each of them, in the order of their numbers.
template <class Handle>
void ForEachEndingSignal(Handle&& handle)
{
    const sigset_t ending = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&ending, signal) == 1)
            handle(signal);
    }
}

// For a handler of signal that has done its part: puts the signal's default
// action back and raises it again, so that it ends the process, as it would
// have without the handler, once the handler returns. Async-signal-safe.
void EndAsTheSignalWould(int signal) noexcept;
