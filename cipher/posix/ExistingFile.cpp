// Whether a path names an existing file, as the windows ask before a command.
#include "SystemFiles.h"

#include "FileDescriptor.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

bool IsExistingFile(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::string name = Utf8FromUtf16(path);
    struct stat entry;
    if (lstat(name.c_str(), &entry) != 0)
        return false;
    if (!S_ISLNK(entry.st_mode))
        return !S_ISDIR(entry.st_mode);

    struct stat target;
    if (stat(name.c_str(), &target) != 0 || S_ISDIR(target.st_mode))
        return false;
    files::FileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return fd.get() >= 0;
}
