// The walk through a folder's tree on POSIX: each folder opened relative to
// the one that holds it (openat, O_NOFOLLOW), so that a link swapped in for
// a folder meanwhile is never followed.
#include "FolderWalk.h"

#include "Errors.h"
#include "FileDescriptor.h"
#include "TemporaryNames.h"
#include "TextConversion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace files;

namespace {

// The names folder holds, sorted, or the system's error code.
int ListNames(int folder, std::vector<std::string>& names)
{
    const int listed = dup(folder);
    DIR* directory = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!directory) {
        const int error = errno;
        if (listed >= 0)
            close(listed);
        return error;
    }
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    closedir(directory);
    std::ranges::sort(names);
    return error;
}

void Walk(int folder, const std::u16string& path, std::vector<WalkedEntry>& entries)
{
    std::vector<std::string> names;
    if (const int error = ListNames(folder, names); error != 0) {
        entries.push_back({path, WalkedKind::UnreadableFolder, error, {}});
        return;
    }
    for (const std::string& name : names) {
        if (IsTemporaryName(std::string_view(name)))
            continue;
        std::u16string child;
        try {
            child = path + u"/" + Utf16FromUtf8(name);
        } catch (const EEncodingError&) {
            entries.push_back({path, WalkedKind::NameNotText, 0, name});
            continue;
        }
        struct stat status;
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entries.push_back({child, WalkedKind::File, 0, {}});  // gone meanwhile: reading it says so
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const FileDescriptor opened(
                openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            if (opened.get() < 0)
                entries.push_back({child, WalkedKind::UnreadableFolder, errno, {}});
            else
                Walk(opened.get(), child, entries);
        } else {
            const WalkedKind kind = S_ISLNK(status.st_mode)   ? WalkedKind::Link
                                    : S_ISREG(status.st_mode) ? WalkedKind::File
                                                              : WalkedKind::Special;
            entries.push_back({child, kind, 0, {}});
        }
    }
}

}  // namespace

bool IsFolder(std::u16string_view path) noexcept
{
    try {
        struct stat status;
        return stat(Utf8FromUtf16(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    } catch (...) {
        return false;
    }
}

std::vector<WalkedEntry> WalkFolder(std::u16string_view folder)
{
    const FileDescriptor opened(open(Utf8FromUtf16(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (opened.get() < 0)
        throw OpenError(folder, errno);
    std::vector<WalkedEntry> entries;
    // A name typed with a slash at its end gets no second one.
    std::u16string path(folder);
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    Walk(opened.get(), path, entries);
    return entries;
}
