// The files a folder holds, its subfolders' included, for a run over many
// files: found relative to each opened folder, never through a link, in
// sorted order. Declared here for every system; posix/ and windows/
// implement it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class WalkedKind {
    File,              // a regular file
    Link,              // a symbolic link, a junction or another reparse point: not followed
    Special,           // a FIFO, a socket or a device: never read in a walk
    UnreadableFolder,  // a folder that could not be opened or listed (error)
    NameNotText,       // a name that is not UTF-8, which no path here can hold (badName)
};

struct WalkedEntry {
    // The folder as given, the system's separator, and the path beneath it;
    // for NameNotText, the folder that holds the name.
    std::u16string path;
    WalkedKind kind = WalkedKind::File;
    int error = 0;        // the system's code, for UnreadableFolder
    std::string badName;  // the name's bytes, for NameNotText
};

// Whether path, links followed, is a folder.
[[nodiscard]] bool IsFolder(std::u16string_view path) noexcept;

// Every entry beneath folder but the program's own leftovers (see
// TemporaryNames.h) and the folders themselves, depth first, each folder's
// entries sorted by name. The folder itself may be reached through a link.
// Throws EFOpenError when the folder cannot be opened or listed.
[[nodiscard]] std::vector<WalkedEntry> WalkFolder(std::u16string_view folder);
