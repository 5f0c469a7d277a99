// Whether a path names an existing file, as the windows ask before a command.
#include "SystemFiles.h"

#include "DeviceNames.h"
#include "Paths.h"
#include "UniqueHandles.h"

#include <windows.h>

#include <string>

using namespace files;

bool IsExistingFile(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::wstring name = Wide(path);
    // A device's name fails as an invalid name would (error 123).
    if (IsReservedDeviceName(name))
        return false;
    // The name as typed tells a device; the calls get its literal form.
    const std::wstring file = ExtendedLengthPath(name);
    DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return false;
        // Other errors (a file in use by the system, say): look it up in its folder.
        WIN32_FIND_DATAW found;
        const unique_hfind search(FindFirstFileW(file.c_str(), &found));
        if (!search)
            return false;
        attributes = found.dwFileAttributes;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it points at must exist; one in use by another program does.
        const unique_hfile target(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target && GetLastError() != ERROR_SHARING_VIOLATION)
            return false;
        BY_HANDLE_FILE_INFORMATION information;
        if (target && GetFileInformationByHandle(target.get(), &information))
            attributes = information.dwFileAttributes;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    if (!IsDeviceNamespacePath(name))
        return true;
    // A device or a pipe fails as a folder does. Asking for no access
    // conflicts with nobody's sharing.
    const unique_hfile handle(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && IsDiskFile(handle.get());
}
