// The tool given names that only UTF-16 holds, as Windows hands them over: a
// name with a lone surrogate, which NTFS allows, reaches the file call as
// given.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::wstring kLoneSurrogate(1, static_cast<wchar_t>(0xD83D));

struct NameCase {
    const char* name;
    std::wstring source;
    std::wstring keyFile;
    std::wstring target;  // given with -o
    // Where the file system holds no such name (Wine keeps names as UTF-8 on
    // the Unix side): how the tool's message begins, which shows that the
    // name reached the file call.
    std::string refused;
};

// The file calls themselves: the standard library's paths on Windows take
// no lone surrogate.
bool Write(const std::wstring& path, const std::string& content)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD written = 0;
    const bool done = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                      written == content.size();
    CloseHandle(file);
    return done;
}

std::string Read(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string content(1 << 16, '\0');
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr))
        got = 0;
    CloseHandle(file);
    content.resize(got);
    return content;
}

// Runs the tool in folder with these arguments, its standard error into the
// file errors; its exit status.
DWORD RunTool(const std::wstring& folder, const std::wstring& arguments, const std::wstring& errors)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE error = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                     nullptr);
    const std::wstring tool = fs::path(ZAMKOWNIK_CLI_EXE).wstring();
    std::wstring commandLine = L"\"" + tool + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    DWORD status = 1000;
    if (CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &started)) {
        WaitForSingleObject(started.hProcess, INFINITE);
        GetExitCodeProcess(started.hProcess, &status);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    CloseHandle(error);
    return status;
}

class LoneSurrogateNames : public testing::TestWithParam<NameCase> {};

TEST_P(LoneSurrogateNames, ReachTheFileCallAsGiven)
{
    const NameCase& c = GetParam();
    TemporaryFolder folder;
    const std::wstring in = folder.path().wstring() + L"\\";
    const bool held = Write(in + L"proba" + kLoneSurrogate, "");
    Write(in + c.source, "treść");
    Write(in + c.keyFile, "klucz\n");

    const DWORD status =
        RunTool(in, L"encrypt -q --key-file \"" + c.keyFile + L"\" -o \"" + c.target + L"\" \"" + c.source + L"\"",
                in + L"err");
    if (held) {
        EXPECT_EQ(status, 0u);
        const Bytes expected = ExpectedEncryptedFile(ToBytes("treść"), u"klucz");
        EXPECT_EQ(Read(in + c.target), std::string(expected.begin(), expected.end()));
    } else {
        EXPECT_EQ(status, 1u);
        const std::string errors = Read(in + L"err");
        EXPECT_EQ(errors.substr(0, c.refused.size()), c.refused) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, LoneSurrogateNames,
    testing::Values(
        NameCase{
            "Source", L"plik" + kLoneSurrogate + L".txt", L"klucz", L"wynik.enc",
            "zamkownik-cli: plik\\xED\\xA0\\xBD.txt: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ..."},
        NameCase{"KeyFile", L"plik.txt", L"klucz" + kLoneSurrogate, L"wynik.enc",
                 "zamkownik-cli: plik klucza \"klucz\\xED\\xA0\\xBD\": Cannot open file \""},
        NameCase{"Target", L"plik.txt", L"klucz", L"wynik" + kLoneSurrogate + L".enc",
                 "zamkownik-cli: plik.txt: Cannot create file \""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
