// File identities on POSIX: device and inode.
#include "FileIdentity.h"

#include "TemporaryNames.h"
#include "TextConversion.h"

#include <sys/stat.h>

namespace {

// stat follows links, so a link is given its target's device and inode; a name that cannot be
// stat'ed has no identity.
std::optional<FileIdentity> IdentityOfName(const std::string& name) noexcept
{
    struct stat status;
    if (stat(name.c_str(), &status) != 0)
        return std::nullopt;
    return IdentityOf(status);
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(std::u16string_view path) noexcept
{
    try {
        // A conversion that throws is caught here, so such a path just has no identity.
        return IdentityOfName(Utf8FromUtf16(path));
    } catch (...) {
        return std::nullopt;
    }
}

PlaceKey PlaceKeyOf(std::u16string_view path)
{
    const std::string name = Utf8FromUtf16(path);
    // An existing file is keyed by its own identity alone.
    if (const auto file = IdentityOfName(name))
        return {file, std::nullopt, {}};
    const std::size_t last = name.find_last_of('/');
    const auto folder = IdentityOfName(FolderOf(name, "/"));
    if (!folder)
        return {std::nullopt, std::nullopt, std::u16string(path)};
    // Otherwise the folder's identity plus the last name, e.g. "out/a.txt" gives out's identity
    // and u"a.txt".
    return {std::nullopt, folder, Utf16FromUtf8(last == std::string::npos ? name : name.substr(last + 1))};
}
