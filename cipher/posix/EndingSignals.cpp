/*
 * Builds the one set of ending signals, and lets a handler restore a signal's default action and
 * raise it again, so the process ends as it would have.
 */
#include "EndingSignals.h"

#include <initializer_list>

sigset_t EndingSignals() noexcept
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                       SIGPROF, SIGIO, SIGSTKFLT, SIGPWR})
        sigaddset(&signals, signal);
    // The real-time signals form a range whose bounds may be known only at run time, so it is
    // walked rather than listed.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&signals, signal);
    return signals;
}

void EndAsTheSignalWould(int signal) noexcept
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered as the default once the handler returns
}
