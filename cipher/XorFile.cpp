#include "XorFile.h"

#include "ByteBuffer.h"
#include "EncryptedText.h"
#include "Errors.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace {

// A byte buffer's length is a signed 32-bit count.
constexpr std::uint64_t kMaxFileSize = INT32_MAX;

template <typename Unit>
void XorRepeating(std::uint8_t* data, std::size_t size, const Unit* pattern, std::size_t period) noexcept
{
    for (; size >= period; data += period, size -= period) {
        for (std::size_t i = 0; i < period; ++i)
            data[i] ^= static_cast<std::uint8_t>(pattern[i]);
    }
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= static_cast<std::uint8_t>(pattern[i]);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }

    [[nodiscard]] int get() const noexcept { return fd_; }
    // Closes now and returns close()'s errno, 0 on success.
    int close() noexcept
    {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }
    void reset() noexcept
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

struct SourceFile {
    FileDescriptor fd;
    struct stat status;
};

SourceFile OpenSource(std::u16string_view path)
{
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
    FileDescriptor fd(open(Utf8FromUtf16(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw OpenError(path, errno);
    struct stat status;
    if (fstat(fd.get(), &status) != 0)
        throw OpenError(path, errno);
    if (S_ISDIR(status.st_mode))
        throw OpenError(path, EISDIR);
    return {std::move(fd), status};
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameContentState(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The result file: written under a temporary name beside the target and
// renamed over it by commit(). Until then the target is untouched, and a
// TargetFile that dies uncommitted removes its temporary file.
class TargetFile {
public:
    // Raises the create error for every target the result could not replace:
    // the source itself, a directory, a read-only file, a folder that is
    // missing or not writable.
    TargetFile(std::u16string_view target, const struct stat& source) : target_(target)
    {
        std::string path = Utf8FromUtf16(target);
        std::optional<mode_t> existingMode;
        struct stat existing;
        if (stat(path.c_str(), &existing) == 0) {
            if (SameFile(existing, source))
                throw CreateError(target, EBUSY);  // we hold it open for reading
            if (S_ISDIR(existing.st_mode))
                throw CreateError(target, EISDIR);
            // No write bit at all marks a read-only file, for root as well.
            if ((existing.st_mode & 0222) == 0)
                throw CreateError(target, EACCES);
            if (access(path.c_str(), W_OK) != 0)
                throw CreateError(target, errno);
            existingMode = existing.st_mode & 07777;
            // Replace what a link points at, not the link.
            if (char* resolved = realpath(path.c_str(), nullptr)) {
                path = resolved;
                std::free(resolved);
            }
        } else if (errno != ENOENT) {
            throw CreateError(target, errno);
        }
        finalPath_ = path;
        createTemporary(existingMode);
    }

    ~TargetFile()
    {
        if (!temporaryPath_.empty()) {
            fd_.reset();
            unlink(temporaryPath_.c_str());
        }
    }

    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    void write(std::span<const std::uint8_t> bytes)
    {
        const std::uint8_t* next = bytes.data();
        std::size_t left = bytes.size();
        while (left != 0) {
            const ssize_t written = ::write(fd_.get(), next, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw WriteError(written < 0 ? errno : 0);
            next += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    // Flushes the result to disk and puts it in the target's place.
    void commit()
    {
        if (fsync(fd_.get()) != 0)
            throw WriteError(errno);
        if (const int error = fd_.close(); error != 0)
            throw WriteError(error);
        if (rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0)
            throw CreateError(target_, errno);
        temporaryPath_.clear();
        syncFolder();
    }

private:
    std::string folder() const
    {
        const auto parent = std::filesystem::path(finalPath_).parent_path();
        return parent.empty() ? std::string(".") : parent.string();
    }

    // A new file gets 0666 less the umask, as any new file; one that replaces
    // an existing target gets that file's permissions, before anything is written.
    void createTemporary(std::optional<mode_t> existingMode)
    {
        const std::string prefix =
            folder() + "/." + std::filesystem::path(finalPath_).filename().string() + ".";
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = prefix + std::to_string(random() % 1000000000) + ".tmp";
            FileDescriptor fd(open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd.get() >= 0) {
                temporaryPath_ = candidate;
                fd_ = std::move(fd);
                if (existingMode)
                    fchmod(fd_.get(), *existingMode);
                return;
            }
            if (errno != EEXIST)
                throw CreateError(target_, errno);
        }
        throw CreateError(target_, EEXIST);
    }

    // Makes the rename itself durable. The result is complete either way, so
    // a failure here is not reported.
    void syncFolder() const noexcept
    {
        const int fd = open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            ::close(fd);
        }
    }

    std::u16string_view target_;
    std::string finalPath_;
    std::string temporaryPath_;
    FileDescriptor fd_;
};

// The source's size as a byte buffer's length, refused before anything is read
// when it does not fit.
std::size_t SourceSize(const SourceFile& source)
{
    const auto size = static_cast<std::uint64_t>(source.status.st_size);
    if (size > kMaxFileSize)
        throw ERangeError();
    return static_cast<std::size_t>(size);
}

// Reads the whole source into into[0, count). The source must not change
// while it is read: other programs are not kept out, so a change of size or
// modification time is a read error.
void ReadSource(const SourceFile& source, std::uint8_t* into, std::size_t count)
{
    while (count != 0) {
        const ssize_t got = read(source.fd.get(), into, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw ReadError(got < 0 ? errno : 0);
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    struct stat after;
    if (fstat(source.fd.get(), &after) != 0)
        throw ReadError(errno);
    if (!SameContentState(source.status, after))
        throw ReadError(0);
}

void RequireKey(std::u16string_view key)
{
    if (key.empty())
        throw Exception("Klucz nie może być pusty.");
}

} // namespace

void ApplyKey(std::span<std::uint8_t> buffer, std::u16string_view key) noexcept
{
    if (key.empty())
        return;
    // A short key is repeated into a block of whole repetitions, at least this
    // long, so that the XOR runs over long stretches the compiler vectorises.
    constexpr std::size_t kBlock = 4096;
    if (key.size() >= kBlock) {
        XorRepeating(buffer.data(), buffer.size(), key.data(), key.size());
        return;
    }
    std::array<std::uint8_t, 2 * kBlock> block;
    const std::size_t period = key.size() * ((kBlock + key.size() - 1) / key.size());
    for (std::size_t i = 0; i < period; ++i)
        block[i] = static_cast<std::uint8_t>(key[i % key.size()]);
    XorRepeating(buffer.data(), buffer.size(), block.data(), period);
}

void XorEncryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key)
{
    RequireKey(key);
    const SourceFile input = OpenSource(source);
    TargetFile output(target, input.status);
    const std::size_t size = SourceSize(input);

    // The source goes to the end of the buffer and is encoded forward from
    // there, so the file and its encrypted form share one buffer.
    ByteBuffer buffer(EncodedSize(size));
    const std::span<std::uint8_t> ciphered = buffer.bytes().last(size);
    ReadSource(input, ciphered.data(), size);
    ApplyKey(ciphered, key);
    EncodeTailInPlace(buffer.bytes(), size);

    output.write(buffer.bytes());
    output.commit();
}

void XorDecryptFile(std::u16string_view source, std::u16string_view target, std::u16string_view key)
{
    RequireKey(key);
    const SourceFile input = OpenSource(source);
    TargetFile output(target, input.status);
    const std::size_t size = SourceSize(input);

    ByteBuffer buffer(size);
    ReadSource(input, buffer.data(), size);
    buffer.truncate(DecodeInPlace(buffer.bytes()));
    ApplyKey(buffer.bytes(), key);

    output.write(buffer.bytes());
    output.commit();
}
