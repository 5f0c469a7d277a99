// How the file routines meet Windows' sharing modes and file attributes.
#include "Errors.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "XorFile.h"
#include "windows/FileInformation.h"
#include "windows/Paths.h"
#include "windows/Rename.h"
#include "windows/SecurityCopy.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace files;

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
    bool heldIsTheSource;  // which file the other handle holds: the source or an existing target
    DWORD access;
    DWORD sharing;
    const char* what;  // "open" or "create"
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
    ASSERT_TRUE(
        SetFileAttributesW((folder / "old.enc").wstring().c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));
    XorEncryptFile(U16(folder / "source"), U16(folder / "old.enc"), u"k");
    EXPECT_EQ(ReadFile(folder / "old.enc"), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
    EXPECT_NE(GetFileAttributesW((folder / "old.enc").wstring().c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"new.enc", "old.enc", "source"}));
}

// Attributes another program gives the target while the run goes on are
// the ones the result takes: they are read at the commit.
TEST(WindowsFiles, AttributesSetDuringTheRunAreKept)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(3 << 20, 4));
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    const std::wstring target = (folder / "target").wstring();
    bool set = false;
    XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k", [&](std::uint64_t, auto) {
        if (!set)
            set = SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_SYSTEM) != 0;
        return true;
    });
    ASSERT_TRUE(set) << "the attributes could not be set during the run here";
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_EQ(ReadFile(folder / "target"), ExpectedEncryptedFile(RandomBytes(3 << 20, 4), u"k"));
}

// A folder that takes the target's name during the run, where the old
// target was (moved away meanwhile: its delete sharing allows that) or where
// nothing was, is kept: the run fails, saying why.
class FolderAtTheTargetsName : public testing::TestWithParam<bool> {};

TEST_P(FolderAtTheTargetsName, IsKeptAndTheRunSaysWhy)
{
    const bool existsAtStart = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(3 << 20, 5));
    if (existsAtStart)
        WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    const std::wstring target = (folder / "target").wstring();
    bool made = false;
    std::string message;
    try {
        XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k", [&](std::uint64_t, auto) {
            if (!made) {
                made = (!existsAtStart || MoveFileExW(target.c_str(), (folder / "moved").wstring().c_str(), 0)) &&
                       CreateDirectoryW(target.c_str(), nullptr);
            }
            return true;
        });
    } catch (const EFCreateError& error) {
        message = std::string(error.what()) + "\n" + error.context();
    }
    ASSERT_TRUE(made) << "the folder could not be made during the run here";
    EXPECT_EQ(message, Expected("create", folder / "target", ERROR_ALREADY_EXISTS) + "\n\"" +
                           FullPathText(U16(folder / "target")) +
                           "\" became something other than a regular file during the run, and is kept");
    EXPECT_TRUE(fs::is_directory(folder / "target"));
    EXPECT_EQ(folder.entries(), existsAtStart ? (std::vector<std::string>{"moved", "source", "target"})
                                              : (std::vector<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderAtTheTargetsName, testing::Values(true, false), [](const auto& info) {
    return info.param ? "WhereTheOldTargetWas" : "WhereNothingWas";
});

// A file that another program puts at the new target's name during the run
// is replaced, as on Linux, and gives the result its attributes, as a file
// there from the start would.
TEST(WindowsFiles, AFileMadeDuringTheRunIsReplacedAndGivesItsAttributes)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(3 << 20, 4));
    const std::wstring target = (folder / "target").wstring();
    bool made = false;
    XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k", [&](std::uint64_t, auto) {
        if (!made) {
            WriteFile(target, ToBytes("cudzy"));
            made = SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_SYSTEM) != 0;
        }
        return true;
    });
    ASSERT_TRUE(made);
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_EQ(ReadFile(folder / "target"), ExpectedEncryptedFile(RandomBytes(3 << 20, 4), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
}

// --- Paths past 260 characters ------------------------------------------------

struct ExtendedLengthCase {
    const char* name;
    std::wstring path;
    // "<cwd>", "<parent>" and "<drive>" stand for the current folder, the
    // folder above it and its drive ("C:").
    std::wstring expected;
};

class ExtendedLength : public testing::TestWithParam<ExtendedLengthCase> {};

// Every file call takes the "\\?\" form, which no system setting limits to
// 260 characters; the path it names is the one the user typed.
TEST_P(ExtendedLength, NamesTheSameFileInTheLiteralNamespace)
{
    const ExtendedLengthCase& c = GetParam();
    const fs::path current = fs::current_path();
    std::wstring expected = c.expected;
    for (const auto& [placeholder, value] :
         {std::pair<std::wstring, std::wstring>{L"<cwd>", current.wstring()},
          {L"<parent>", current.parent_path().wstring()},
          {L"<drive>", current.root_name().wstring()}}) {
        if (const std::size_t at = expected.find(placeholder); at != std::wstring::npos)
            expected.replace(at, placeholder.size(), value);
    }
    EXPECT_EQ(files::ExtendedLengthPath(c.path), expected);
}

const std::wstring kLongName(300, L'x');

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedLength,
    testing::Values(
        ExtendedLengthCase{"Drive", L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        ExtendedLengthCase{"ForwardSlashes", L"C:/a/b", L"\\\\?\\C:\\a\\b"},
        ExtendedLengthCase{"DotAndDotDot", L"C:\\a\\.\\b\\..\\c", L"\\\\?\\C:\\a\\c"},
        ExtendedLengthCase{"LongerThan260", L"C:\\" + kLongName, L"\\\\?\\C:\\" + kLongName},
        ExtendedLengthCase{"Unc", L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        ExtendedLengthCase{"UncWithForwardSlashes", L"//server/share/a", L"\\\\?\\UNC\\server\\share\\a"},
        ExtendedLengthCase{"Relative", L"a\\b", L"\\\\?\\<cwd>\\a\\b"},
        ExtendedLengthCase{"RelativeUpwards", L"..\\a", L"\\\\?\\<parent>\\a"},
        ExtendedLengthCase{"FromTheRootOfTheCurrentDrive", L"\\a", L"\\\\?\\<drive>\\a"},
        // Taken literally, as the system takes it.
        ExtendedLengthCase{"AlreadyLiteral", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        ExtendedLengthCase{"AlreadyLiteralUnc", L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        // A drive named through the device namespace is that drive.
        ExtendedLengthCase{"DriveByTheDeviceNamespace", L"\\\\.\\C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        ExtendedLengthCase{"DriveByTheDeviceNamespaceWithDotDot", L"\\\\.\\C:\\a\\..\\b", L"\\\\?\\C:\\b"},
        // Devices and pipes stay where they are.
        ExtendedLengthCase{"Device", L"\\\\.\\COM1", L"\\\\.\\COM1"},
        ExtendedLengthCase{"Pipe", L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"}),
    [](const auto& info) { return info.param.name; });

// --- Devices, pipes, stops and every way a run can fail ----------------------

// A named pipe that nobody serves data on, for paths into the device
// namespace, with an instance for each open a test makes of it.
struct PipeServer {
    std::wstring name = L"\\\\.\\pipe\\zamkownik-test-" + std::to_wstring(GetCurrentProcessId());
    std::array<HANDLE, 4> instances;
    PipeServer()
    {
        for (HANDLE& instance : instances)
            instance = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                        4096, 4096, 0, nullptr);
    }
    ~PipeServer()
    {
        for (HANDLE instance : instances)
            CloseHandle(instance);
    }
};

struct DeviceCase {
    const char* name;
    // "<pipe>" for the test's own named pipe; "<folder>" stands for the
    // test's folder, and a bare name is one in it; "<as typed>" keeps the
    // rest relative.
    std::wstring path;
    bool isFile;  // an ordinary file that merely looks like a device's name
};

// The path that a row spells.
std::wstring Spelled(const DeviceCase& c, const fs::path& folder, const PipeServer& pipe)
{
    if (c.path == L"<pipe>")
        return pipe.name;
    if (c.path.starts_with(L"<as typed>"))
        return c.path.substr(10);
    if (const std::size_t at = c.path.find(L"<folder>"); at != std::wstring::npos)
        return c.path.substr(0, at) + folder.wstring() + c.path.substr(at + 8);
    return c.path.find(L'\\') == std::wstring::npos ? (folder / c.path).wstring() : c.path;
}

class DeviceNames : public testing::TestWithParam<DeviceCase> {};

// A device never passes for a file: the existence test fails for it, and
// neither as source nor as target does a routine open or write it.
TEST_P(DeviceNames, NeverPassForFiles)
{
    const DeviceCase& c = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "source", ToBytes("treść"));
    const PipeServer pipe;
    ASSERT_NE(pipe.instances.back(), INVALID_HANDLE_VALUE);
    const std::wstring path = Spelled(c, folder.path(), pipe);
    const std::u16string name(path.begin(), path.end());
    if (c.isFile)
        WriteFile(path, ToBytes("plik"));

    EXPECT_EQ(IsExistingFile(name), c.isFile);
    std::string asSource;
    try {
        XorEncryptFile(name, U16(folder / "wynik.enc"), u"k");
    } catch (const EFOpenError& error) {
        asSource = error.what();
    }
    std::string asTarget;
    try {
        XorEncryptFile(U16(folder / "source"), name, u"k");
    } catch (const EFCreateError& error) {
        asTarget = error.what();
    }
    if (c.isFile) {
        EXPECT_EQ(asSource, "");
        EXPECT_EQ(asTarget, "");
        EXPECT_EQ(ReadFile(path), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
        // A new file named the same way, too.
        XorEncryptFile(U16(folder / "source"), name + u".enc", u"k");
        EXPECT_EQ(ReadFile(path + L".enc"), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
        EXPECT_EQ(folder.entries().size(), 4u) << "the source, the file and the two results, nothing else";
        return;
    }
    const std::string full = FullPathText(name);
    EXPECT_EQ(asSource, "Cannot open file \"" + full + "\". " + TrimmedSystemText(ERROR_INVALID_NAME));
    EXPECT_EQ(asTarget, "Cannot create file \"" + full + "\". " + TrimmedSystemText(ERROR_INVALID_NAME));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"source"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNames,
    testing::Values(
        // The reserved names, bare, with an extension, in a folder, in any case, with blanks.
        DeviceCase{"Nul", L"NUL", false}, DeviceCase{"NulWithAnExtension", L"nul.txt", false},
        DeviceCase{"NulInAFolder", L"C:\\windows\\nul", false}, DeviceCase{"Aux", L"aux.txt", false},
        DeviceCase{"Com1", L"COM1", false}, DeviceCase{"Lpt9", L"lpt9.tar.gz", false},
        DeviceCase{"ConWithBlanks", L"Con .log", false}, DeviceCase{"ConsoleOutput", L"CONOUT$", false},
        // The same with the colon that DOS wrote after a device's name.
        DeviceCase{"NulWithAColon", L"NUL:", false}, DeviceCase{"ConWithAColon", L"CON:", false},
        DeviceCase{"Com1WithAColon", L"COM1:", false}, DeviceCase{"Com1WithAnExtensionAndAColon", L"com1.txt:", false},
        DeviceCase{"NulWithAColonInAFolder", L"C:\\windows\\nul:", false},
        // Anything after the colon: the system still opens the device.
        DeviceCase{"Com2WithAStreamAsTyped", L"<as typed>COM2:x", false},
        DeviceCase{"Com2WithABlankAfterTheColon", L"COM2: ", false},
        DeviceCase{"Com2WithAnExtensionAfterTheColon", L"COM2:.txt", false},
        DeviceCase{"Com2WithAStreamInAFolder", L"<folder>\\COM2:y", false},
        // The device namespace, where only the handle tells: a device and a pipe.
        DeviceCase{"NulByTheDeviceNamespace", L"\\\\.\\NUL", false}, DeviceCase{"NamedPipe", L"<pipe>", false},
        // Names that only begin like a device's are files like any other.
        DeviceCase{"Nullify", L"nullify.txt", true}, DeviceCase{"Com10", L"com10.txt", true},
        DeviceCase{"Lpt0", L"lpt0", true}, DeviceCase{"Console", L"console.log", true},
        // A drive's file named through the device namespace is that file;
        // through the literal namespace, it is the file of that exact name.
        DeviceCase{"AFileByTheDeviceNamespace", L"\\\\.\\<folder>\\plik", true},
        DeviceCase{"AFileByItsLiteralPath", L"\\\\?\\<folder>\\plik", true}),
    [](const auto& info) { return info.param.name; });

// Standard input or output replaced by one end of a pipe while it lives.
class StandardHandleSwap {
public:
    StandardHandleSwap(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which))
    {
        SetStdHandle(which, handle);
    }
    ~StandardHandleSwap() { SetStdHandle(which_, saved_); }
    StandardHandleSwap(const StandardHandleSwap&) = delete;
    StandardHandleSwap& operator=(const StandardHandleSwap&) = delete;

private:
    DWORD which_;
    HANDLE saved_;
};

// A standard stream that the process was started without is said to be
// one, in the same words as on Linux, not taken for a file named "-".
TEST(WindowsFiles, AMissingStandardStreamIsNamedSo)
{
    {
        const StandardHandleSwap input(STD_INPUT_HANDLE, nullptr);
        try {
            SourceFile source(StandardStream{});
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.what(), "Cannot open standard input. " + TrimmedSystemText(ERROR_INVALID_HANDLE));
        }
    }
    const StandardHandleSwap output(STD_OUTPUT_HANDLE, nullptr);
    try {
        TargetFile target(StandardStream{}, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.what(), "Cannot create standard output. " + TrimmedSystemText(ERROR_INVALID_HANDLE));
    }
}

DWORD BytesWaitingIn(HANDLE pipe)
{
    DWORD waiting = 0;
    PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr);
    return waiting;
}

class StopOnAPipe : public testing::TestWithParam<bool> {};

// A run that waits on a pipe, reading standard input or writing standard
// output, ends with EAbort as soon as it is stopped, and leaves nothing.
TEST_P(StopOnAPipe, WakesTheWaitingRun)
{
    const bool reading = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(1 << 20, 7));
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));

    StopSignal stop;
    std::optional<SourceFile> source;
    std::optional<TargetFile> target;
    if (reading) {
        const StandardHandleSwap input(STD_INPUT_HANDLE, readEnd);
        source.emplace(StandardStream{}, &stop);
        target.emplace(U16(folder / "wynik.enc"), *source);
    } else {
        const StandardHandleSwap output(STD_OUTPUT_HANDLE, writeEnd);
        source.emplace(U16(folder / "source"), &stop);
        target.emplace(StandardStream{}, &stop);
    }
    std::atomic<bool> ended{false};
    std::exception_ptr error;
    std::thread run([&] {
        try {
            XorEncrypt(*source, *target, u"k");
        } catch (...) {
            error = std::current_exception();
        }
        ended = true;
    });
    // The run waits once what it was given is read, or once the pipe is full.
    if (reading) {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(writeEnd, "abc", 3, &written, nullptr));
        EXPECT_TRUE(WaitUntil([&] { return BytesWaitingIn(readEnd) == 0; }));
    } else {
        EXPECT_TRUE(WaitUntil([&] { return BytesWaitingIn(readEnd) > 0; }));
    }
    stop.Stop();
    const bool woken = WaitUntil([&] { return ended.load(); });
    EXPECT_TRUE(woken) << "Stop() did not wake the run";
    if (!woken) {
        CloseHandle(reading ? writeEnd : readEnd);  // ends the wait the hard way
        (reading ? writeEnd : readEnd) = nullptr;
    }
    run.join();
    try {
        if (error)
            std::rethrow_exception(error);
        ADD_FAILURE() << "the run ended without an error";
    } catch (const EAbort&) {
    } catch (const std::exception& other) {
        ADD_FAILURE() << other.what();
    }
    target.reset();
    source.reset();
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"source"});
    for (HANDLE end : {readEnd, writeEnd})
        if (end)
            CloseHandle(end);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopOnAPipe, testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "Reading" : "Writing");
});

// A read-only target is refused on Windows; where the system lets it through
// (Wine, for root), the result replaces it and stays read-only. Either way no
// temporary file is left beside it.
TEST(WindowsFiles, AReadOnlyTargetLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", ToBytes("treść"));
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    const std::wstring target = (folder / "target").wstring();
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    for (int run = 0; run < 2; ++run) {
        try {
            XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k");
            EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
            EXPECT_EQ(ReadFile(folder / "target"), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
        } catch (const EFCreateError&) {
            EXPECT_EQ(ReadFile(folder / "target"), ToBytes("poprzedni wynik"));
        }
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Nobody else can read or write the existing target while the run goes on
// (the delete sharing that lets the commit replace it while held lets no
// reader or writer in); the run then succeeds.
TEST(WindowsFiles, TheTargetIsHeldWithoutSharingDuringTheRun)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(3 << 20, 3));
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    std::vector<DWORD> otherOpens;  // the error each other open met: to read, to write
    XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k", [&](std::uint64_t, auto) {
        for (const DWORD access : std::array<DWORD, 2>{GENERIC_READ, GENERIC_WRITE}) {
            if (otherOpens.size() == 2)
                break;
            const HANDLE other = CreateFileW((folder / "target").wstring().c_str(), access,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
            otherOpens.push_back(other == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS);
            if (other != INVALID_HANDLE_VALUE)
                CloseHandle(other);
        }
        return true;
    });
    EXPECT_EQ(otherOpens, (std::vector<DWORD>{ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(ReadFile(folder / "target"), ExpectedEncryptedFile(RandomBytes(3 << 20, 3), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
}

// --- The commit, when another program looks at the target -------------------

// Some program other than the run (an antivirus, the indexer, a sync agent)
// opens the target with every sharing, for its attributes only: what the
// run's own hold of the target still lets it do.
HANDLE LookAt(const fs::path& path)
{
    return CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether the run's temporary file in folder has taken over the target's
// system attribute, which it does in its commit, just before the rename.
// (Hidden is no tell: Wine shows every name that begins with a dot hidden.)
bool TemporaryFileIsCommitted(const fs::path& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / ".zamkownik-*").wstring().c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}

// Whether this system renames a file over one that is open, given POSIX
// semantics (Windows 10 1607 and later on NTFS); Wine 8 does not.
bool RenamesOverOpenFiles(const TemporaryFolder& folder)
{
    WriteFile(folder / "probe-old", ToBytes("old"));
    WriteFile(folder / "probe-new", ToBytes("new"));
    const HANDLE looker = LookAt(folder / "probe-old");
    const HANDLE renamed = CreateFileW((folder / "probe-new").wstring().c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0,
                                       nullptr);
    const std::wstring name = L"\\??\\" + (folder / "probe-old").wstring();
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    const bool renamedOver = SetFileInformationByHandle(renamed, kFileRenameInfoEx, rename,
                                                        static_cast<DWORD>(buffer.size())) != 0;
    CloseHandle(renamed);
    CloseHandle(looker);
    fs::remove(folder / "probe-old");
    fs::remove(folder / "probe-new");
    return renamedOver;
}

class CommitWhileLookedAt : public testing::TestWithParam<bool> {};

// A program that looks at the target during the commit does not make the
// run fail: the result replaces the target all the same where the system
// renames over open files, and otherwise once the program lets go, which
// the commit waits a little for. A program that never lets go fails the run
// there (after that short wait), with the target as it was and nothing else
// left.
TEST_P(CommitWhileLookedAt, ReplacesTheTargetOrFailsLeavingItAsItWas)
{
    const bool letsGoDuringTheCommit = GetParam();
    TemporaryFolder folder;
    const bool posixRename = RenamesOverOpenFiles(folder);
    const Bytes content = RandomBytes(3 << 20, 4);
    WriteFile(folder / "source", content);
    WriteFile(folder / "target", ToBytes("poprzedni wynik"));
    ASSERT_TRUE(SetFileAttributesW((folder / "target").wstring().c_str(), FILE_ATTRIBUTE_SYSTEM));
    std::optional<HANDLE> looker;  // opened at the first progress, once the target is held
    std::thread lettingGo;
    std::atomic<bool> ended{false};  // the result may replace the target before it is seen committed
    std::string message;
    try {
        XorEncryptFile(U16(folder / "source"), U16(folder / "target"), u"k", [&](std::uint64_t, auto) {
            if (!looker) {
                looker = LookAt(folder / "target");
                if (letsGoDuringTheCommit)
                    lettingGo = std::thread([&folder, &ended, handle = *looker] {
                        // Let go either way: a commit never seen fails the checks below.
                        (void)WaitUntil([&] { return ended || TemporaryFileIsCommitted(folder.path()); });
                        CloseHandle(handle);
                    });
            }
            return true;
        });
    } catch (const Exception& error) {
        message = error.what();
    }
    ended = true;
    if (lettingGo.joinable())
        lettingGo.join();
    ASSERT_TRUE(looker && *looker != INVALID_HANDLE_VALUE) << "the target could not be looked at";
    if (!letsGoDuringTheCommit)
        CloseHandle(*looker);
    if (letsGoDuringTheCommit || posixRename) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(ReadFile(folder / "target"), ExpectedEncryptedFile(content, u"k"));
    } else {
        EXPECT_EQ(message, Expected("create", folder / "target", ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadFile(folder / "target"), ToBytes("poprzedni wynik"));
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, CommitWhileLookedAt, testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "LetsGoDuringTheCommit" : "NeverLetsGo");
});

// --- What the commit does with each answer a system may give ------------------

struct RenameCase {
    const char* name;
    DWORD error;
    RenameWay way;  // how the failed rename was asked for
    int attemptsMade;
    RenameRetry next;
};

class RenameFailure : public testing::TestWithParam<RenameCase> {};

TEST_P(RenameFailure, FallsBackRetriesOrGivesUp)
{
    const RenameCase& c = GetParam();
    EXPECT_EQ(AfterFailedRename(c.error, c.way, c.attemptsMade), c.next);
}

constexpr RenameWay kNewest = RenameWay::PosixIgnoringReadOnly;
constexpr RenameWay kPosix = RenameWay::Posix;
constexpr RenameWay kPlain = RenameWay::Plain;

INSTANTIATE_TEST_SUITE_P(
    Answers, RenameFailure,
    testing::Values(
        // A system before 1809, one before 1607, FAT, a redirector: the older way.
        RenameCase{"ReadOnlyFlagUnknownToTheSystem", ERROR_INVALID_PARAMETER, kNewest, 1, RenameRetry::TheOlderWay},
        RenameCase{"PosixUnknownToTheSystem", ERROR_INVALID_PARAMETER, kPosix, 1, RenameRetry::TheOlderWay},
        RenameCase{"PosixUnknownToTheFileSystem", ERROR_NOT_SUPPORTED, kPosix, 1, RenameRetry::TheOlderWay},
        RenameCase{"PosixUnknownToTheDriver", ERROR_INVALID_FUNCTION, kNewest, 1, RenameRetry::TheOlderWay},
        RenameCase{"RefusedWithoutPosix", ERROR_INVALID_PARAMETER, kPlain, 1, RenameRetry::No},
        // Another program holds the target for a moment: tried again, a few times.
        RenameCase{"HeldDespitePosix", ERROR_SHARING_VIOLATION, kNewest, 1, RenameRetry::AfterAPause},
        RenameCase{"Held", ERROR_SHARING_VIOLATION, kPlain, 1, RenameRetry::AfterAPause},
        RenameCase{"OpenElsewhere", ERROR_ACCESS_DENIED, kPlain, kRenameAttempts - 1, RenameRetry::AfterAPause},
        RenameCase{"OpenElsewhereTooLong", ERROR_ACCESS_DENIED, kPlain, kRenameAttempts, RenameRetry::No},
        // Anything else fails at once: a name taken meanwhile is never replaced.
        RenameCase{"NameTakenMeanwhile", ERROR_ALREADY_EXISTS, kPlain, 1, RenameRetry::No},
        RenameCase{"DiskFull", ERROR_DISK_FULL, kPosix, 1, RenameRetry::No}),
    [](const auto& info) { return info.param.name; });

struct ReadOnlyCase {
    const char* name;
    RenameWay way;
    DWORD replacedAttributes;
    bool clearedFirst;
};

class ReadOnlyReplaced : public testing::TestWithParam<ReadOnlyCase> {};

// Only the newest rename passes over a read-only file it replaces; before
// the others the attribute goes (the result takes it back).
TEST_P(ReadOnlyReplaced, LosesTheAttributeOnlyWhereTheRenameWouldStop)
{
    const ReadOnlyCase& c = GetParam();
    EXPECT_EQ(ClearsReadOnlyFirst(c.way, c.replacedAttributes), c.clearedFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ReadOnlyReplaced,
    testing::Values(ReadOnlyCase{"NewestPassesOverIt", kNewest, FILE_ATTRIBUTE_READONLY, false},
                    ReadOnlyCase{"Posix", kPosix, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true},
                    ReadOnlyCase{"Plain", kPlain, FILE_ATTRIBUTE_READONLY, true},
                    ReadOnlyCase{"PosixWritable", kPosix, FILE_ATTRIBUTE_ARCHIVE, false},
                    ReadOnlyCase{"PlainWritable", kPlain, FILE_ATTRIBUTE_NORMAL, false}),
    [](const auto& info) { return info.param.name; });

struct MarkCase {
    const char* name;
    DWORD error;  // of setting the delete-on-close state
    std::optional<DeletionMark> instead;
};

class DeletionMarkFailure : public testing::TestWithParam<MarkCase> {};

TEST_P(DeletionMarkFailure, FallsBackOnlyWhereTheSystemLacksTheNewerMark)
{
    const MarkCase& c = GetParam();
    EXPECT_EQ(MarkInsteadOfOnClose(c.error), c.instead);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeletionMarkFailure,
    testing::Values(MarkCase{"UnknownToTheSystem", ERROR_INVALID_PARAMETER, DeletionMark::DeletePending},
                    MarkCase{"UnknownToTheFileSystem", ERROR_NOT_SUPPORTED, DeletionMark::DeletePending},
                    MarkCase{"UnknownToTheDriver", ERROR_INVALID_FUNCTION, DeletionMark::DeletePending},
                    MarkCase{"NoDeleteAccess", ERROR_ACCESS_DENIED, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct VolumeCase {
    const char* name;
    std::optional<DWORD> flags;  // none: the volume could not be asked
    bool copies;
};

class AccessRulesCopy : public testing::TestWithParam<VolumeCase> {};

TEST_P(AccessRulesCopy, HappensWhereTheVolumeKeepsThemOrMayKeepThem)
{
    const VolumeCase& c = GetParam();
    EXPECT_EQ(CopiesAccessRules(c.flags), c.copies);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, AccessRulesCopy,
    testing::Values(VolumeCase{"Ntfs",
                               FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                                   FILE_PERSISTENT_ACLS | FILE_SUPPORTS_REPARSE_POINTS,
                               true},
                    // FAT32, exFAT, a share that keeps no permissions: nothing to copy.
                    VolumeCase{"FatOrExfat", FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK, false},
                    VolumeCase{"ShareWithoutPermissions", FILE_CASE_PRESERVED_NAMES, false},
                    // Unknown: copied, and a failure refuses; access is never widened.
                    VolumeCase{"Unknown", std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

struct FailureCase {
    const char* name;
    bool decrypt;
    // Prepares the folder; returns the progress the run reports to.
    std::function<Progress(const TemporaryFolder&)> prepare;
    // The message the run fails with, given the folder its paths are in.
    std::function<std::string(const TemporaryFolder&)> message;
    std::vector<std::string> left;  // the entries afterwards
    const char* targetAfter;        // the target's content afterwards
};

// A message that names a file of the folder and the system's text for error.
std::function<std::string(const TemporaryFolder&)> FileError(const char* what, const char* file, DWORD error)
{
    return [=](const TemporaryFolder& folder) { return Expected(what, folder / file, error); };
}

std::function<std::string(const TemporaryFolder&)> Message(const char* text)
{
    return [=](const TemporaryFolder&) { return std::string(text); };
}

class Failures : public testing::TestWithParam<FailureCase> {};

// Whatever stage a run fails at, it says why, the target is as it was (or as
// another program made it) and nothing else is left in its folder.
TEST_P(Failures, SayWhyAndLeaveTheTargetAsItWasAndNothingElse)
{
    const FailureCase& c = GetParam();
    TemporaryFolder folder;
    const Progress progress = c.prepare(folder);
    const auto routine = c.decrypt ? XorDecryptFile : XorEncryptFile;
    std::string message;
    try {
        routine(U16(folder / "source"), U16(folder / "target"), u"k", progress, nullptr, nullptr,
                ExistingTarget::Replace);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, c.message(folder));
    EXPECT_EQ(folder.entries(), c.left);
    if (c.targetAfter) {
        EXPECT_EQ(ReadFile(folder / "target"), ToBytes(c.targetAfter));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Failures,
    testing::Values(
        FailureCase{"SourceMissing",
                    false,
                    [](const TemporaryFolder& f) {
                        WriteFile(f / "target", ToBytes("stary"));
                        return Progress{};
                    },
                    FileError("open", "source", ERROR_FILE_NOT_FOUND),
                    {"target"},
                    "stary"},
        FailureCase{"TargetAFolder",
                    false,
                    [](const TemporaryFolder& f) {
                        WriteFile(f / "source", ToBytes("treść"));
                        std::filesystem::create_directory(f / "target");
                        return Progress{};
                    },
                    FileError("create", "target", ERROR_ACCESS_DENIED),
                    {"source", "target"},
                    nullptr},
        // The content fails to decode after a first chunk has been written.
        FailureCase{"ContentNotUtf8",
                    true,
                    [](const TemporaryFolder& f) {
                        Bytes text(5 << 20, 'A');
                        text.back() = 0xFF;
                        WriteFile(f / "source", text);
                        WriteFile(f / "target", ToBytes("stary"));
                        return Progress{};
                    },
                    Message("No mapping for the Unicode character exists in the target multi-byte code page"),
                    {"source", "target"},
                    "stary"},
        FailureCase{"Stopped",
                    false,
                    [](const TemporaryFolder& f) {
                        WriteFile(f / "source", RandomBytes(3 << 20, 1));
                        WriteFile(f / "target", ToBytes("stary"));
                        return Progress([](std::uint64_t, auto) { return false; });
                    },
                    Message("Operation aborted"),
                    {"source", "target"},
                    "stary"},
        // Another program takes the new target's name during the run and
        // still has the file open: the result does not replace it.
        FailureCase{"NameTakenAndHeldBeforeTheCommit",
                    false,
                    [](const TemporaryFolder& f) {
                        WriteFile(f / "source", RandomBytes(3 << 20, 2));
                        const std::filesystem::path target = f / "target";
                        auto held = std::make_shared<std::optional<OtherHandle>>();
                        return Progress([target, held](std::uint64_t, auto) {
                            if (!*held) {
                                WriteFile(target, ToBytes("cudzy"));
                                held->emplace(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
                            }
                            return true;
                        });
                    },
                    FileError("create", "target", ERROR_SHARING_VIOLATION),
                    {"source", "target"},
                    "cudzy"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
