// The source file on Windows: opened so that nobody writes it while it is
// read, or standard input.
#include "SourceFileState.h"

#include "DeviceNames.h"
#include "Errors.h"
#include "InterruptibleWait.h"
#include "LastError.h"
#include "Paths.h"
#include "StandardHandles.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace files;

SourceFile::SourceFile(std::u16string_view path, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    const std::wstring name = Wide(path);
    if (IsReservedDeviceName(name))
        throw OpenError(path, kNotAFile);
    // Others may read meanwhile, but neither write nor delete: the file
    // cannot change while it is read.
    state_->handle.reset(CreateFileW(ExtendedLengthPath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state_->handle)
        throw OpenError(path, LastError());
    // A pipe or a device is read only when it is standard input, given as "-".
    state_->isDisk = IsDiskFile(state_->handle.get());
    if (!state_->isDisk)
        throw OpenError(path, kNotAFile);
}

SourceFile::SourceFile(StandardStream, const StopSignal* stop) : state_(std::make_unique<State>())
{
    state_->stop = stop;
    state_->handle = DuplicateStandardHandle(STD_INPUT_HANDLE);
    if (!state_->handle)
        throw StandardInputError(LastError());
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
    // A pipe or a device may keep a read waiting for ever, and so may a file
    // on a network drive that stalls: registered once for the whole chunk.
    const InterruptibleWait wait(stop ? stop->state_.get() : nullptr, state_->reader, state_->handle.get());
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
void SourceFile::checkUnchanged() const
{
}
