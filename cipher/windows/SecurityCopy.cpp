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

bool UnderWine() noexcept
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Under Wine an access list is a view of the file's Unix mode: made up from
// the mode when read (the owner's entry, Everyone's, reading always with
// executing), and mapped back to a mode when set, where an entry for any
// identity of the caller's gives its rights to the owner and the group alike
// and the folder's inheritable entries are added. Copied as it is, a 0600
// file's list gives 0775. So the result gets the owner's and Everyone's
// entries of the replaced file's list, without executing, set as they are,
// with the owner named by an identity nobody has (Wine then maps its entry
// to the owner's bits alone, and changes no owner). A 0600 file gives 0600,
// a 0644 one 0644; what the list does not show (the group's own bits, the
// execute bits) is not given, so the result is never more open.
void GiveWineModeOf(std::u16string_view target, HANDLE existing, HANDLE result)
{
    PSID owner = nullptr;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION kAsked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (const DWORD error = GetSecurityInfo(existing, SE_FILE_OBJECT, kAsked, &owner, nullptr, &rules, nullptr,
                                            &descriptor);
        error != ERROR_SUCCESS)
        throw CreateError(target, static_cast<int>(error));
    const unique_hlocal owned(descriptor);
    BYTE nobody[SECURITY_MAX_SID_SIZE];
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD nobodySize = sizeof nobody;
    DWORD everyoneSize = sizeof everyone;
    CreateWellKnownSid(WinNullSid, nullptr, nobody, &nobodySize);
    CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyoneSize);
    alignas(DWORD) BYTE listBuffer[1024];
    auto* list = reinterpret_cast<PACL>(listBuffer);
    InitializeAcl(list, sizeof listBuffer, ACL_REVISION);
    for (DWORD i = 0; rules && i < rules->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(rules, i, &entry))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An allowing and a denying entry share their layout.
        const auto* rights = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<DWORD*>(&rights->SidStart);
        const PSID given = EqualSid(sid, owner) ? PSID(nobody) : EqualSid(sid, everyone) ? PSID(everyone) : nullptr;
        if (!given || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const DWORD mask = rights->Mask & ~static_cast<DWORD>(FILE_EXECUTE);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
            AddAccessAllowedAce(list, ACL_REVISION, mask, given);
        else if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            AddAccessDeniedAce(list, ACL_REVISION, mask, given);
    }
    SECURITY_DESCRIPTOR mode;
    InitializeSecurityDescriptor(&mode, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&mode, nobody, FALSE);
    SetSecurityDescriptorDacl(&mode, TRUE, list, FALSE);
    SetSecurityDescriptorControl(&mode, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // Set as it is: SetSecurityInfo would add the folder's entries. Naming
    // an owner takes a handle that may change it.
    const unique_hfile writer(ReOpenFile(result, WRITE_DAC | WRITE_OWNER, 0, 0));
    if (!writer || !SetKernelObjectSecurity(writer.get(), kAsked, &mode))
        throw CreateError(target, static_cast<int>(GetLastError()));
}

}  // namespace

void CopyAccessRules(std::u16string_view target, HANDLE existing, HANDLE result)
{
    if (!CopiesAccessRules(VolumeFlags(result)))
        return;
    if (UnderWine())
        return GiveWineModeOf(target, existing, result);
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

}  // namespace files
