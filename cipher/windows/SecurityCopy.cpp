#include "SecurityCopy.h"

#include "Errors.h"
#include "UniqueHandles.h"

#include <aclapi.h>

namespace files {

namespace {

// The flags of the volume that holds file, when the system gives them.
std::optional<DWORD> VolumeFlags(HANDLE file) noexcept
{
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return std::nullopt;
    return flags;
}

} // namespace

void CopyAccessRules(std::u16string_view target, HANDLE existing, HANDLE result)
{
    if (!CopiesAccessRules(VolumeFlags(result)))
        return;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = GetSecurityInfo(existing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &rules, nullptr, &descriptor);
        error != ERROR_SUCCESS)
        throw CreateError(target, static_cast<int>(error));
    const unique_hlocal owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (const DWORD error = SetSecurityInfo(result, SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
        error != ERROR_SUCCESS)
        throw CreateError(target, static_cast<int>(error));
}

} // namespace files
