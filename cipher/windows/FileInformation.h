// What a temporary result shows of itself, set through its handle: the
// deletion mark that removes it with its last handle, and its attributes.
#pragma once

#include "LastError.h"

#include <windows.h>

#include <optional>

namespace files {

// How a file is marked to go when its handle closes.
enum class DeletionMark {
    // The delete-on-close state (FileDispositionInfoEx with
    // FILE_DISPOSITION_FLAG_ON_CLOSE), which can be set and cleared, and
    // under which the file may still be written.
    OnClose,
    // The older mark (FileDispositionInfo): the file is delete-pending at
    // once, and closing it is then the only operation the documentation
    // allows, though NTFS and Wine accept writes.
    DeletePending,
};

// The mark that stands in when setting the delete-on-close state failed with
// error: the older one where the system or the file system does not know the
// newer; none for any other error.
constexpr std::optional<DeletionMark> MarkInsteadOfOnClose(DWORD error) noexcept
{
    if (MeansNotSupported(error))
        return DeletionMark::DeletePending;
    return std::nullopt;
}

// Marks a file to be removed when its handle closes, or clears the mark.
[[nodiscard]] bool MarkForDeletion(HANDLE file, DeletionMark mark, bool deletion) noexcept;

// Marks a new file to be removed when its handle closes, with the newest mark
// the system and the file system know: the one given, or none on failure.
[[nodiscard]] std::optional<DeletionMark> MarkNewFileForDeletion(HANDLE file) noexcept;

// FILE_BASIC_INFO that sets these attributes, as far as a result may take
// them over from the file it replaces, and nothing else.
[[nodiscard]] FILE_BASIC_INFO AttributesInfo(DWORD attributes) noexcept;

}  // namespace files
