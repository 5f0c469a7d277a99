#include "FileInformation.h"

namespace files {

namespace {

// FileDispositionInfoEx (Windows 10 1607): MinGW-w64's headers declare it only
// for a _WIN32_WINNT of 0x0A000002, which is an NTDDI value that
// _WIN32_WINNT never takes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The attributes a result may take over from the file it replaces.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool MarkForDeletion(HANDLE file, DeletionMark mark, bool deletion) noexcept
{
    if (mark == DeletionMark::OnClose) {
        FILE_DISPOSITION_INFO_EX disposition{};
        disposition.Flags = FILE_DISPOSITION_FLAG_ON_CLOSE | (deletion ? FILE_DISPOSITION_FLAG_DELETE : 0);
        return SetFileInformationByHandle(file, kFileDispositionInfoEx, &disposition, sizeof disposition) != 0;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deletion ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::optional<DeletionMark> MarkNewFileForDeletion(HANDLE file) noexcept
{
    if (MarkForDeletion(file, DeletionMark::OnClose, true))
        return DeletionMark::OnClose;
    const std::optional<DeletionMark> older = MarkInsteadOfOnClose(GetLastError());
    if (older && MarkForDeletion(file, *older, true))
        return older;
    return std::nullopt;
}

FILE_BASIC_INFO AttributesInfo(DWORD attributes) noexcept
{
    FILE_BASIC_INFO basic{};
    attributes &= kSettableAttributes;
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;  // 0 would change nothing
    return basic;
}

}  // namespace files
