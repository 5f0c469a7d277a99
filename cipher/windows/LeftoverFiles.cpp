#include "LeftoverFiles.h"

#include "DeviceNames.h"
#include "FileInformation.h"
#include "SystemFiles.h"
#include "TemporaryNames.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <string_view>

namespace files {

namespace {

constexpr DWORD kNotAPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

void RemoveUnlessHeld(const std::wstring& path) noexcept
{
    // Asking for DELETE meets a live run's sharing mode, which shares nothing.
    const unique_hfile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file || !IsDiskFile(file.get()) ||
        !GetFileInformationByHandle(file.get(), &information) || (information.dwFileAttributes & kNotAPlainFile))
        return;
    (void)MarkForDeletion(file.get(), DeletionMark::DeletePending, true);  // goes when the handle closes, just below
}

} // namespace

void RemoveLeftoverTemporaryFiles(const std::wstring& folder) noexcept
{
    try {
        // Each name that begins as the program's does; the rest of it is looked at below.
        const std::wstring pattern =
            folder + L"\\" + std::wstring(kTemporaryNamePrefix.begin(), kTemporaryNamePrefix.end()) + L"*";
        WIN32_FIND_DATAW found;
        const unique_hfind search(
            FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
        if (!search)
            return;
        do {
            if (IsTemporaryName(std::wstring_view(found.cFileName)) && !(found.dwFileAttributes & kNotAPlainFile))
                RemoveUnlessHeld(folder + L"\\" + found.cFileName);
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

} // namespace files
