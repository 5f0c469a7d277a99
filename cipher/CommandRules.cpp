#include "CommandRules.h"

#include "TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::u16string DropLastChars(std::u16string_view text, int count)
{
    const auto keep = static_cast<std::ptrdiff_t>(text.size()) - count;
    return keep <= 0 ? std::u16string() : std::u16string(text.substr(0, static_cast<std::size_t>(keep)));
}

std::u16string EncryptTargetFor(std::u16string_view source)
{
    return std::u16string(source) + u".enc";
}

std::u16string DecryptTargetFor(std::u16string_view source)
{
    return DropLastChars(source, 4) + u".dec";
}
