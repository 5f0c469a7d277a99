// Preloaded into a program to make the thread that gives a file a hidden
// ".zamkownik-" name send itself a signal at once, as a fault or a kill
// reaching that thread in that instant would: after each open() that creates
// such a name, and each linkat() that gives one. The signal's number is taken
// from ZAMKOWNIK_SIGNAL_AFTER_NAMING.
#include <dlfcn.h>
#include <fcntl.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool IsHiddenName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, ".zamkownik-", 11) == 0;
}

int RaiseIfNamed(int result, const char* path, bool creates = true)
{
    if (result < 0 || !creates || !IsHiddenName(path))
        return result;
    if (const char* number = std::getenv("ZAMKOWNIK_SIGNAL_AFTER_NAMING"))
        std::raise(std::atoi(number));
    return result;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

// open64 and openat64 are the same functions as open and openat on 64-bit systems.
extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    return RaiseIfNamed(next(path, flags, mode), path, (flags & O_CREAT) != 0);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    return RaiseIfNamed(next(path, flags, mode), path, (flags & O_CREAT) != 0);
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    return RaiseIfNamed(next(folder, path, flags, mode), path, (flags & O_CREAT) != 0);
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
    return RaiseIfNamed(next(folder, path, flags, mode), path, (flags & O_CREAT) != 0);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return RaiseIfNamed(next(fromFolder, from, toFolder, to, flags), to);
}
