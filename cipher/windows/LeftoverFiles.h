// The temporary files of runs that died, swept from a target's folder.
#pragma once

#include <string>

class SweptFolders;

namespace files {

// Removes from folder (a full path) each regular file with one of the
// program's temporary names that no live run holds: what a run that died (a
// crash, a power cut) left there. A live run holds its file without delete
// sharing, so the open for deleting it fails. Links are never followed;
// nothing here fails.
void RemoveLeftoverTemporaryFiles(const std::wstring& folder) noexcept;

// The same, unless swept (a run's, when given) says it was done already.
void RemoveLeftoverTemporaryFilesOnce(const std::wstring& folder, SweptFolders* swept) noexcept;

}  // namespace files
