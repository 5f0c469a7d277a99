#include "SecurityCopy.h"

#include "Errors.h"
#include "UniqueHandles.h"

#include <aclapi.h>

namespace files {

void CopyAccessRules(std::u16string_view target, HANDLE existing, HANDLE result)
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(existing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rules, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return;  // a file system without access rules: nothing to copy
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
