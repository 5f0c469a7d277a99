/*
 * Helpers for tests that work on real files. A uniquely named folder under the system's temporary
 * folder is made on construction and removed with all its entries on destruction. Other helpers
 * write, read, compare, grow and link files inside it. HeldLikeARunsFile keeps a file open the way
 * a run keeps its temporary file, for as long as the object lives. On Unix, MessageAsNobody forks
 * a child as root, drops it to "nobody" and sends the caught error message back to the parent
 * through a pipe.
 */
#include "TestFiles.h"

#include "EncryptedText.h"
#include "Errors.h"
#include "KeyStream.h"
#include "TextConversion.h"
#include "XorFile.h"

#ifdef _WIN32
#include "UniqueHandles.h"

#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

TemporaryFolder::TemporaryFolder()
{
    std::random_device seed;
    // create_directory returns false when the name already exists, so the loop draws another
    // random number until it makes a folder of its own.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("zamkownik-test-" + std::to_string(seed()));
        if (std::filesystem::create_directory(path_))
            return;
    }
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // Owner permissions are added back first, so a folder whose permissions a test took away can
    // still be emptied; errors are ignored so that the destructor cannot throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::entries() const
{
    return EntriesOf(path_);
}

std::vector<std::string> EntriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so tests can compare lists whatever order the directory iteration gives.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::filesystem::path& path, const Bytes& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // The stream's state also records a failed open, so one check covers both a file that could
    // not be opened and a short write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

#ifdef _WIN32
// Not std::filesystem::resize_file: MinGW's ftruncate64 beneath it refuses
// any length beyond the free space GetDiskFreeSpaceExW reports for the file's
// volume, sparse or not, and fails outright where that call does. Marked
// sparse first, so that NTFS allocates nothing either; a file system without
// sparse files refuses the mark, and the length is set all the same.
void SetLengthWithoutWriting(const std::filesystem::path& path, std::uintmax_t size)
{
    const unique_hfile file(
        CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD returned = 0;
    if (file)
        DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // The handle is tested first, so this single check also reports a file that CreateFileW could
    // not open.
    if (!file || !SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
        throw std::runtime_error("cannot set the length of " + path.string());
}
#else
void SetLengthWithoutWriting(const std::filesystem::path& path, std::uintmax_t size)
{
    // resize_file needs an existing file, so a missing one is first made empty.
    if (!std::filesystem::exists(path))
        WriteFile(path, {});
    std::filesystem::resize_file(path, size);
}
#endif

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // istreambuf_iterator reads every byte unformatted, whitespace included.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    // The same seed always gives the same bytes; each byte is the low 8 bits of one generator
    // output.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::u16string U16(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return Utf16FromUtf8(std::string(utf8.begin(), utf8.end()));
}

bool MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
#ifdef _WIN32
    // libstdc++ has no create_symlink here.
    const DWORD flags = (std::filesystem::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags);
#else
    std::error_code ignored;
    // The error is ignored here because the link's own status below decides the result.
    std::filesystem::create_symlink(target, link, ignored);
#endif
    std::error_code error;
    // symlink_status does not follow the link, so a link whose target is missing still counts as
    // made.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(link, error));
}

#ifdef _WIN32
bool MakeUnixSymbolicLinkUnderWine(const std::filesystem::path& target, const std::filesystem::path& link)
{
    // Wine's own conversions between its paths and Unix ones, where Wine is.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto unixName = reinterpret_cast<char*(CDECL*)(const wchar_t*)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosName = reinterpret_cast<wchar_t*(CDECL*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    if (!unixName || !dosName)
        return false;
    // Maps a Windows path to its Unix form and frees Wine's buffer with HeapFree; a failed
    // conversion gives an empty string.
    const auto unixPath = [&](const std::filesystem::path& path) {
        char* name = unixName(path.wstring().c_str());
        const std::string text = name ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return std::wstring(text.begin(), text.end());  // the test's paths are ASCII
    };
    // CreateProcessW needs a Windows path, so /bin/ln is converted the other way.
    wchar_t* lnName = dosName("/bin/ln");
    const std::wstring ln = lnName ? lnName : L"";
    HeapFree(GetProcessHeap(), 0, lnName);
    std::wstring commandLine = L"ln -s \"" + unixPath(target) + L"\" \"" + unixPath(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (ln.empty() || !CreateProcessW(ln.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &started))
        return false;
    // Wine gives no handle to a Unix process: the link is waited for.
    for (int waited = 0; waited < 60000; waited += 10) {
        // Polls up to 6000 times at 10 ms intervals, about a minute in all.
        if (GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(10);
    }
    return false;
}
#else
bool MakeUnixSymbolicLinkUnderWine(const std::filesystem::path&, const std::filesystem::path&)
{
    return false;
}
#endif

bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    // 1 MiB chunks, so files of gibibytes never sit in memory whole.
    std::vector<char> chunkA(1 << 20), chunkB(1 << 20);
    while (first && second) {
        first.read(chunkA.data(), static_cast<std::streamsize>(chunkA.size()));
        second.read(chunkB.data(), static_cast<std::streamsize>(chunkB.size()));
        // A file that ends sooner reads fewer bytes in this round, so unequal counts mean unequal
        // content.
        if (first.gcount() != second.gcount() ||
            !std::equal(chunkA.begin(), chunkA.begin() + first.gcount(), chunkB.begin()))
            return false;
    }
    // The loop also stops when a stream fails. Only both streams at end of file means the files
    // match; a file that could not be opened never reaches end of file, so the result is false.
    return first.eof() && second.eof();
}

#ifdef _WIN32
HeldLikeARunsFile::HeldLikeARunsFile(const std::filesystem::path& path)
    : handle_(CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN, nullptr))
{
    if (handle_ == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold " + path.string());
}

HeldLikeARunsFile::~HeldLikeARunsFile()
{
    CloseHandle(handle_);
}
#else
HeldLikeARunsFile::HeldLikeARunsFile(const std::filesystem::path& path)
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; the descriptor is
    // closed before the throw.
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    if (fd_ >= 0)
        close(fd_);
    throw std::runtime_error("cannot hold " + path.string());
}

HeldLikeARunsFile::~HeldLikeARunsFile()
{
    close(fd_);
}
#endif

Bytes ExpectedEncryptedFile(Bytes content, std::u16string_view key)
{
    // content is a copy taken by value, so the key is applied to it in place before the codec
    // encodes it.
    ApplyKey(content, key);
    const ByteBuffer encoded = EncodeEncryptedText(content);
    return Bytes(encoded.bytes().begin(), encoded.bytes().end());
}

#ifndef _WIN32
std::string MessageAsUnprivilegedUser(const std::function<void()>& work)
{
    // 65534 serves as the single, primary group of the "nobody" user.
    constexpr gid_t kNobody = 65534;
    return MessageAsNobody({kNobody}, work);
}

std::string MessageAsNobody(const std::vector<gid_t>& groups, const std::function<void()>& work)
{
    // Turns any exception from work into its text, so the same function serves both in this
    // process and in the child.
    const auto run = [&]() -> std::string {
        try {
            work();
            return "";
        } catch (const Exception& error) {
            return error.context().empty() ? error.what() : std::string(error.what()) + "\n" + error.context();
        } catch (const std::exception& error) {
            return error.what();
        }
    };
    // Without root, permission checks already apply, so no child is needed.
    if (geteuid() != 0)
        return run();

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        // groups.front() is the primary group and the rest are supplementary, so groups must not
        // be empty. The groups change before setresuid because, once root is given up, they can no
        // longer be changed. Exit code 2 marks a failed drop.
        if (setgroups(groups.size() - 1, groups.data() + 1) != 0 ||
            setresgid(groups.front(), groups.front(), groups.front()) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(2);
        const std::string message = run();
        // A short write exits with 3, so the parent never takes a cut message for the whole one.
        const bool sent = write(pipeEnds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        _exit(sent ? 0 : 3);
    }
    // The parent closes its write end; otherwise read would never see end of file after the child
    // exits.
    close(pipeEnds[1]);
    std::string message;
    char chunk[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        message.append(chunk, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A signal or any nonzero exit throws, so a failed privilege drop is never read as an empty
    // message, meaning success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged child failed");
    return message;
}
#endif
