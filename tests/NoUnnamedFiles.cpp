// Preloaded into a program to make it see a file system without unnamed
// temporary files: every open() or openat() that asks for O_TMPFILE fails
// with EOPNOTSUPP, as on file systems that lack them.
#include "PreloadedOpens.h"

#include <cerrno>

int InterceptOpen(const char*, int flags, const std::function<int()>& open)
{
    if ((flags & O_TMPFILE) != O_TMPFILE)
        return open();
    errno = EOPNOTSUPP;
    return -1;
}
