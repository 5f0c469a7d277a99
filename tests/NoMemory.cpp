// Preloaded into the tool to make memory run out at a chosen moment: every
// allocation fails from then on. ZAMKOWNIK_NO_MEMORY_FROM says when:
//   main    as the program's main() starts;
//   commit  after the first fsync() of a folder, the last step of giving a
//           result its name.
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>

// glibc's own allocator, which free() belongs to.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* memory, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {

std::atomic<bool> gNoMemory = false;

// Null and ENOMEM once memory has run out.
bool OutOfMemory() noexcept
{
    if (!gNoMemory.load())
        return false;
    errno = ENOMEM;
    return true;
}

bool From(std::string_view moment)
{
    const char* chosen = std::getenv("ZAMKOWNIK_NO_MEMORY_FROM");
    return chosen != nullptr && chosen == moment;
}

using MainFunction = int (*)(int, char**, char**);
MainFunction gMain = nullptr;

int MainWithoutMemory(int argc, char** argv, char** environment)
{
    if (From("main"))
        gNoMemory = true;
    return gMain(argc, argv, environment);
}

}  // namespace

// Where glibc calls main(): the moment the program's own code starts.
extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd)
{
    using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const auto next = reinterpret_cast<StartFunction>(dlsym(RTLD_NEXT, "__libc_start_main"));
    gMain = main;
    return next(MainWithoutMemory, argc, argv, init, fini, rtldFini, stackEnd);
}

extern "C" int fsync(int fd)
{
    using FsyncFunction = int (*)(int);
    static const auto next = reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"));
    const int result = next(fd);
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && From("commit"))
        gNoMemory = true;
    return result;
}

extern "C" void* malloc(std::size_t size)
{
    return OutOfMemory() ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    return OutOfMemory() ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* memory, std::size_t size)
{
    return OutOfMemory() ? nullptr : __libc_realloc(memory, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return OutOfMemory() ? nullptr : __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** memory, std::size_t alignment, std::size_t size)
{
    if (OutOfMemory())
        return ENOMEM;
    *memory = __libc_memalign(alignment, size);
    return *memory != nullptr ? 0 : ENOMEM;
}
