// The target file on Windows: a hidden temporary file beside the target,
// marked for deletion until it takes the target's name; or standard output.
#include "SourceFileState.h"

#include "DeviceNames.h"
#include "Errors.h"
#include "FileIdentity.h"
#include "FileInformation.h"
#include "InterruptibleWait.h"
#include "LastError.h"
#include "LeftoverFiles.h"
#include "Paths.h"
#include "Rename.h"
#include "SecurityCopy.h"
#include "StandardHandles.h"
#include "TemporaryNames.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace files;

struct TargetFile::State {
    std::u16string target;                      // as given, for messages; owned, as it outlives the caller's text
    std::wstring finalPath;                     // where the result goes, links followed
    unique_hfile handle;                        // the temporary file, or the stream written into
    std::wstring temporaryPath;                 // the temporary file's name, while it is one
    bool isTemporary = false;                   // false when writing into standard output
    DeletionMark mark = DeletionMark::OnClose;  // how the temporary file is marked to go
    unique_hfile existing;                      // the file replaced, held until the commit; others may only look at it
    bool keepsExisting = false;                 // nothing at the name is ever replaced (ExistingTarget::Keep)
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;   // what the result shows at the end
    const StopSignal* stop = nullptr;
    SweptFolders* swept = nullptr;  // the run's, when it keeps one
    CallingThread writer;

    void refuseDevices(const std::wstring& path) const;
    void holdExisting(const std::wstring& path, HANDLE source);
    void createTemporary();
    void refuseAnotherKind() const;
    void putInPlace();
    void discardTemporary() noexcept;
};

namespace {

// Whether path names the file that handle is open on (the same volume and
// file index), whatever name or link leads to it.
bool IsFileOf(const std::wstring& path, HANDLE handle) noexcept
{
    const std::optional<FileIdentity> named = IdentityOfPath(U16(path));
    return named && named == IdentityOfHandle(handle);
}

}  // namespace

// A device or a pipe named by its path is never written: standard output,
// given as "-", is the only stream a result goes into.
void TargetFile::State::refuseDevices(const std::wstring& path) const
{
    if (IsReservedDeviceName(path))
        throw CreateError(target, kNotAFile);
}

// Opening an existing target as its creation would, sharing neither reading
// nor writing, refuses at once every target the result could not take the
// place of: one that anybody holds open (the source included), a read-only
// file, a folder, a folder that is missing. Held so until the commit, nobody
// else can read or write it meanwhile. The delete sharing lets the commit's
// rename replace it while it is still held, so that no other program can
// take it in between. Holds nothing where there is no file.
void TargetFile::State::holdExisting(const std::wstring& path, HANDLE source)
{
    existing.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing && GetLastError() != ERROR_FILE_NOT_FOUND) {
        const int error = LastError();
        if (error == ERROR_SHARING_VIOLATION && source && IsFileOf(path, source))
            throw TargetIsSourceError(target, error);
        throw CreateError(target, error);
    }
    if (existing && !IsDiskFile(existing.get()))
        throw CreateError(target, kNotAFile);
}

void TargetFile::State::createTemporary()
{
    const std::wstring folder = FolderOf(finalPath, L"\\/");
    RemoveLeftoverTemporaryFilesOnce(folder, swept);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryName(folder, L'\\');
        const std::wstring& name = temporaryPath;
        // Hidden, and marked for deletion at once: the system removes it when
        // its handle closes, whatever ends the process, unless the commit
        // clears the mark first.
        handle.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (handle) {
            const std::optional<DeletionMark> marked = MarkNewFileForDeletion(handle.get());
            if (!marked) {
                const int error = LastError();
                handle.reset();
                DeleteFileW(name.c_str());
                throw CreateError(target, error);
            }
            mark = *marked;
            isTemporary = true;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            throw CreateError(target, LastError());
    }
    throw CreateError(target, ERROR_FILE_EXISTS);
}

// What took the target's name during the run and is not a file, a folder or
// a link (a junction, a symbolic link), is kept and refused, as it is on
// Linux: a rename would take a link's place, and fail on a folder with an
// error that does not say why. Looked at without any access, which no
// sharing mode refuses; a name that leads nowhere is for the rename.
void TargetFile::State::refuseAnotherKind() const
{
    const unique_hfile now(
        CreateFileW(finalPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO kind;
    if (!now || !GetFileInformationByHandleEx(now.get(), FileAttributeTagInfo, &kind, sizeof kind))
        return;
    // Other reparse points (deduplicated files, cloud placeholders) are files.
    const bool link = (kind.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      IsReparseTagNameSurrogate(kind.ReparseTag);
    if (link || (kind.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsDiskFile(now.get()))
        throw KindChangedError(target, ERROR_ALREADY_EXISTS);
}

// Gives the temporary file the target's name, over the existing file if
// there is one, through its own handle: no other program can slip another
// file in between. With POSIX semantics the existing file is replaced while
// the run still holds it, and while other programs look at it. Where the
// system or the file system lacks them, the older rename replaces no open
// file: the existing one is let go just before, and a program that holds it
// for a moment is waited for, briefly. A read-only existing file, which only
// the newest rename passes over, loses the attribute just before the others
// (the result takes it back), and gets it back if the rename fails.
void TargetFile::State::putInPlace()
{
    const std::wstring name = KernelPath(finalPath);
    const bool replace = static_cast<bool>(existing);
    FILE_BASIC_INFO readOnly = AttributesInfo(attributes);
    FILE_BASIC_INFO writable = AttributesInfo(attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    bool readOnlyCleared = false;
    RenameWay way = RenameWay::PosixIgnoringReadOnly;
    for (int attempts = 1;;) {
        if (existing && !readOnlyCleared && ClearsReadOnlyFirst(way, attributes))
            readOnlyCleared = SetFileInformationByHandle(existing.get(), FileBasicInfo, &writable, sizeof writable) !=
                              0;
        if (way == RenameWay::Plain)
            existing.reset();
        if (RenameByHandle(handle.get(), name, replace, way))
            break;
        const DWORD error = GetLastError();
        switch (AfterFailedRename(error, way, attempts)) {
        case RenameRetry::TheOlderWay:
            way = OlderWay(way);
            break;
        case RenameRetry::AfterAPause:
            Sleep(kRenamePauseMs);
            ++attempts;
            break;
        case RenameRetry::No:
            // Held still, or let go for the older rename.
            if (readOnlyCleared &&
                !(existing && SetFileInformationByHandle(existing.get(), FileBasicInfo, &readOnly, sizeof readOnly)))
                SetFileAttributesW(finalPath.c_str(), readOnly.FileAttributes);
            if (keepsExisting && MeansNameTaken(error))
                throw TargetExistsError(target, static_cast<int>(error));
            throw CreateError(target, static_cast<int>(error));
        }
    }
    existing.reset();
}

// Marked again, the temporary file goes with its handle; failing that, by its name.
void TargetFile::State::discardTemporary() noexcept
{
    if (!MarkForDeletion(handle.get(), mark, true)) {
        handle.reset();
        DeleteFileW(temporaryPath.c_str());
    }
}

TargetFile::TargetFile(std::u16string_view target, const SourceFile& source, SweptFolders* swept,
                       ExistingTarget existingTarget)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = target;
    s.stop = source.state_->stop;
    s.swept = swept;
    s.keepsExisting = existingTarget == ExistingTarget::Keep;
    // Devices are told by the name as typed; the calls get its literal form.
    s.refuseDevices(Wide(target));
    const std::wstring path = ExtendedLengthPath(Wide(target));
    s.finalPath = path;
    if (s.keepsExisting) {
        // Whatever has the name, open elsewhere or not; nothing is held, as
        // nothing is replaced.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            throw TargetExistsError(target, ERROR_FILE_EXISTS);
        s.createTemporary();
        return;
    }
    s.holdExisting(path, source.state_->handle.get());
    if (s.existing) {
        // Replace what a link points at, not the link.
        if (std::wstring resolved = FinalPath(s.existing.get()); !resolved.empty())
            s.finalPath = std::move(resolved);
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
        throw StandardOutputError(LastError());
}

// The temporary file, still marked, goes when its handle closes.
TargetFile::~TargetFile() = default;

void TargetFile::write(std::span<const std::uint8_t> bytes)
{
    const StopSignal* stop = state_->stop;
    // As in read(): a network drive may stall a write to the temporary file too.
    const InterruptibleWait wait(stop ? stop->state_.get() : nullptr, state_->writer, state_->handle.get());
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
            throw WriteError(static_cast<int>(error), state_->target);
        }
        if (written == 0)
            throw WriteError(0, state_->target);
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
        throw WriteError(LastError(), s.target);
    // A file that another program put at the name during the run is replaced
    // as one that was there from the start: held the same way, which refuses
    // it while that program still has it open, and its access rules and
    // attributes are the result's. Where nothing is replaced, the rename
    // itself refuses whatever has the name by then.
    if (!s.keepsExisting) {
        s.refuseAnotherKind();
        if (!s.existing)
            s.holdExisting(s.finalPath, nullptr);
    }
    if (s.existing) {
        CopyAccessRules(s.target, s.existing.get(), s.handle.get());
        // As they are now: another program may set them meanwhile, which no
        // sharing mode keeps out.
        BY_HANDLE_FILE_INFORMATION now;
        if (GetFileInformationByHandle(s.existing.get(), &now))
            s.attributes = now.dwFileAttributes;
    }
    // No longer hidden: a new file shows like any other, a replacing one as
    // the file it replaces did. Read-only comes after the rename, which it
    // would otherwise stop.
    FILE_BASIC_INFO shown = AttributesInfo(s.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!SetFileInformationByHandle(s.handle.get(), FileBasicInfo, &shown, sizeof shown))
        throw WriteError(LastError(), s.target);
    // The flush may have taken minutes: a stop asked for meanwhile still
    // leaves the target as it was, the temporary file still marked to go.
    if (s.stop && s.stop->Stopped())
        throw EAbort();
    if (!MarkForDeletion(s.handle.get(), s.mark, false))
        throw CreateError(s.target, LastError());
    try {
        s.putInPlace();
    } catch (...) {
        s.discardTemporary();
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
void RemoveTemporaryFilesOnInterrupt()
{
}
