// A write that fails says which target it was writing, in the same words on
// every system: the tool and the window show it beside the message.
#include "Errors.h"
#include "RunWorkspace.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Standard output replaced, while it lives, by a pipe whose reading end is
// closed: every write into it fails.
class StandardOutputWithoutAReader {
public:
#ifdef _WIN32
    StandardOutputWithoutAReader() : saved_(GetStdHandle(STD_OUTPUT_HANDLE))
    {
        HANDLE readEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd_, nullptr, 0))
            throw std::runtime_error("no pipe");
        CloseHandle(readEnd);
        SetStdHandle(STD_OUTPUT_HANDLE, writeEnd_);
    }
    ~StandardOutputWithoutAReader()
    {
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        CloseHandle(writeEnd_);
    }

private:
    HANDLE saved_;
    HANDLE writeEnd_ = nullptr;
#else
    StandardOutputWithoutAReader() : saved_(dup(STDOUT_FILENO)), savedPipeSignal_(std::signal(SIGPIPE, SIG_IGN))
    {
        int ends[2];
        if (saved_ < 0 || pipe(ends) != 0)
            throw std::runtime_error("no pipe");
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
    }
    ~StandardOutputWithoutAReader()
    {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::signal(SIGPIPE, savedPipeSignal_);
    }

private:
    int saved_;
    void (*savedPipeSignal_)(int);
#endif
};

// A folder on a disk too small for the result, where the test can have one:
// on Linux a small tmpfs that root mounts; on Windows the folder that the
// test script mounts such a disk on (ZAMKOWNIK_SMALL_DISK).
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& beside)
    {
#ifdef _WIN32
        (void)beside;
        if (const char* mounted = std::getenv("ZAMKOWNIK_SMALL_DISK"))
            path_ = fs::path(mounted);
#else
        const fs::path disk = beside / "disk";
        fs::create_directory(disk);
        if (geteuid() == 0 && mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0)
            path_ = disk;
#endif
    }
    ~SmallDisk()
    {
#ifdef _WIN32
        std::error_code ignored;
        if (path_)
            fs::remove(*path_ / "wynik.enc", ignored);
#else
        if (path_)
            umount(path_->c_str());
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] const std::optional<fs::path>& path() const
    {
        return path_;
    }

private:
    std::optional<fs::path> path_;
};

enum class Target { StandardOutput, FileOnAFullDisk };

struct WriteErrorCase {
    const char* name;
    Target target;
};

// The write error that work fails with, if any.
std::optional<EWriteError> WriteErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const EWriteError& error) {
        return error;
    }
    return std::nullopt;
}

class WriteErrors : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteErrors, NameTheTarget)
{
    TemporaryFolder folder;
    WriteFile(folder / "source", RandomBytes(200000, 4));
    std::optional<EWriteError> error;
    std::string expected;
    switch (GetParam().target) {
    case Target::StandardOutput: {
        const StandardOutputWithoutAReader output;
        SourceFile source(U16(folder / "source"));
        TargetFile target{StandardStream{}};
        error = WriteErrorOf([&] { XorEncrypt(source, target, u"k"); });
        expected = "writing standard output";
        break;
    }
    case Target::FileOnAFullDisk: {
        const SmallDisk disk(folder.path());
        if (!disk.path())
            GTEST_SKIP() << "no small disk here";
        const std::u16string target = U16(*disk.path() / "wynik.enc");
        error = WriteErrorOf([&] { XorEncryptFile(U16(folder / "source"), target, u"k"); });
        expected = "writing \"" + FullPathText(target) + "\"";
        break;
    }
    }
    ASSERT_TRUE(error) << "no write error";
    EXPECT_TRUE(std::string(error->what()).starts_with("Stream write error: ")) << error->what();
    EXPECT_EQ(error->context(), expected) << "with " << error->what();
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteErrors,
                         testing::Values(WriteErrorCase{"StandardOutput", Target::StandardOutput},
                                         WriteErrorCase{"FileOnAFullDisk", Target::FileOnAFullDisk}),
                         [](const auto& info) { return info.param.name; });

// A run's workspace goes from file to file, small and large in turn, each
// followed by a write that fails on the writer's thread: every result is the
// file's own, as a run of its own would make it.
TEST(RunWorkspace, GivesEachFileOfARunItsOwnBytesAfterAFailedWrite)
{
    constexpr std::size_t kChunk = kFileChunkSize;
    TemporaryFolder folder;
    WriteFile(folder / "large", RandomBytes(3 * kChunk, 1));
    RunWorkspace workspace;
    std::uint32_t seed = 2;
    for (const std::size_t size : {std::size_t{100}, std::size_t{0}, 3 * kChunk + 5, std::size_t{1}, kBytesPerLine,
                                   kChunk - 1, kChunk, kChunk + 1}) {
        const Bytes content = RandomBytes(size, seed++);
        WriteFile(folder / "plik", content);
        XorEncryptFile(U16(folder / "plik"), U16(folder / "plik.enc"), u"klucz", {}, nullptr, &workspace);
        EXPECT_EQ(ReadFile(folder / "plik.enc"), ExpectedEncryptedFile(content, u"klucz")) << size << " bytes";
        XorDecryptFile(U16(folder / "plik.enc"), U16(folder / "plik.dec"), u"klucz", {}, nullptr, &workspace);
        EXPECT_EQ(ReadFile(folder / "plik.dec"), content) << size << " bytes";

        const StandardOutputWithoutAReader output;
        EXPECT_THROW(XorEncryptFile(U16(folder / "large"), StandardStream{}, u"k", {}, nullptr, &workspace),
                     EWriteError);
    }
}

}  // namespace
