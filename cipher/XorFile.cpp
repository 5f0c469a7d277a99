#include "XorFile.h"

#include "EncryptedText.h"
#include "Errors.h"
#include "KeyStream.h"
#include "RunWorkspaceParts.h"
#include "SystemFiles.h"

#include <algorithm>
#include <optional>

namespace {

// The plain content of a file is at most a byte buffer's signed 32-bit length.
constexpr std::uint64_t kMaxContentSize = INT32_MAX;

// Sized to the file, whole lines and one byte more than it declares, so that
// a small file is read in one go and its end seen at once; never so small
// that a file that declares less than it holds (those under /proc) crawls.
constexpr std::size_t kSmallestChunk = kBytesPerLine * 64;

std::size_t ChunkSizeFor(const SourceFile& input)
{
    const std::optional<std::uint64_t> declared = input.declaredSize();
    if (!declared || *declared >= kFileChunkSize)
        return kFileChunkSize;
    const std::size_t lines = static_cast<std::size_t>(*declared) / kBytesPerLine + 1;
    return std::max(lines * kBytesPerLine, kSmallestChunk);
}

// Adds count bytes to the content's running size, refusing a content of
// 2^31 bytes or more as soon as it gets there.
void CountContent(std::uint64_t& size, std::size_t count)
{
    size += count;
    if (size > kMaxContentSize)
        throw ERangeError();
}

// Tells progress how far the run has come; stops the run when it says so.
void Report(const Progress& progress, std::uint64_t done, const SourceFile& input)
{
    if (progress && !progress(done, input.declaredSize()))
        throw EAbort();
}

// One file's time with the workspace: however its run ends, the writer lets
// the target go and nothing of the file stays in the buffers.
class WorkspaceInUse {
public:
    WorkspaceInUse(RunWorkspace::Parts& parts, TargetFile& output, std::size_t writerBufferSize) noexcept
        : parts_(parts)
    {
        parts_.writer.begin(output, writerBufferSize);
    }
    ~WorkspaceInUse()
    {
        parts_.writer.end();
        parts_.chunk.wipe();
    }
    WorkspaceInUse(const WorkspaceInUse&) = delete;
    WorkspaceInUse& operator=(const WorkspaceInUse&) = delete;

private:
    RunWorkspace::Parts& parts_;
};

// After the last chunk: the result completed, flushed and put in place,
// unless the source changed meanwhile.
void Complete(ChunkWriter& writer, const SourceFile& input, TargetFile& output, const Progress& progress)
{
    writer.finish();
    input.checkUnchanged();
    progress.writingToDisk();
    output.commit();
}

void Encrypt(SourceFile& input, TargetFile& output, const KeyStream& keys, const Progress& progress,
             RunWorkspace::Parts& parts)
{
    if (input.declaredSize() > kMaxContentSize)
        throw ERangeError();

    // Each chunk is encoded into a buffer that the writer then takes while the
    // next chunk is read and encoded.
    const std::size_t chunkSize = ChunkSizeFor(input);
    const WorkspaceInUse inUse(parts, output, EncodedSize(chunkSize));
    const std::span<std::uint8_t> chunk = parts.chunk.take(chunkSize);
    std::uint64_t size = 0;
    for (;;) {
        const std::size_t count = input.read(chunk);
        CountContent(size, count);
        keys.apply(chunk.first(count), size - count);
        const std::span<std::uint8_t> encoded = parts.writer.next().first(EncodedSize(count));
        EncodeChunk(chunk.data(), count, encoded.data());
        parts.writer.write(encoded.size());
        Report(progress, size, input);
        if (count < chunkSize)
            break;
    }
    Complete(parts.writer, input, output, progress);
}

void Decrypt(SourceFile& input, TargetFile& output, const KeyStream& keys, const Progress& progress,
             RunWorkspace::Parts& parts)
{
    // Each chunk is read kDecodeHeadroom bytes into a buffer and decoded to its
    // start, then handed to the writer. The limit is on the decoded content,
    // so that whatever was encrypted decrypts: an encrypted file is a third
    // larger than its content.
    const std::size_t chunkSize = ChunkSizeFor(input);
    const WorkspaceInUse inUse(parts, output, kDecodeHeadroom + chunkSize);
    DecoderState state;
    std::uint64_t size = 0;
    std::uint64_t read = 0;
    for (;;) {
        const std::span<std::uint8_t> buffer = parts.writer.next();
        std::uint8_t* const chunk = buffer.data() + kDecodeHeadroom;
        const std::size_t count = input.read({chunk, chunkSize});
        read += count;
        std::size_t decoded = DecodeChunk(buffer.data(), chunk, count, state);
        if (count < chunkSize)
            decoded += FinishDecoding(buffer.data() + decoded, state);
        CountContent(size, decoded);
        keys.apply(buffer.first(decoded), size - decoded);
        parts.writer.write(decoded);
        Report(progress, read, input);
        if (count < chunkSize)
            break;
    }
    Complete(parts.writer, input, output, progress);
}

using Routine = void (*)(SourceFile&, TargetFile&, const KeyStream&, const Progress&, RunWorkspace::Parts&);

// Over files already open, in a workspace of the call's own.
void OverOpenFiles(Routine run, SourceFile& input, TargetFile& output, std::u16string_view key,
                   const Progress& progress)
{
    const KeyStream keys(key);
    RunWorkspace workspace;
    run(input, output, keys, progress, workspace.parts());
}

// The one way a routine opens its files and runs: the key tested before
// anything is opened, then the source opened, then the target created.
void OverFiles(Routine run, const FileEnd& source, const FileEnd& target, std::u16string_view key,
               const Progress& progress, const StopSignal* stop, RunWorkspace* given, ExistingTarget existing)
{
    const KeyStream keys(key);
    std::optional<RunWorkspace> own;
    RunWorkspace& workspace = given ? *given : own.emplace();
    const auto* sourcePath = std::get_if<std::u16string>(&source);
    const auto* targetPath = std::get_if<std::u16string>(&target);
    std::optional<SourceFile> input;
    if (sourcePath)
        input.emplace(*sourcePath, stop);
    else
        input.emplace(StandardStream{}, stop);
    std::optional<TargetFile> output;
    if (targetPath)
        output.emplace(*targetPath, *input, &workspace.parts().swept, existing);
    else
        output.emplace(StandardStream{}, stop);
    if (!stop) {
        run(*input, *output, keys, progress, workspace.parts());
        return;
    }
    const Progress stoppable(
        [&](std::uint64_t done, std::optional<std::uint64_t> total) {
            return !stop->Stopped() && (!progress || progress(done, total));
        },
        [&] { progress.writingToDisk(); });
    run(*input, *output, keys, stoppable, workspace.parts());
}

}  // namespace

void XorEncrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress)
{
    OverOpenFiles(Encrypt, input, output, key, progress);
}

void XorDecrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress)
{
    OverOpenFiles(Decrypt, input, output, key, progress);
}

void XorEncryptFile(const FileEnd& source, const FileEnd& target, std::u16string_view key, const Progress& progress,
                    const StopSignal* stop, RunWorkspace* workspace, ExistingTarget existing)
{
    OverFiles(Encrypt, source, target, key, progress, stop, workspace, existing);
}

void XorDecryptFile(const FileEnd& source, const FileEnd& target, std::u16string_view key, const Progress& progress,
                    const StopSignal* stop, RunWorkspace* workspace, ExistingTarget existing)
{
    OverFiles(Decrypt, source, target, key, progress, stop, workspace, existing);
}
