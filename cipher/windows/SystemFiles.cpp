// The file layer on Windows: the W functions only, paths in UTF-16 throughout.
#include "SystemFiles.h"

#include "Errors.h"
#include "TextConversion.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
// INVALID_HANDLE_VALUE becomes an empty pointer, so that only real handles are closed.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle Owned(HANDLE handle) noexcept
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

struct FindCloser {
    void operator()(HANDLE handle) const noexcept { FindClose(handle); }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

// A text as a null-terminated wide string: wchar_t is a UTF-16 code unit here.
std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

int LastError() noexcept
{
    return static_cast<int>(GetLastError());
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.empty() ? path : full;
}

std::wstring FolderOf(const std::wstring& fullPath)
{
    const std::size_t separator = fullPath.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : fullPath.substr(0, separator);
}

// A short hidden name in folder, whatever the target's name is.
std::wstring TemporaryName(const std::wstring& folder)
{
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // 36^6 names from 32 random bits; a name taken already is tried again.
    std::uint32_t bits = std::random_device()();
    wchar_t suffix[6];
    for (wchar_t& letter : suffix) {
        letter = kLetters[bits % 36];
        bits /= 36;
    }
    return folder + L"\\.zamkownik-" + std::wstring(suffix, std::size(suffix));
}

// --- The temporary file that Ctrl-C or closing the console must not leave ---

wchar_t gTemporaryPath[32768];
std::atomic<bool> gHasTemporaryPath{false};

BOOL WINAPI RemoveTemporaryFileAndEnd(DWORD) noexcept
{
    // The file is open with FILE_SHARE_DELETE: it goes when the process ends.
    if (gHasTemporaryPath.load())
        DeleteFileW(gTemporaryPath);
    return FALSE;  // the default handler then ends the process
}

void RecordTemporaryPath(const std::wstring& path) noexcept
{
    const std::size_t length = std::min(path.size(), std::size(gTemporaryPath) - 1);
    std::copy_n(path.c_str(), length, gTemporaryPath);
    gTemporaryPath[length] = L'\0';
    gHasTemporaryPath.store(true);
}

} // namespace

bool IsExistingFile(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::wstring name = Wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return false;
        // Other errors (a file in use by the system, say): look it up in its folder.
        WIN32_FIND_DATAW found;
        const UniqueFind search(FindFirstFileW(name.c_str(), &found));
        if (search.get() == INVALID_HANDLE_VALUE)
            return false;
        attributes = found.dwFileAttributes;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it points at must exist; one in use by another program does.
        const UniqueHandle target = Owned(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target && GetLastError() != ERROR_SHARING_VIOLATION)
            return false;
        BY_HANDLE_FILE_INFORMATION information;
        if (target && GetFileInformationByHandle(target.get(), &information))
            attributes = information.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FullPathText(std::u16string_view path)
{
    const std::wstring full = FullPath(Wide(path));
    return Utf8FromUtf16(std::u16string(full.begin(), full.end()));
}

std::string SystemErrorText(int code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    if (length == 0)
        return "System Error.  Code: " + std::to_string(code) + ".";
    const std::u16string message(text, text + length);
    LocalFree(text);
    return Utf8FromUtf16(message);
}

// --- StopSignal --------------------------------------------------------------

struct StopSignal::State {
    std::atomic<bool> stopped{false};
};

StopSignal::StopSignal() : state_(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Stop() noexcept
{
    state_->stopped.store(true, std::memory_order_release);
}

bool StopSignal::Stopped() const noexcept
{
    return state_->stopped.load(std::memory_order_acquire);
}

// --- SourceFile --------------------------------------------------------------

struct SourceFile::State {
    UniqueHandle handle;
    bool isDisk = false;
    const StopSignal* stop = nullptr;
};

SourceFile::SourceFile(std::u16string_view path, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    // Others may read meanwhile, but neither write nor delete: the file
    // cannot change while it is read.
    state_->handle = Owned(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state_->handle)
        throw OpenError(path, LastError());
    state_->isDisk = GetFileType(state_->handle.get()) == FILE_TYPE_DISK;
}

// A duplicate of a standard handle, owned like any other.
UniqueHandle DuplicateStandardHandle(DWORD which)
{
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return Owned(duplicate);
}

SourceFile::SourceFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    state_->handle = DuplicateStandardHandle(STD_INPUT_HANDLE);
    if (!state_->handle)
        throw OpenError(u"-", LastError());
    state_->isDisk = GetFileType(state_->handle.get()) == FILE_TYPE_DISK;
}

SourceFile::~SourceFile() = default;

std::optional<std::uint64_t> SourceFile::declaredSize() const noexcept
{
    LARGE_INTEGER size;
    if (!state_->isDisk || !GetFileSizeEx(state_->handle.get(), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t SourceFile::read(std::span<std::uint8_t> bytes)
{
    if (state_->stop && state_->stop->Stopped())
        throw EAbort();
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(state_->handle.get(), bytes.data() + filled, ask, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE)
                break;  // the writer closed the pipe: its end
            throw ReadError(LastError());
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

// The sharing mode keeps writers out for as long as the file is open.
void SourceFile::checkUnchanged() const {}

// --- TargetFile --------------------------------------------------------------

struct TargetFile::State {
    std::u16string_view target;   // as given, for messages
    std::wstring finalPath;       // where the result goes, links followed
    std::wstring temporaryPath;   // empty when writing into a device or pipe
    UniqueHandle handle;
    bool replacesExisting = false;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // what the result shows at the end

    void createTemporary();
    void discard() noexcept;
};

void TargetFile::State::createTemporary()
{
    const std::wstring folder = FolderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryName(folder);
        // Hidden, so that one left by a crash stays out of the user's way.
        handle = Owned(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (handle) {
            RecordTemporaryPath(temporaryPath);
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            temporaryPath.clear();
            throw CreateError(target, LastError());
        }
    }
    temporaryPath.clear();
    throw CreateError(target, ERROR_FILE_EXISTS);
}

void TargetFile::State::discard() noexcept
{
    handle.reset();
    if (!temporaryPath.empty()) {
        DeleteFileW(temporaryPath.c_str());
        gHasTemporaryPath.store(false);
        temporaryPath.clear();
    }
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile&) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    const std::wstring path = Wide(target);
    // Opening an existing target as its creation would, with no sharing,
    // refuses at once every target the result could not take the place of:
    // one that anybody holds open (the source included), a read-only file, a
    // folder, a folder that is missing.
    UniqueHandle existing = Owned(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing && GetLastError() != ERROR_FILE_NOT_FOUND)
        throw CreateError(target, LastError());
    if (existing && GetFileType(existing.get()) != FILE_TYPE_DISK) {
        s.handle = std::move(existing);  // a device or a pipe: written into
        return;
    }
    s.finalPath = FullPath(path);
    if (existing) {
        // Replace what a link points at, not the link.
        std::wstring resolved(32768, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(existing.get(), resolved.data(),
                                                       static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length > 0 && length < resolved.size())
            s.finalPath.assign(resolved, 0, length);
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(existing.get(), &information))
            s.attributes = information.dwFileAttributes;
        s.replacesExisting = true;
    }
    existing.reset();
    s.createTemporary();
}

TargetFile::TargetFile(StandardStream, const StopSignal*) : state_(std::make_unique<State>())
{
    state_->target = u"-";
    state_->handle = DuplicateStandardHandle(STD_OUTPUT_HANDLE);
    if (!state_->handle)
        throw CreateError(u"-", LastError());
}

TargetFile::~TargetFile()
{
    state_->discard();
}

void TargetFile::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(state_->handle.get(), bytes.data() + done, ask, &written, nullptr))
            throw WriteError(LastError());
        if (written == 0)
            throw WriteError(0);
        done += written;
    }
}

void TargetFile::commit()
{
    State& s = *state_;
    if (s.temporaryPath.empty()) {
        s.handle.reset();
        return;
    }
    if (!FlushFileBuffers(s.handle.get()))
        throw WriteError(LastError());
    // No longer hidden: a new file shows like any other, a replacing one as
    // the file it replaces did.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = s.attributes;
    if (!SetFileInformationByHandle(s.handle.get(), FileBasicInfo, &basic, sizeof basic))
        throw WriteError(LastError());
    s.handle.reset();
    // ReplaceFileW keeps the replaced file's attributes, security and streams.
    const BOOL placed =
        s.replacesExisting
            ? ReplaceFileW(s.finalPath.c_str(), s.temporaryPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr)
            : MoveFileExW(s.temporaryPath.c_str(), s.finalPath.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!placed)
        throw CreateError(s.target, LastError());
    s.temporaryPath.clear();
    gHasTemporaryPath.store(false);
}

void RemoveTemporaryFilesOnInterrupt()
{
    SetConsoleCtrlHandler(RemoveTemporaryFileAndEnd, TRUE);
}
