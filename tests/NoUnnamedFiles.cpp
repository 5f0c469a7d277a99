// Preloaded into a program to make it see a file system without unnamed
// temporary files: every open() that asks for O_TMPFILE fails with
// EOPNOTSUPP, as on file systems that lack them.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// open64 is the same function as open on 64-bit systems.
int OpenUnlessUnnamed(const char* path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenUnlessUnnamed(path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenUnlessUnnamed(path, flags, arguments);
    va_end(arguments);
    return fd;
}
