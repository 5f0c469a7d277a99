// The keyed XOR file routines: encrypt one file into an encrypted file and back.
#pragma once

#include "Base64Lines.h"
#include "RunWorkspace.h"
#include "SystemFiles.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

// The files are worked through in chunks of whole lines (kBytesPerLine), so that each
// chunk encodes on its own to exactly its part of the encrypted file.
inline constexpr std::size_t kFileChunkSize = kBytesPerLine * 16384;

// Told how a run goes, on the thread that runs the routine. Between chunks:
// how much of the source has been read, and the source's size where the
// system knows it; returning false stops the run: it ends with EAbort, and
// the target is left as it was. Then, once every byte is written, that the
// result is being flushed to the disk, which on a slow one can take minutes.
class Progress {
public:
    using Read = std::function<bool(std::uint64_t done, std::optional<std::uint64_t> total)>;

    Progress() = default;
    // Told only how much has been read.
    template <class Function>
    requires(!std::same_as<std::remove_cvref_t<Function>, Progress> &&
             std::is_invocable_r_v<bool, Function&, std::uint64_t, std::optional<std::uint64_t>>)
        Progress(Function read)
        : read_(std::move(read))
    {
    }
    Progress(Read read, std::function<void()> writingToDisk)
        : read_(std::move(read)),
          writingToDisk_(std::move(writingToDisk))
    {
    }

    // Whether anybody is told how much has been read.
    explicit operator bool() const noexcept { return static_cast<bool>(read_); }
    bool operator()(std::uint64_t done, std::optional<std::uint64_t> total) const { return read_(done, total); }
    void writingToDisk() const
    {
        if (writingToDisk_)
            writingToDisk_();
    }

private:
    Read read_;
    std::function<void()> writingToDisk_;
};

// Where a routine reads or writes: a file named by its path, or the process's
// standard input or output (the tool's "-").
using FileEnd = std::variant<std::u16string, StandardStream>;

// Reads source to its end, applies the key, and writes the encrypted file to
// target, replacing it. The content may be at most 2^31 - 1 bytes. A regular
// target gets the result only once it is complete and on disk: on any failure
// an existing one keeps its content and nothing partial is left.
// Throws EEmptyKey before anything is opened, EFOpenError, EFCreateError,
// ETargetExists (an EFCreateError), ERangeError, EOutOfMemory, EReadError,
// EWriteError, EAbort.
// stop, when given, ends the run with EAbort as returning false from
// progress does, up to the moment the result takes the target's name, and
// also wakes a wait on a pipe or a device. workspace, when given, is the
// run's, kept from one file to the next. existing set to Keep replaces
// nothing: whatever has the target's name, at the start or when the result
// would take it, is kept, and the run ends with ETargetExists, leaving
// nothing of the result.
void XorEncryptFile(const FileEnd& source, const FileEnd& target, std::u16string_view key,
                    const Progress& progress = {}, const StopSignal* stop = nullptr, RunWorkspace* workspace = nullptr,
                    ExistingTarget existing = ExistingTarget::Replace);

// The reverse: decodes the encrypted file source, applies the key, writes the
// bytes to target, with the same guarantees. The limit of 2^31 - 1 bytes is on
// the decoded content. Also throws EEncodingError.
void XorDecryptFile(const FileEnd& source, const FileEnd& target, std::u16string_view key,
                    const Progress& progress = {}, const StopSignal* stop = nullptr, RunWorkspace* workspace = nullptr,
                    ExistingTarget existing = ExistingTarget::Replace);

// The same over files already open: the key is tested first (EEmptyKey), and
// the target committed at the end.
void XorEncrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress = {});
void XorDecrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress = {});
