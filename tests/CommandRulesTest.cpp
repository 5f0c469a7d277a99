/*
 * Checks three command rules against fixed inputs: DropLastChars over a table of texts and counts,
 * the target names the encrypt and decrypt commands derive from a source path, and IsExistingFile
 * over a temporary folder holding a file, a folder and, where the system can make them, symbolic
 * links. Each table row is its own gtest parameter or loop pass, so a failure names the row that
 * broke.
 */
#include "CommandRules.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// One row: the text and count handed to DropLastChars, and the text it must give back.
struct DropCase {
    std::u16string text;
    int count;
    std::u16string expected;
};

class DropLastCharsTable : public testing::TestWithParam<DropCase> {};

TEST_P(DropLastCharsTable, KeepsTheFirstLengthMinusCountUnits)
{
    EXPECT_EQ(DropLastChars(GetParam().text, GetParam().count), GetParam().expected);
}

// The rows pin the edges: a count above the length gives an empty text ("abc" less 4), an empty
// text stays empty, a zero count keeps everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropLastCharsTable,
    testing::Values(DropCase{u"/dane/raport.pdf.enc", 4, u"/dane/raport.pdf"},
                    DropCase{u"/dane/notatki.txt", 4, u"/dane/notatki"},  // whatever the last four are
                    DropCase{u"abcd", 4, u""},
                    DropCase{u"abc", 4, u""},
                    DropCase{u"", 4, u""},
                    DropCase{u"x\U0001F511", 1, u"x\xD83D"},  // counted in UTF-16 code units
                    DropCase{u"abc", 0, u"abc"}));

TEST(TargetNames, EncryptAppendsAndDecryptReplacesTheLastFour)
{
    EXPECT_EQ(EncryptTargetFor(u"/dane/raport.pdf"), u"/dane/raport.pdf.enc");
    EXPECT_EQ(EncryptTargetFor(u"a.enc"), u"a.enc.enc");
    EXPECT_EQ(DecryptTargetFor(u"/dane/raport.pdf.enc"), u"/dane/raport.pdf.dec");
    EXPECT_EQ(DecryptTargetFor(u"/dane/notatki.txt"), u"/dane/notatki.dec");
    // "a.b" has only three units, so all of it goes and ".dec" alone remains; "x.dec" loses ".dec"
    // and gets it back, so it comes out unchanged.
    EXPECT_EQ(DecryptTargetFor(u"a.b"), u".dec");
    EXPECT_EQ(DecryptTargetFor(u"x.dec"), u"x.dec");
}

TEST(IsExistingFile, AcceptsFilesAndLinksToReadableFilesOnly)
{
    TemporaryFolder folder;
    WriteFile(folder / "plik", ToBytes("x"));
    fs::create_directory(folder / "katalog");
    // Link rows need all three links; if any one fails, every link row is skipped below rather
    // than half of them.
    const bool links = MakeSymbolicLink(folder / "plik", folder / "link") &&
                       MakeSymbolicLink(folder / "brak", folder / "dangling") &&
                       MakeSymbolicLink(folder / "katalog", folder / "link-to-folder");
    if (!links)
        std::cout << "Links not tested: this system made no symbolic link (Wine's CreateSymbolicLinkW makes none)\n";

    // "plik/" names the file as if it were a folder, which IsExistingFile must refuse.
    const struct {
        std::string name;
        bool expected;
        bool isLink;
    } cases[] = {
        {"plik", true, false},
        {"link", true, true},
        {"brak", false, false},
        {"katalog", false, false},
        {"dangling", false, true},
        {"link-to-folder", false, true},
        {"plik/", false, false},
    };
    // Rows marked isLink run only when the links were made; plain rows always run.
    for (const auto& [name, expected, isLink] : cases) {
        if (links || !isLink) {
            EXPECT_EQ(IsExistingFile(U16(folder / name)), expected) << name;
        }
    }
    EXPECT_FALSE(IsExistingFile(u""));
    EXPECT_FALSE(IsExistingFile(U16(folder / " plik")));  // used as typed: nothing is trimmed
}

} // namespace
