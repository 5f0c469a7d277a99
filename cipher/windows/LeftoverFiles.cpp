#include "LeftoverFiles.h"

#include "DeviceNames.h"
#include "FileInformation.h"
#include "Paths.h"
#include "SystemFiles.h"
#include "TemporaryNames.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <string_view>

namespace files {

namespace {

constexpr DWORD kNotAPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// folderPath is the folder's own final path: a file whose handle leads
// elsewhere is not in the folder, whatever the listing showed. Wine shows a
// Unix link as the file it points at, attributes and all, and deleting
// through it removes that file; only the handle's path tells. Throws
// std::bad_alloc only, which the sweep as a whole gives up on.
void RemoveUnlessHeld(const std::wstring& folder, const std::wstring& folderPath, const std::wstring& name)
{
    // Asking for DELETE meets a live run's sharing mode, which shares nothing.
    const unique_hfile file(CreateFileW((folder + L"\\" + name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file || !IsDiskFile(file.get()) || !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & kNotAPlainFile))
        return;
    const std::wstring separator = folderPath.ends_with(L'\\') ? L"" : L"\\";
    if (FinalPath(file.get()) == folderPath + separator + name)
        (void)MarkForDeletion(file.get(), DeletionMark::DeletePending, true);  // goes as the handle closes, below
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::wstring& folder) noexcept
{
    try {
        // Each name that begins as the program's does; the rest of it is looked at below.
        const std::wstring pattern = folder + L"\\" +
                                     std::wstring(kTemporaryNamePrefix.begin(), kTemporaryNamePrefix.end()) + L"*";
        const unique_hfile opened(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const std::wstring folderPath = opened ? FinalPath(opened.get()) : std::wstring();
        if (folderPath.empty())
            return;
        WIN32_FIND_DATAW found;
        const unique_hfind search(
            FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
        if (!search)
            return;
        do {
            if (IsTemporaryName(std::wstring_view(found.cFileName)) && !(found.dwFileAttributes & kNotAPlainFile))
                RemoveUnlessHeld(folder, folderPath, found.cFileName);
        } while (FindNextFileW(search.get(), &found));
    } catch (...) {
        // Out of memory for a name: the sweep is not worth failing a run for.
    }
}

void RemoveLeftoverTemporaryFilesOnce(const std::wstring& folder, SweptFolders* swept) noexcept
{
    // The folder's identity: its full path's UTF-16 units, as bytes. Two
    // names of one folder only sweep it twice.
    const std::string_view identity(reinterpret_cast<const char*>(folder.data()), folder.size() * sizeof(wchar_t));
    if (swept == nullptr || swept->firstTime(identity))
        RemoveLeftoverTemporaryFiles(folder);
}

}  // namespace files
