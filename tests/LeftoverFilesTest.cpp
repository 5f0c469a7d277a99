// What an earlier run that died (a power cut, a crash, a kill) left in a
// target's folder goes at the next run there, and nothing else does.
#include "RunWorkspace.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

enum class Entry {
    File,      // a regular file that no run holds
    HeldFile,  // a file that a live run holds
    Folder,
    Link,  // a symbolic link to a file of another folder (under Wine a Unix one, which Wine shows as that file)
};

struct LeftoverCase {
    const char* name;
    const char* entry;
    Entry kind;
    bool inTheTargetsFolder;  // else in the source's
    bool removed;
};

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, OnlyTheProgramsOwnStaleFilesGoAndOnlyInTheTargetsFolder)
{
    const LeftoverCase& c = GetParam();
    TemporaryFolder folder;
    const fs::path sources = folder / "zrodla";
    const fs::path results = folder / "wyniki";
    fs::create_directory(sources);
    fs::create_directory(results);
    WriteFile(sources / "plik", ToBytes("treść"));
    WriteFile(folder / "inny", ToBytes("cudzy"));
    const fs::path entry = (c.inTheTargetsFolder ? results : sources) / c.entry;
    std::unique_ptr<HeldLikeARunsFile> held;
    switch (c.kind) {
    case Entry::File:
        WriteFile(entry, ToBytes("stary wynik"));
        break;
    case Entry::HeldFile:
        held = std::make_unique<HeldLikeARunsFile>(entry);
        break;
    case Entry::Folder:
        fs::create_directory(entry);
        break;
    case Entry::Link:
        if (!MakeSymbolicLink(folder / "inny", entry) && !MakeUnixSymbolicLinkUnderWine(folder / "inny", entry))
            GTEST_SKIP() << "no symbolic links here";
        break;
    }

    XorEncryptFile(U16(sources / "plik"), U16(results / "plik.enc"), u"k");

    EXPECT_EQ(ReadFile(results / "plik.enc"), ExpectedEncryptedFile(ToBytes("treść"), u"k"));
    std::error_code error;
    EXPECT_EQ(fs::exists(fs::symlink_status(entry, error)), !c.removed);
    EXPECT_EQ(ReadFile(folder / "inny"), ToBytes("cudzy"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Leftovers,
    testing::Values(LeftoverCase{"Stale", ".zamkownik-a1b2c3", Entry::File, true, true},
                    LeftoverCase{"StaleAllDigits", ".zamkownik-000000", Entry::File, true, true},
                    LeftoverCase{"HeldByALiveRun", ".zamkownik-h01d3r", Entry::HeldFile, true, false},
                    LeftoverCase{"StaleInTheSourcesFolder", ".zamkownik-a1b2c3", Entry::File, false, false},
                    // A name that only looks like the program's own (the names' own
                    // table is in TemporaryNamesTest.cpp).
                    LeftoverCase{"LookAlike", ".zamkownik-abc12", Entry::File, true, false},
                    // The right name on anything but a regular file.
                    LeftoverCase{"Folder", ".zamkownik-f01d3r", Entry::Folder, true, false},
                    LeftoverCase{"Link", ".zamkownik-l1nk00", Entry::Link, true, false}),
    [](const auto& info) { return info.param.name; });

// Two runs into one folder at once: the second leaves the first one's file
// alone, and both results arrive.
TEST(Leftovers, ARunUnderWayKeepsItsFileWhileAnotherStarts)
{
    TemporaryFolder folder;
    WriteFile(folder / "pierwszy", ToBytes("pierwsza treść"));
    WriteFile(folder / "drugi", ToBytes("druga treść"));
    {
        const SourceFile source(U16(folder / "pierwszy"));
        TargetFile target(U16(folder / "pierwszy.enc"), source);
        const Bytes first = ExpectedEncryptedFile(ToBytes("pierwsza treść"), u"k");
        target.write(first);

        XorEncryptFile(U16(folder / "drugi"), U16(folder / "drugi.enc"), u"k");

        target.commit();
    }
    EXPECT_EQ(ReadFile(folder / "pierwszy.enc"), ExpectedEncryptedFile(ToBytes("pierwsza treść"), u"k"));
    EXPECT_EQ(ReadFile(folder / "drugi.enc"), ExpectedEncryptedFile(ToBytes("druga treść"), u"k"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"drugi", "drugi.enc", "pierwszy", "pierwszy.enc"}));
}

// A run over many files sweeps each target folder once, at its first target
// there: a leftover that shows up later waits for the next run.
TEST(Leftovers, ARunSweepsEachFolderOnce)
{
    TemporaryFolder folder;
    const fs::path first = folder / "pierwszy";
    const fs::path second = folder / "drugi";
    fs::create_directory(first);
    fs::create_directory(second);
    WriteFile(folder / "plik", ToBytes("treść"));
    RunWorkspace run;
    const auto encryptInto = [&](const fs::path& target) {
        XorEncryptFile(U16(folder / "plik"), U16(target), u"k", {}, nullptr, &run);
    };
    WriteFile(first / ".zamkownik-a1b2c3", ToBytes("stary wynik"));
    encryptInto(first / "1.enc");
    EXPECT_FALSE(fs::exists(first / ".zamkownik-a1b2c3"));

    WriteFile(first / ".zamkownik-d4e5f6", ToBytes("stary wynik"));
    WriteFile(second / ".zamkownik-a1b2c3", ToBytes("stary wynik"));
    encryptInto(first / "2.enc");
    encryptInto(second / "1.enc");
    EXPECT_TRUE(fs::exists(first / ".zamkownik-d4e5f6"));  // swept already in this run
    EXPECT_FALSE(fs::exists(second / ".zamkownik-a1b2c3"));
}

}  // namespace
