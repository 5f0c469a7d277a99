// What a source file holds on Linux; the target made for it reads its status
// and its stop signal.
#pragma once

#include "FileDescriptor.h"
#include "SystemFiles.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

struct SourceFile::State {
    files::FileDescriptor fd;
    struct stat status;
    std::u16string path;  // empty for standard input
    const StopSignal* stop = nullptr;
    int wakeUp = -1;
    // A pipe or a device is waited on with poll(): one opened by name is a
    // FIFO that may have no writer yet, and any of them when a stop may come.
    bool waits = false;
    std::uint64_t readSoFar = 0;

    // Throws the read error of a regular source that grew since it was opened.
    void requireNotGrown() const;
};
