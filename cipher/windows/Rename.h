// The rename that puts a result in its target's place, through the result's
// own handle; and what follows when it fails.
#pragma once

#include "LastError.h"

#include <windows.h>

#include <string>

namespace files {

// FileRenameInfoEx (Windows 10 1607): MinGW-w64's headers declare it only for
// a _WIN32_WINNT of 0x0A000002, which is an NTDDI value that _WIN32_WINNT
// never takes.
inline constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames file to kernelPath (see KernelPath), over an existing file when
// replace is set. With POSIX semantics (FileRenameInfoEx) the existing file
// is replaced even while it is open, provided every handle to it shares
// deletion; without them (FileRenameInfo), never while anybody holds it.
[[nodiscard]] bool RenameByHandle(HANDLE file, const std::wstring& kernelPath, bool replace,
                                  bool posixSemantics);

// The rename is tried this many times at most, with a pause before each
// retry: a few hundred milliseconds in all, for a program that holds the
// target for a moment (an antivirus, the indexer, a sync agent).
inline constexpr int kRenameAttempts = 10;
inline constexpr DWORD kRenamePauseMs = 30;
static_assert((kRenameAttempts - 1) * kRenamePauseMs <= 500, "a few hundred milliseconds at most");

enum class RenameRetry {
    WithoutPosixSemantics,  // the system or the file system lacks them: the older rename, the target let go first
    AfterAPause,            // another program holds the target: again, in a moment
    No,                     // the run fails with the error
};

// What follows a rename that failed with error, after attemptsMade attempts.
constexpr RenameRetry AfterFailedRename(DWORD error, bool posixSemantics, int attemptsMade) noexcept
{
    if (posixSemantics && MeansNotSupported(error))
        return RenameRetry::WithoutPosixSemantics;
    const bool heldElsewhere = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return heldElsewhere && attemptsMade < kRenameAttempts ? RenameRetry::AfterAPause : RenameRetry::No;
}

} // namespace files
