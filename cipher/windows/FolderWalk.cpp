// The walk through a folder's tree on Windows: every folder listed under its
// "\\?\" form, and a reparse point (a symbolic link, a junction, a mount
// point) never entered. FindFirstFileExW gives each entry's attributes as
// the folder holds them, without opening the entry: a link is seen as
// itself, never as what it leads to.
#include "FolderWalk.h"

#include "Errors.h"
#include "Paths.h"
#include "TemporaryNames.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <algorithm>
#include <utility>

using namespace files;

namespace {

void WalkSubfolder(const std::wstring& folder, std::vector<WalkedEntry>& entries);

struct Listed {
    std::wstring name;
    DWORD attributes;
};

// The entries folder holds, sorted by name, or the system's error code.
DWORD ListEntries(const std::wstring& folder, std::vector<Listed>& entries)
{
    WIN32_FIND_DATAW found;
    const unique_hfind search(FindFirstFileExW(ExtendedLengthPath(folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return GetLastError();
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({std::wstring(name), found.dwFileAttributes});
    } while (FindNextFileW(search.get(), &found));
    const DWORD error = GetLastError();
    std::ranges::sort(entries, {}, &Listed::name);
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

// Walks the entries listed in folder.
void Walk(const std::wstring& folder, const std::vector<Listed>& listed, std::vector<WalkedEntry>& entries)
{
    for (const Listed& entry : listed) {
        if (IsTemporaryName(std::wstring_view(entry.name)))
            continue;
        const std::wstring child = folder + L"\\" + entry.name;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            entries.push_back({U16(child), WalkedKind::Link, 0, {}});
        else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
            WalkSubfolder(child, entries);
        else if (entry.attributes & FILE_ATTRIBUTE_DEVICE)
            entries.push_back({U16(child), WalkedKind::Special, 0, {}});
        else
            entries.push_back({U16(child), WalkedKind::File, 0, {}});
    }
}

void WalkSubfolder(const std::wstring& folder, std::vector<WalkedEntry>& entries)
{
    std::vector<Listed> listed;
    if (const DWORD error = ListEntries(folder, listed); error != 0)
        entries.push_back({U16(folder), WalkedKind::UnreadableFolder, static_cast<int>(error), {}});
    else
        Walk(folder, listed, entries);
}

}  // namespace

bool IsFolder(std::u16string_view path) noexcept
{
    try {
        const DWORD attributes = GetFileAttributesW(ExtendedLengthPath(Wide(path)).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    } catch (...) {
        return false;
    }
}

std::vector<WalkedEntry> WalkFolder(std::u16string_view folder)
{
    // A name typed with a separator at its end gets no second one.
    std::wstring path = Wide(folder);
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && path[path.size() - 2] != L':')
        path.pop_back();
    std::vector<Listed> top;
    if (const DWORD error = ListEntries(path, top); error != 0)
        throw OpenError(folder, static_cast<int>(error));
    std::vector<WalkedEntry> entries;
    Walk(path, top, entries);
    return entries;
}
