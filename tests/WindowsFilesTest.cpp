// How the file routines meet Windows' sharing modes and file attributes.
#include "Errors.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string Expected(const char* what, const fs::path& path, DWORD error)
{
    const std::string text = TrimmedSystemText(static_cast<int>(error));
    return std::string("Cannot ") + what + " file \"" + FullPathText(U16(path)) + "\". " + text;
}

// Another program's handle on a file, with the access and sharing it asked for.
struct OtherHandle {
    HANDLE handle;
    OtherHandle(const fs::path& path, DWORD access, DWORD sharing)
        : handle(CreateFileW(path.wstring().c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~OtherHandle() { CloseHandle(handle); }
};

struct SharingCase {
    const char* name;
    bool heldIsTheSource;   // which file the other handle holds: the source or an existing target
    DWORD access;
    DWORD sharing;
    const char* what;       // "open" or "create"
    DWORD error;
};

class Sharing : public testing::TestWithParam<SharingCase> {};

TEST_P(Sharing, RefusesBeforeAnythingIsWritten)
{
    const SharingCase& c = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "source", ToBytes("treść"));
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    const fs::path held = folder / (c.heldIsTheSource ? "source" : "target");
    const OtherHandle other(held, c.access, c.sharing);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);

    std::string message;
    try {
        XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k");
    } catch (const Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, Expected(c.what, folder / (std::string(c.what) == "open" ? "source" : "target"), c.error));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
    EXPECT_EQ(ReadFile(folder / "target"), ToBytes("poprzedni wynik"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sharing,
    testing::Values(
        // Another program writing the source: the open fails.
        SharingCase{"SourceOpenForWriting", true, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "open",
                    ERROR_SHARING_VIOLATION},
        // Anybody holding the target open, even only to read it: the creation fails.
        SharingCase{"TargetOpenForReading", false, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "create",
                    ERROR_SHARING_VIOLATION},
        SharingCase{"TargetOpenForWriting", false, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "create",
                    ERROR_SHARING_VIOLATION}),
    [](const auto& info) { return info.param.name; });

TEST(WindowsFiles, AReadOnlyTargetIsRefused)
{
    if (UnderWine()) {
        // Wine keeps the attribute as the Unix write bits, which root ignores.
        std::cout << "Skipped under Wine: it lets root write a read-only file\n";
        GTEST_SKIP() << "Wine lets root write a read-only file";
    }
    TemporaryFolder folder;
    WriteFile(folder / "source", ToBytes("treść"));
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    ASSERT_TRUE(SetFileAttributesW((folder / "target").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.what(), Expected("create", folder / "target", ERROR_ACCESS_DENIED));
    }
    SetFileAttributesW((folder / "target").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(folder / "target"), ToBytes("poprzedni wynik"));
}

// A new result shows like any file; a replaced one keeps the attributes of
// the file it replaces.
TEST(WindowsFiles, TheResultTakesTheReplacedFilesAttributes)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", ToBytes("treść"));
    XorEncryptFile(U16(folder / "source"), U16(folder / "new.enc"), u"k");
    EXPECT_EQ(GetFileAttributesW((folder / "new.enc").wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    WriteFile(folder / "old.enc", ToBytes("poprzedni wynik"));
    ASSERT_TRUE(SetFileAttributesW((folder / "old.enc").wstring().c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));
    XorEncryptFile(U16(folder / "source"), U16(folder / "old.enc"), u"k");
    EXPECT_EQ(ReadFile(folder / "old.enc"), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
    EXPECT_NE(GetFileAttributesW((folder / "old.enc").wstring().c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"new.enc", "old.enc", "source"}));
}

} // namespace
