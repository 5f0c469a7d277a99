// What tells one file from another whatever name leads to it, for every
// place that asks whether two names, or a name and an open file, are one
// file. Declared here for every system; posix/ and windows/ implement it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// A file's identity: its device and inode on POSIX, its volume's serial
// number and its file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

#ifdef _WIN32
// The identity of the file on disk that handle (a HANDLE) is open on; none
// for a console, a pipe or a device.
[[nodiscard]] std::optional<FileIdentity> IdentityOfHandle(void* handle) noexcept;
#else
[[nodiscard]] inline FileIdentity IdentityOf(const struct stat& status) noexcept
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
#endif

// The identity of what path (as typed) leads to, links followed; none when
// nothing is there or it cannot be looked at.
[[nodiscard]] std::optional<FileIdentity> IdentityOfPath(std::u16string_view path) noexcept;

// What two paths that name one place have in common, whether a file is there
// or not: the file's identity where one exists; otherwise the identity of
// the folder that would hold it and the last name, compared as the file
// system compares names (without case on Windows); the path as typed when
// even the folder is missing.
struct PlaceKey {
    std::optional<FileIdentity> file;
    std::optional<FileIdentity> folder;
    std::u16string name;
    auto operator<=>(const PlaceKey&) const = default;
};

[[nodiscard]] PlaceKey PlaceKeyOf(std::u16string_view path);
