// Preloaded into a program to hold it just before it renames a file with a
// hidden ".zamkownik-" name, or links it to the target's name where a
// rename that replaces nothing is refused, for as long as a test needs to
// act in that instant. ZAMKOWNIK_PAUSE_BEFORE_RENAMING names a folder with
// two FIFOs: a line is written into "reached" when the rename is reached,
// and the rename goes on once a line can be read from "go".
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsHiddenName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, ".zamkownik-", 11) == 0;
}

void Pause(const char* folder)
{
    const std::string reached = std::string(folder) + "/reached";
    const std::string go = std::string(folder) + "/go";
    if (const int fd = open(reached.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
        (void)!write(fd, "renaming\n", 9);
        close(fd);
    }
    if (const int fd = open(go.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char line;
        while (read(fd, &line, 1) == 1 && line != '\n') {
        }
        close(fd);
    }
}

void PauseIfHidden(const char* from)
{
    if (const char* folder = std::getenv("ZAMKOWNIK_PAUSE_BEFORE_RENAMING"); folder != nullptr && IsHiddenName(from))
        Pause(folder);
}

}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*)>(
        dlsym(RTLD_NEXT, "renameat"));
    PauseIfHidden(from);
    return next(fromFolder, from, toFolder, to);
}

// What names the file instead where a rename that replaces nothing is refused.
extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
        dlsym(RTLD_NEXT, "linkat"));
    PauseIfHidden(from);
    return next(fromFolder, from, toFolder, to, flags);
}
