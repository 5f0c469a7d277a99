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

// How the rename is asked for, newest first. Where the system or the file
// system does not know a way, the next one is tried.
enum class RenameWay {
    // FileRenameInfoEx with POSIX semantics, passing over a read-only
    // target (FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE, Windows 10 1809).
    PosixIgnoringReadOnly,
    // FileRenameInfoEx with POSIX semantics (Windows 10 1607).
    Posix,
    // FileRenameInfo.
    Plain,
};

// Renames file to kernelPath (see KernelPath), over an existing file when
// replace is set. With POSIX semantics the existing file is replaced even
// while it is open, provided every handle to it shares deletion; without
// them, never while anybody holds it.
[[nodiscard]] bool RenameByHandle(HANDLE file, const std::wstring& kernelPath, bool replace, RenameWay way);

// Whether a rename that replaces nothing failed because the name is taken:
// with ReplaceIfExists FALSE "the rename operation will fail" on an existing
// target (FILE_RENAME_INFORMATION), with STATUS_OBJECT_NAME_COLLISION, which
// reaches us as ERROR_ALREADY_EXISTS; ERROR_FILE_EXISTS says the same.
constexpr bool MeansNameTaken(DWORD error) noexcept
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// The way to try after way, which the system or the file system lacks.
constexpr RenameWay OlderWay(RenameWay way) noexcept
{
    return way == RenameWay::PosixIgnoringReadOnly ? RenameWay::Posix : RenameWay::Plain;
}

// Whether the replaced file's read-only attribute is cleared, on the handle
// that holds it, before a rename the given way; the result takes it back.
// "Even if ReplaceIfExists is set to TRUE, the rename operation will still
// fail if a file with the same name already exists and is … a read-only
// file", unless the rename passes over it (FILE_RENAME_INFORMATION,
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_rename_information).
// Another program may set it while the run goes on.
constexpr bool ClearsReadOnlyFirst(RenameWay way, DWORD replacedAttributes) noexcept
{
    return way != RenameWay::PosixIgnoringReadOnly && (replacedAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The rename is tried this many times at most, with a pause before each
// retry: a few hundred milliseconds in all, for a program that holds the
// target for a moment (an antivirus, the indexer, a sync agent).
inline constexpr int kRenameAttempts = 10;
inline constexpr DWORD kRenamePauseMs = 30;
static_assert((kRenameAttempts - 1) * kRenamePauseMs <= 500, "a few hundred milliseconds at most");

enum class RenameRetry {
    TheOlderWay,  // the system or the file system lacks this way: the next one (see OlderWay)
    AfterAPause,  // another program holds the target: again, in a moment
    No,           // the run fails with the error
};

// What follows a rename the given way that failed with error, after
// attemptsMade attempts.
constexpr RenameRetry AfterFailedRename(DWORD error, RenameWay way, int attemptsMade) noexcept
{
    if (way != RenameWay::Plain && MeansNotSupported(error))
        return RenameRetry::TheOlderWay;
    const bool heldElsewhere = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return heldElsewhere && attemptsMade < kRenameAttempts ? RenameRetry::AfterAPause : RenameRetry::No;
}

}  // namespace files
