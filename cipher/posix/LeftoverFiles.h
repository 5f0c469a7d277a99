// The temporary files of runs that died, and the lock that tells them from
// those of live runs.
#pragma once

class SweptFolders;

namespace files {

// Holds the file fd as a live run's own for as long as it is open: a run
// that sweeps the folder leaves it alone. For a file made under a name before
// it was held, name is that name in folder (a descriptor). False only when a
// sweep took the file first: the lock was taken already, or the name no
// longer leads to the file.
[[nodiscard]] bool HoldAsLiveRunsFile(int fd, int folder = -1, const char* name = nullptr) noexcept;

// Removes from folder each regular file with one of the program's temporary
// names that no live run holds: what a run that died (kill -9, a crash, a
// power cut) left there. Links are never followed; nothing here fails.
void RemoveLeftoverTemporaryFiles(int folder) noexcept;

// The same, unless swept (a run's, when given) says it was done already.
void RemoveLeftoverTemporaryFilesOnce(int folder, SweptFolders* swept) noexcept;

}  // namespace files
