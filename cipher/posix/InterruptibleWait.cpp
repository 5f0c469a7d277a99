/*
 * Polls fd beside stop's eventfd until fd is ready, throwing EAbort whenever the stop is raised.
 */
#include "InterruptibleWait.h"

#include "Errors.h"

#include <poll.h>

#include <cerrno>

namespace files {

int WaitFor(int fd, short events, const StopSignal* stop, int wakeUp)
{
    for (;;) {
        if (stop && stop->Stopped())
            throw EAbort();
        pollfd waits[2] = {{fd, events, 0}, {wakeUp, POLLIN, 0}};
        const bool polled = wakeUp >= 0;
        // With a stop but no eventfd, 100 ms timeouts let the flag be checked again.
        const int ready = poll(waits, polled ? 2 : 1, polled || !stop ? -1 : 100);
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0 && waits[0].revents != 0 && !(stop && stop->Stopped()))
            return 0;
    }
}

}  // namespace files
