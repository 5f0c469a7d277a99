// Helpers for tests that work on real files in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of every entry in the folder, sorted.
    [[nodiscard]] std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// The names of every entry in folder, sorted.
[[nodiscard]] std::vector<std::string> EntriesOf(const std::filesystem::path& folder);

void WriteFile(const std::filesystem::path& path, const Bytes& content);
[[nodiscard]] Bytes ReadFile(const std::filesystem::path& path);
// Gives the file at path the length size without writing its bytes: a sparse
// file, where the system makes one, so that a test can hold gibibytes it never
// reads.
void SetLengthWithoutWriting(const std::filesystem::path& path, std::uintmax_t size);
[[nodiscard]] Bytes RandomBytes(std::size_t size, std::uint32_t seed);
[[nodiscard]] std::u16string U16(const std::filesystem::path& path);
// Makes link point at target; false where the system made no link.
[[nodiscard]] bool MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Under Wine, makes link a Unix symbolic link to target with the system's
// ln, as a user of the Unix side would; Wine shows it as the file it points
// at. False elsewhere, or where no link was made.
[[nodiscard]] bool MakeUnixSymbolicLinkUnderWine(const std::filesystem::path& target,
                                                 const std::filesystem::path& link);

// True when the two files hold the same bytes; for files too large to read whole.
[[nodiscard]] bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b);

// A file held open, while it lives, the way a run holds its temporary file: on
// Windows without delete sharing, elsewhere under an exclusive lock. Creates
// the file if it is missing.
class HeldLikeARunsFile {
public:
    explicit HeldLikeARunsFile(const std::filesystem::path& path);
    ~HeldLikeARunsFile();
    HeldLikeARunsFile(const HeldLikeARunsFile&) = delete;
    HeldLikeARunsFile& operator=(const HeldLikeARunsFile&) = delete;

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

// The encrypted file that content gives with key, built from the codec alone.
[[nodiscard]] Bytes ExpectedEncryptedFile(Bytes content, std::u16string_view key);

#ifndef _WIN32
// Runs work as the unprivileged user "nobody" when the tests run as root (as
// in CI), where permission checks would not fail, in a child process, and
// returns the message of the exception it raised, or "" when it raised none.
[[nodiscard]] std::string MessageAsUnprivilegedUser(const std::function<void()>& work);
// The same as "nobody" in groups (the first its primary group, the rest
// supplementary ones); an error with a context gives "<message>\n<context>".
[[nodiscard]] std::string MessageAsNobody(const std::vector<gid_t>& groups, const std::function<void()>& work);
#endif
