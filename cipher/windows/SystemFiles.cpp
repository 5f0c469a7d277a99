// The file layer on Windows: the W functions only, paths in UTF-16 throughout.
#include "SystemFiles.h"

#include "Errors.h"
#include "TextConversion.h"
#include "UniqueHandles.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwctype>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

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

// The same path in the form the kernel takes for a rename ("\??\C:\..." or
// "\??\UNC\server\..."), from a full path with or without the "\\?\" prefix.
std::wstring KernelPath(const std::wstring& fullPath)
{
    if (fullPath.starts_with(L"\\\\?\\"))
        return L"\\??\\" + fullPath.substr(4);
    if (fullPath.starts_with(L"\\\\"))
        return L"\\??\\UNC\\" + fullPath.substr(2);
    return L"\\??\\" + fullPath;
}

// --- Devices, which never pass for files ---------------------------------------

// True when the path's last name is one that Windows takes for a device in
// every folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (and the
// superscript digits), CONIN$ and CONOUT$, with any extension and any blanks
// before it. A "\\?\" path is taken literally by the system, so there such a
// name is an ordinary file, judged by its handle like any other.
bool IsReservedDeviceName(std::wstring_view path)
{
    if (path.starts_with(L"\\\\?\\"))
        return false;
    const std::size_t separator = path.find_last_of(L"\\/:");
    std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.remove_suffix(1);
    std::wstring upper(name);
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end())
        return true;
    if (upper.size() != 4 || !(upper.starts_with(L"COM") || upper.starts_with(L"LPT")))
        return false;
    const wchar_t digit = upper[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// A path into the system's device namespace ("\\.\COM1", "\\?\pipe\x"), where
// only the handle tells a file from a device.
bool IsDeviceNamespacePath(std::wstring_view path)
{
    return path.starts_with(L"\\\\.\\") || path.starts_with(L"\\\\?\\");
}

bool IsDiskFile(HANDLE handle) noexcept
{
    return GetFileType(handle) == FILE_TYPE_DISK;
}

// Marks a file to be removed when its last handle closes, or clears the mark.
bool MarkForDeletion(HANDLE file, bool deletion) noexcept
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deletion ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The attributes a result may take over from the file it replaces.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// FILE_BASIC_INFO that sets these attributes and nothing else.
FILE_BASIC_INFO AttributesInfo(DWORD attributes) noexcept
{
    FILE_BASIC_INFO basic{};
    attributes &= kSettableAttributes;
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;  // 0 would change nothing
    return basic;
}

// What a device or a pipe named by its path fails with: the system's own
// error for a name that is not a file's.
constexpr int kNotAFile = ERROR_INVALID_NAME;

// --- A read or write that may wait, and Stop() that ends the wait -----------

} // namespace

struct StopSignal::State {
    std::atomic<bool> stopped{false};
    // The threads inside a read or write of a pipe or a device, each with
    // the file it waits on.
    struct Waiter {
        HANDLE thread;
        HANDLE file;
    };
    std::mutex mutex;
    std::vector<Waiter> waiters;

    // Wakes every waiter; true once each one's wait has been cancelled or
    // none is left.
    bool cancelWaits() noexcept;
};

bool StopSignal::State::cancelWaits() noexcept
{
    const std::lock_guard lock(mutex);
    bool allWoken = true;
    for (const Waiter& waiter : waiters) {
        if (CancelSynchronousIo(waiter.thread))
            continue;
        // Not yet in its call (it sees the flag before it enters), or past it.
        if (GetLastError() == ERROR_NOT_FOUND)
            allWoken = false;
        else
            CancelIoEx(waiter.file, nullptr);  // the system cannot cancel one thread's call
    }
    return allWoken;
}

namespace {

// While it lives, the calling thread is one that Stop() wakes from a wait on
// file. The thread looks at the stop flag before each call, after it has
// been registered here: a Stop() that comes between the look and the call
// still finds it, and retries until the call is under way.
class InterruptibleWait {
public:
    InterruptibleWait(StopSignal::State* state, HANDLE file)
        : state_(state), thread_(state ? OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId()) : nullptr)
    {
        if (!thread_)
            return;
        const std::lock_guard lock(state_->mutex);
        state_->waiters.push_back({thread_.get(), file});
    }
    ~InterruptibleWait()
    {
        if (!thread_)
            return;
        const std::lock_guard lock(state_->mutex);
        std::erase_if(state_->waiters, [&](const StopSignal::State::Waiter& w) { return w.thread == thread_.get(); });
    }
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

private:
    StopSignal::State* state_;
    unique_handle thread_;
};

} // namespace

StopSignal::StopSignal() : state_(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Stop() noexcept
{
    state_->stopped.store(true, std::memory_order_release);
    // A waiter between its look at the flag and its call is there for a few
    // instructions; a bounded number of tries covers it.
    for (int attempt = 0; attempt < 10000 && !state_->cancelWaits(); ++attempt)
        SwitchToThread();
}

bool StopSignal::Stopped() const noexcept
{
    return state_->stopped.load(std::memory_order_acquire);
}

bool IsExistingFile(std::u16string_view path)
{
    if (path.empty())
        return false;
    const std::wstring name = Wide(path);
    // A device's name fails as an invalid name would (error 123).
    if (IsReservedDeviceName(name))
        return false;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return false;
        // Other errors (a file in use by the system, say): look it up in its folder.
        WIN32_FIND_DATAW found;
        const unique_hfind search(FindFirstFileW(name.c_str(), &found));
        if (!search)
            return false;
        attributes = found.dwFileAttributes;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it points at must exist; one in use by another program does.
        const unique_hfile target(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    const unique_hfile handle(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && IsDiskFile(handle.get());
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
    const unique_hlocal owned(text);
    if (length == 0)
        return "System Error.  Code: " + std::to_string(code) + ".";
    return Utf8FromUtf16(std::u16string(text, text + length));
}

// --- SourceFile --------------------------------------------------------------

struct SourceFile::State {
    unique_hfile handle;
    bool isDisk = false;
    const StopSignal* stop = nullptr;
};

SourceFile::SourceFile(std::u16string_view path, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    const std::wstring name = Wide(path);
    if (IsReservedDeviceName(name))
        throw OpenError(path, kNotAFile);
    // Others may read meanwhile, but neither write nor delete: the file
    // cannot change while it is read.
    state_->handle.reset(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state_->handle)
        throw OpenError(path, LastError());
    // A pipe or a device is read only when it is standard input, given as "-".
    state_->isDisk = IsDiskFile(state_->handle.get());
    if (!state_->isDisk)
        throw OpenError(path, kNotAFile);
}

namespace {

// A duplicate of a standard handle, owned like any other.
unique_hfile DuplicateStandardHandle(DWORD which)
{
    unique_hfile duplicate;
    const HANDLE standard = GetStdHandle(which);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is also the process's own pseudo handle: never duplicated.
        SetLastError(ERROR_INVALID_HANDLE);
        return duplicate;
    }
    if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), duplicate.put(), 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        duplicate.reset();
    return duplicate;
}

} // namespace

SourceFile::SourceFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    state_->handle = DuplicateStandardHandle(STD_INPUT_HANDLE);
    if (!state_->handle)
        throw OpenError(u"-", LastError());
    state_->isDisk = IsDiskFile(state_->handle.get());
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
    const StopSignal* stop = state_->stop;
    // Regular files are never waited on; a pipe or a device may be, for ever.
    const InterruptibleWait wait(stop && !state_->isDisk ? stop->state_.get() : nullptr, state_->handle.get());
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Each call is entered only with the flag clear: a Stop() after this
        // look finds the call under way and cancels it.
        if (stop && stop->Stopped())
            throw EAbort();
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(state_->handle.get(), bytes.data() + filled, ask, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE)
                break;  // the writer closed the pipe: its end
            if (stop && stop->Stopped())
                throw EAbort();
            throw ReadError(static_cast<int>(error));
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
    std::u16string target;        // as given, for messages; owned, as it outlives the caller's text
    std::wstring finalPath;       // where the result goes, links followed
    unique_hfile handle;          // the temporary file, or the stream written into
    std::wstring temporaryPath;   // the temporary file's name, while it is one
    bool isTemporary = false;     // false when writing into standard output
    unique_hfile existing;        // the file replaced, held without sharing until the commit
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // what the result shows at the end
    const StopSignal* stop = nullptr;

    void refuseDevices(const std::wstring& path) const;
    void createTemporary();
    void copySecurityOfExisting() const;
    void putInPlace();
};

namespace {

// Whether path names the file that handle is open on (the same volume and
// file index), whatever name or link leads to it. Asks for no access, which
// no sharing mode refuses.
bool IsFileOf(const std::wstring& path, HANDLE handle) noexcept
{
    const unique_hfile named(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    return named && GetFileInformationByHandle(named.get(), &a) && GetFileInformationByHandle(handle, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

// A device or a pipe named by its path is never written: standard output,
// given as "-", is the only stream a result goes into.
void TargetFile::State::refuseDevices(const std::wstring& path) const
{
    if (IsReservedDeviceName(path))
        throw CreateError(target, kNotAFile);
}

void TargetFile::State::createTemporary()
{
    const std::wstring folder = FolderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryName(folder);
        const std::wstring& name = temporaryPath;
        // Hidden, and marked for deletion at once: the system removes it when
        // its handle closes, whatever ends the process, unless the commit
        // clears the mark first.
        handle.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (handle) {
            if (!MarkForDeletion(handle.get(), true)) {
                const int error = LastError();
                handle.reset();
                DeleteFileW(name.c_str());
                throw CreateError(target, error);
            }
            isTemporary = true;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            throw CreateError(target, LastError());
    }
    throw CreateError(target, ERROR_FILE_EXISTS);
}

// A replacing result gets the access rules of the file it replaces, as it
// would have had the file been written in place.
void TargetFile::State::copySecurityOfExisting() const
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(existing.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rules, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return;  // a file system without access rules: nothing to copy
    const unique_hlocal owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (const DWORD error = SetSecurityInfo(handle.get(), SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
        error != ERROR_SUCCESS)
        throw CreateError(target, static_cast<int>(error));
}

// Gives the temporary file the target's name, over the existing file if
// there is one, through its own handle: no other program can slip another
// file in between.
void TargetFile::State::putInPlace()
{
    const std::wstring name = KernelPath(finalPath);
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = existing ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(name.begin(), name.end(), rename->FileName);
    // The replaced file is let go just before: no rename replaces an open file.
    existing.reset();
    if (!SetFileInformationByHandle(handle.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        throw CreateError(target, LastError());
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile& source) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    s.stop = source.state_->stop;
    const std::wstring path = Wide(target);
    s.refuseDevices(path);
    // Opening an existing target as its creation would, with no sharing,
    // refuses at once every target the result could not take the place of:
    // one that anybody holds open (the source included), a read-only file, a
    // folder, a folder that is missing. Held so until the commit, nobody else
    // can open it meanwhile and make the replace fail after all the work.
    s.existing.reset(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!s.existing && GetLastError() != ERROR_FILE_NOT_FOUND) {
        const int error = LastError();
        if (error == ERROR_SHARING_VIOLATION && IsFileOf(path, source.state_->handle.get()))
            throw TargetIsSourceError(target, error);
        throw CreateError(target, error);
    }
    if (s.existing && !IsDiskFile(s.existing.get()))
        throw CreateError(target, kNotAFile);
    s.finalPath = FullPath(path);
    if (s.existing) {
        // Replace what a link points at, not the link.
        std::wstring resolved(32768, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(s.existing.get(), resolved.data(),
                                                       static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length > 0 && length < resolved.size())
            s.finalPath.assign(resolved, 0, length);
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(s.existing.get(), &information))
            s.attributes = information.dwFileAttributes;
    }
    s.createTemporary();
}

TargetFile::TargetFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->target = u"-";
    state_->stop = stop;
    state_->handle = DuplicateStandardHandle(STD_OUTPUT_HANDLE);
    if (!state_->handle)
        throw CreateError(u"-", LastError());
}

// The temporary file, still marked, goes when its handle closes.
TargetFile::~TargetFile() = default;

void TargetFile::write(std::span<const std::uint8_t> bytes)
{
    const StopSignal* stop = state_->stop;
    const bool mayWait = stop && !state_->isTemporary && !IsDiskFile(state_->handle.get());
    const InterruptibleWait wait(mayWait ? stop->state_.get() : nullptr, state_->handle.get());
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (stop && stop->Stopped())  // as in read()
            throw EAbort();
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(state_->handle.get(), bytes.data() + done, ask, &written, nullptr)) {
            const DWORD error = GetLastError();
            if (stop && stop->Stopped())
                throw EAbort();
            throw WriteError(static_cast<int>(error));
        }
        if (written == 0)
            throw WriteError(0);
        done += written;
    }
}

void TargetFile::commit()
{
    State& s = *state_;
    if (!s.isTemporary) {
        s.handle.reset();
        return;
    }
    if (!FlushFileBuffers(s.handle.get()))
        throw WriteError(LastError());
    if (s.existing)
        s.copySecurityOfExisting();
    // No longer hidden: a new file shows like any other, a replacing one as
    // the file it replaces did. Read-only comes after the rename, which it
    // would otherwise stop.
    FILE_BASIC_INFO shown = AttributesInfo(s.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!SetFileInformationByHandle(s.handle.get(), FileBasicInfo, &shown, sizeof shown))
        throw WriteError(LastError());
    if (!MarkForDeletion(s.handle.get(), false))
        throw CreateError(s.target, LastError());
    try {
        s.putInPlace();
    } catch (...) {
        // Marked again, it goes with its handle; failing that, by its name.
        if (!MarkForDeletion(s.handle.get(), true)) {
            s.handle.reset();
            DeleteFileW(s.temporaryPath.c_str());
        }
        throw;
    }
    // The result is in place from here on; what follows cannot undo that.
    s.isTemporary = false;
    if (s.attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO readOnly = AttributesInfo(s.attributes);
        SetFileInformationByHandle(s.handle.get(), FileBasicInfo, &readOnly, sizeof readOnly);
    }
    FlushFileBuffers(s.handle.get());  // the new name, on disk too
    s.handle.reset();
}

// Nothing to do here: a temporary file is marked for deletion from its
// creation, so the system removes it however the process ends.
void RemoveTemporaryFilesOnInterrupt() {}
