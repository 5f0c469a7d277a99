#include "XorFile.h"

#include "ByteBuffer.h"
#include "ChunkWriter.h"
#include "EncryptedText.h"
#include "Errors.h"
#include "KeyStream.h"
#include "SystemFiles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The plain content of a file is at most a byte buffer's signed 32-bit length.
constexpr std::uint64_t kMaxContentSize = INT32_MAX;

constexpr std::size_t kChunkSize = kFileChunkSize;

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

} // namespace

void RequireKey(std::u16string_view key)
{
    if (key.empty())
        throw EEmptyKey();
}

void XorEncrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress)
{
    RequireKey(key);
    if (input.declaredSize() > kMaxContentSize)
        throw ERangeError();

    // Each chunk is encoded into a buffer that the writer then takes while the
    // next chunk is read and encoded.
    const KeyStream keys(key);
    ByteBuffer chunk(kChunkSize);
    ChunkWriter writer(output, EncodedSize(kChunkSize));
    std::uint64_t size = 0;
    for (;;) {
        const std::size_t count = input.read(chunk.bytes());
        CountContent(size, count);
        keys.apply(chunk.bytes().first(count), size - count);
        const std::span<std::uint8_t> encoded = writer.next().first(EncodedSize(count));
        EncodeChunk(chunk.data(), count, encoded.data());
        writer.write(encoded.size());
        Report(progress, size, input);
        if (count < kChunkSize)
            break;
    }
    writer.finish();
    input.checkUnchanged();
    output.commit();
}

void XorDecrypt(SourceFile& input, TargetFile& output, std::u16string_view key, const Progress& progress)
{
    RequireKey(key);
    // Each chunk is read kDecodeHeadroom bytes into a buffer and decoded to its
    // start, then handed to the writer. The limit is on the decoded content,
    // so that whatever was encrypted decrypts: an encrypted file is a third
    // larger than its content.
    const KeyStream keys(key);
    ChunkWriter writer(output, kDecodeHeadroom + kChunkSize);
    DecoderState state;
    std::uint64_t size = 0;
    std::uint64_t read = 0;
    for (;;) {
        const std::span<std::uint8_t> buffer = writer.next();
        std::uint8_t* const chunk = buffer.data() + kDecodeHeadroom;
        const std::size_t count = input.read({chunk, kChunkSize});
        read += count;
        std::size_t decoded = DecodeChunk(buffer.data(), chunk, count, state);
        if (count < kChunkSize)
            decoded += FinishDecoding(buffer.data() + decoded, state);
        CountContent(size, decoded);
        keys.apply(buffer.first(decoded), size - decoded);
        writer.write(decoded);
        Report(progress, read, input);
        if (count < kChunkSize)
            break;
    }
    writer.finish();
    input.checkUnchanged();
    output.commit();
}

namespace {

// A routine over files named by their paths: the key tested before either is
// opened, then the source opened, then the target created.
void OverFiles(void (*run)(SourceFile&, TargetFile&, std::u16string_view, const Progress&),
               std::u16string_view source, std::u16string_view target, std::u16string_view key,
               const Progress& progress, const StopSignal* stop)
{
    RequireKey(key);
    SourceFile input(source, stop);
    TargetFile output(target, input);
    if (!stop) {
        run(input, output, key, progress);
        return;
    }
    run(input, output, key, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        return !stop->Stopped() && (!progress || progress(done, total));
    });
}

} // namespace

void XorEncryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key,
                    const Progress& progress, const StopSignal* stop)
{
    OverFiles(XorEncrypt, source, target, key, progress, stop);
}

void XorDecryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key,
                    const Progress& progress, const StopSignal* stop)
{
    OverFiles(XorDecrypt, source, target, key, progress, stop);
}
