// For a library preloaded into a program under test that stands between the
// program and open(), open64(), openat() and openat64(): each call goes to
// the library's InterceptOpen() with the path, the flags and the real call.
// Included by that library's one source file.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <functional>

// Defined by the library: returns what the program's call returns. Hidden,
// so that two such libraries preloaded together each call their own.
[[gnu::visibility("hidden")]] int InterceptOpen(const char* path, int flags, const std::function<int()>& open);

namespace preloaded {

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

inline mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace preloaded

// open64 and openat64 are the same functions as open and openat on 64-bit systems.
extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = preloaded::ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = preloaded::Next<int (*)(const char*, int, ...)>("open");
    return InterceptOpen(path, flags, [&] { return next(path, flags, mode); });
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = preloaded::ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = preloaded::Next<int (*)(const char*, int, ...)>("open64");
    return InterceptOpen(path, flags, [&] { return next(path, flags, mode); });
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = preloaded::ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = preloaded::Next<int (*)(int, const char*, int, ...)>("openat");
    return InterceptOpen(path, flags, [&] { return next(folder, path, flags, mode); });
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = preloaded::ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = preloaded::Next<int (*)(int, const char*, int, ...)>("openat64");
    return InterceptOpen(path, flags, [&] { return next(folder, path, flags, mode); });
}
