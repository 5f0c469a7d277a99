// Preloaded into a program to make the thread that gives a file a hidden
// ".zamkownik-" name send itself a signal at once, as a fault or a kill
// reaching that thread in that instant would: after each open() that creates
// such a name, and each linkat() that gives one. The signal's number is taken
// from ZAMKOWNIK_SIGNAL_AFTER_NAMING.
#include "PreloadedOpens.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool IsHiddenName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, ".zamkownik-", 11) == 0;
}

int RaiseIfNamed(int result, const char* path)
{
    if (result < 0 || !IsHiddenName(path))
        return result;
    if (const char* number = std::getenv("ZAMKOWNIK_SIGNAL_AFTER_NAMING"))
        std::raise(std::atoi(number));
    return result;
}

}  // namespace

int InterceptOpen(const char* path, int flags, const std::function<int()>& open)
{
    return flags & O_CREAT ? RaiseIfNamed(open(), path) : open();
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto next = preloaded::Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return RaiseIfNamed(next(fromFolder, from, toFolder, to, flags), to);
}
