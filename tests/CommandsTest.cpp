// The commands library: the rules and texts both windows and the tool share,
// and the runner of a long command.
#include "CommandFlow.h"
#include "CommandRules.h"
#include "CommandRunner.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "PresetKey.h"
#include "RunCommand.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "Texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// One row: the text and count for DropLastChars and the text expected back.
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

// Counts above the length clamp to an empty result, and the count is in UTF-16 units, so one unit
// of U+1F511 leaves its high surrogate D83D.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropLastCharsTable,
    testing::Values(DropCase{u"/dane/raport.pdf.enc", 4, u"/dane/raport.pdf"},
                    DropCase{u"/dane/notatki.txt", 4, u"/dane/notatki"},  // whatever the last four are
                    DropCase{u"abcd", 4, u""}, DropCase{u"abc", 4, u""}, DropCase{u"", 4, u""},
                    DropCase{u"x\U0001F511", 1, u"x\xD83D"},  // counted in UTF-16 code units
                    DropCase{u"abc", 0, u"abc"}));

// EncryptTargetFor appends ".enc" even to a name already ending in it; DecryptTargetFor drops the
// last four units, whatever they are, and appends ".dec".
TEST(TargetNames, EncryptAppendsAndDecryptReplacesTheLastFour)
{
    EXPECT_EQ(EncryptTargetFor(u"/dane/raport.pdf"), u"/dane/raport.pdf.enc");
    EXPECT_EQ(EncryptTargetFor(u"a.enc"), u"a.enc.enc");
    EXPECT_EQ(DecryptTargetFor(u"/dane/raport.pdf.enc"), u"/dane/raport.pdf.dec");
    EXPECT_EQ(DecryptTargetFor(u"/dane/notatki.txt"), u"/dane/notatki.dec");
    EXPECT_EQ(DecryptTargetFor(u"a.b"), u".dec");
    EXPECT_EQ(DecryptTargetFor(u"x.dec"), u"x.dec");
}

// The two lines are joined by CR LF twice, leaving one empty line between, and nothing follows the
// second path; only the wording differs between commands.
TEST(ResultText, TwoLinesWithOneEmptyLineBetweenAndNoLineEndAfter)
{
    EXPECT_EQ(ResultText(Command::Encrypt, u"/dane/raport.pdf", u"/dane/raport.pdf.enc"),
              u"Zaszyfrowano plik : /dane/raport.pdf\r\n\r\nNowy zaszyfrowany plik to : /dane/raport.pdf.enc");
    EXPECT_EQ(ResultText(Command::Decrypt, u"/dane/raport.pdf.enc", u"/dane/raport.pdf.dec"),
              u"Zaszyfrowany plik to : /dane/raport.pdf.enc\r\n\r\nNowy odszyfrowany plik to : /dane/raport.pdf.dec");
}

// A dropped path and the page the window must open for it.
struct DroppedCase {
    std::u16string path;
    Page page;
};

class DroppedFilePage : public testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedFilePage, IsDecryptingForAnEncFileOnly)
{
    EXPECT_EQ(PageForDroppedFile(GetParam().path), GetParam().page);
}

// As the rows show, only a name whose last four units are ".enc" in any case opens decrypting:
// "plik.enç" ends in a different unit, "plikenc" lacks the dot, and ".enc" alone qualifies.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFilePage,
    testing::Values(
        DroppedCase{u"/dane/plik.txt.enc", Page::Deszyfrowanie}, DroppedCase{u"/dane/plik.txt", Page::Szyfrowanie},
        DroppedCase{u"/dane/plik.enc.txt", Page::Szyfrowanie},
        // Windows names ignore case, and one rule serves both systems.
        DroppedCase{u"/dane/RAPORT.PDF.ENC", Page::Deszyfrowanie}, DroppedCase{u"/dane/plik.Enc", Page::Deszyfrowanie},
        DroppedCase{u"/dane/plik.enç", Page::Szyfrowanie}, DroppedCase{u"/dane/plikenc", Page::Szyfrowanie},
        DroppedCase{u".enc", Page::Deszyfrowanie}));

// Lower-cases ASCII only: enough for the cut and the case of these rows; the
// windows hand in their toolkit's full case mapping, tested in their suites.
std::u16string AsciiLower(std::u16string_view text)
{
    // Copied from the view, then each unit from A to Z is shifted to its lower-case letter; every
    // other unit, non-ASCII letters included, stays as it was.
    std::u16string lower(text);
    for (char16_t& unit : lower)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    return lower;
}

// A program path and the title expected from it.
struct TitleCase {
    std::u16string path;
    std::u16string title;
};

class ApplicationTitleTable : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTable, IsTheNameBeforeItsFirstDotWithOnlyTheFirstCharacterKeepingItsCase)
{
    // ApplicationTitleFromPath takes its lowering function as an argument, so this suite hands in
    // AsciiLower instead of a toolkit's mapping.
    EXPECT_EQ(ApplicationTitleFromPath(GetParam().path, AsciiLower), GetParam().title);
}

// The edges of the rule; the ordinary names are the windows' shared table
// (WindowCases.h), with each toolkit's case mapping.
const TitleCase kTitleCases[] = {
    {u"Zamkownik.exe", u"Zamkownik"},
    {u"/opt/.ukryty", u""},
    {u"/opt/x", u"x"},
    {u"", u""},
#ifdef _WIN32
    {u"C:\\Programy\\ZAMKOWNIK.exe", u"Zamkownik"},
#else
    // A backslash is no separator on Linux: it is part of the name.
    {u"/opt/A\\B.exe", u"A\\b"},
#endif
};

// From the rows: "/opt/.ukryty" has its first dot at the name's start, so nothing comes before it;
// on Windows "ZAMKOWNIK.exe" is lowered to "zamkownik" with its first character kept as "Z".
INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitleTable, testing::ValuesIn(kTitleCases));

// A message and the text the error display must show for it.
struct FullStopCase {
    std::u16string message;
    std::u16string shown;
};

class ErrorDisplayTextTable : public testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorDisplayTextTable, AppendsAFullStopAfterACharacterAboveIt)
{
    EXPECT_EQ(ErrorDisplayText(GetParam().message), GetParam().shown);
}

// The rows show the rule: a full stop follows a last character above '.', so letters, digits, '?'
// and ':' take one, while '.', '!', '-', ')', ',' and a space, all at or below it, do not; an
// empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorDisplayTextTable,
    testing::Values(FullStopCase{u"Klucz nie może być pusty.", u"Klucz nie może być pusty."},
                    FullStopCase{u"Range check error", u"Range check error."}, FullStopCase{u"Czy?", u"Czy?."},
                    FullStopCase{u"a:", u"a:."}, FullStopCase{u"x 1", u"x 1."}, FullStopCase{u"Stop!", u"Stop!"},
                    FullStopCase{u"a -", u"a -"}, FullStopCase{u"(a)", u"(a)"}, FullStopCase{u"a,", u"a,"},
                    FullStopCase{u"a ", u"a "}, FullStopCase{u"źdźbło ż", u"źdźbło ż."}, FullStopCase{u"", u""}));

TEST(ErrorMessageOf, NamesWhatEachKindOfExceptionShows)
{
    // Wraps any thrown value in an exception_ptr, so even an int, which is no exception class, can
    // be checked.
    const auto of = [](auto thrown) { return ErrorMessageOf(std::make_exception_ptr(thrown)); };
    EXPECT_EQ(of(EAbort()), std::nullopt);  // a run the user stopped: nothing to show
    // Both the standard bad_alloc and the cipher's EOutOfMemory map to one text.
    EXPECT_EQ(of(std::bad_alloc()), "Out of memory");
    EXPECT_EQ(of(EOutOfMemory()), "Out of memory");
    EXPECT_EQ(of(std::runtime_error("Stream read error")), "Stream read error");
    EXPECT_EQ(of(EEmptyKey()), "Klucz nie może być pusty.");  // the cipher's kind, the commands' text
    EXPECT_EQ(of(42), "Unknown exception");
}

// The tool's report of a failure: the message, and the cipher's context in
// brackets where it has one.
TEST(ErrorDescriptionOf, AddsTheContextInBrackets)
{
    // EReadError carries a message and a context; the description puts the context after the
    // message in brackets, and a failure with no context, as on the next line, gives the message
    // alone.
    EXPECT_EQ(ErrorDescriptionOf(EReadError("Stream read error", "\"a\" changed while it was read")),
              "Stream read error (\"a\" changed while it was read)");
    EXPECT_EQ(ErrorDescriptionOf(EWriteError("Stream write error")), "Stream write error");
    EXPECT_EQ(ErrorDescriptionOf(EEmptyKey()), "Klucz nie może być pusty.");
    EXPECT_EQ(ErrorDescriptionOf(std::bad_alloc()), "Out of memory");
}

// One row: a name used as the gtest case name, the variable's value if set, and the key expected.
struct PresetCase {
    const char* name;
    std::optional<std::u16string> variable;  // none: unset
    std::u16string key;
};

class PresetKeyTable : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetKeyTable, IsTheFormsUnlessTheVariableIsSet)
{
    EXPECT_EQ(PresetKey(u"7294", GetParam().variable), GetParam().key);
}

// A set but empty variable still wins over the form's "7294", giving an empty key: the form's text
// is used only when the variable is unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetKeyTable,
    testing::Values(PresetCase{"unset", std::nullopt, u"7294"}, PresetCase{"set", u"tajne hasło", u"tajne hasło"},
                    PresetCase{"set_and_empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes done, the declared total, and the whole percent expected.
struct PercentCase {
    std::uint64_t done;
    std::uint64_t total;
    int percent;
};

class PercentDoneTable : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentDoneTable, IsRoundedDownAndHundredOnlyAtTheEnd)
{
    EXPECT_EQ(PercentDone(GetParam().done, GetParam().total), GetParam().percent);
}

// Results round down (149 of 150 gives 99) and clamp at 100 past the total; the rows near
// UINT64_MAX expect exact answers, though UINT64_MAX / 2 times 100 would not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentDoneTable,
    testing::Values(PercentCase{0, 1000, 0}, PercentCase{999, 1000, 99}, PercentCase{1, 3, 33},
                    PercentCase{149, 150, 99}, PercentCase{1000, 1000, 100},
                    PercentCase{2000, 1000, 100},  // more than declared
                    PercentCase{0, 0, 100},        // an empty source is done at once
                    PercentCase{UINT64_MAX / 100 - 1, UINT64_MAX / 100, 99},
                    PercentCase{UINT64_MAX / 2, UINT64_MAX, 50}, PercentCase{UINT64_MAX - 1, UINT64_MAX, 99}));

TEST(ProgressTexts, NameTheFileAndThePercentage)
{
    EXPECT_EQ(PercentText(0), u"0%");
    EXPECT_EQ(PercentText(42), u"42%");
    EXPECT_EQ(ProgressAmountText(1, 3), "33%");
    // 199 MiB and five bytes, with no total known, shows only the whole MiB: "199 MiB".
    EXPECT_EQ(ProgressAmountText((199u << 20) + 5, std::nullopt), "199 MiB");  // a pipe: whole MiB read
    EXPECT_EQ(FileNameOf(u"/dane/duzy.bin"), u"duzy.bin");
    EXPECT_EQ(FileNameOf(u"duzy.bin"), u"duzy.bin");
#ifdef _WIN32
    // A backslash separates folders only on Windows, so this row runs only there.
    EXPECT_EQ(FileNameOf(u"C:\\dane\\duzy.bin"), u"duzy.bin");
#endif
}

// What the progress dialog of either window says: the command and the
// file's name, then the percentage, or the whole MiB read where the size is
// unknown.
struct ProgressDialogCase {
    // Names the row in test output through PrintTo and in the case name.
    const char* name;
    Command command;
    std::u16string source;
    ProgressState state;
    std::u16string text;
};

// gtest prints a row with this overload in failure messages, giving its name instead of a dump of
// its bytes.
void PrintTo(const ProgressDialogCase& row, std::ostream* out)
{
    *out << row.name;
}

class ProgressDialogTextTable : public testing::TestWithParam<ProgressDialogCase> {};

TEST_P(ProgressDialogTextTable, SaysWhatIsDoneToWhichFileAndHowFar)
{
    const ProgressDialogCase& row = GetParam();
    EXPECT_EQ(ProgressDialogText(row.command, row.source, row.state), row.text);
}

// Each state is {done, total, writingToDisk}; writingToDisk adds a third line after the amount,
// and a pipe below 1 MiB shows "0 MiB".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressDialogTextTable,
    testing::Values(
        ProgressDialogCase{
            "encrypting_a_file", Command::Encrypt, u"/dane/duzy.bin", {1, 3}, u"Szyfrowanie: duzy.bin\r\n33%"},
        ProgressDialogCase{
            "decrypting_a_file", Command::Decrypt, u"duzy.bin.enc", {3, 3}, u"Deszyfrowanie: duzy.bin.enc\r\n100%"},
        ProgressDialogCase{"a_pipe",
                           Command::Decrypt,
                           u"/dane/strumien.enc",
                           {(199u << 20) + 5, std::nullopt},
                           u"Deszyfrowanie: strumien.enc\r\n199 MiB"},
        ProgressDialogCase{"a_pipe_before_its_first_mib",
                           Command::Encrypt,
                           u"strumien",
                           {5000, std::nullopt},
                           u"Szyfrowanie: strumien\r\n0 MiB"},
        ProgressDialogCase{"a_file_being_flushed",
                           Command::Encrypt,
                           u"duzy.bin",
                           {3, 3, true},
                           u"Szyfrowanie: duzy.bin\r\n100%\r\nZapisywanie na dysk\u2026"},
        ProgressDialogCase{"a_pipe_being_flushed",
                           Command::Decrypt,
                           u"strumien.enc",
                           {5u << 20, std::nullopt, true},
                           u"Deszyfrowanie: strumien.enc\r\n5 MiB\r\nZapisywanie na dysk\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

// A runner whose routine is told what to do by the test, and reports when
// the worker has ended.
struct RunnerProbe {
    // Counts calls of the function Ended hands out; each test expects exactly one per runner.
    std::atomic<int> ended{0};
    std::function<void()> Ended()
    {
        // Captures the probe by address, so every probe is declared before its runner and outlives
        // it.
        return [this] { ++ended; };
    }
};

TEST(CommandRunner, HandsBackTheRoutinesExceptionOnceItHasEnded)
{
    RunnerProbe probe;
    // The routine throws at once; Finish must rethrow that same exception type, and only after the
    // worker has ended.
    CommandRunner runner([](const Progress&, const StopSignal&) { throw EReadError("Stream read error"); },
                         probe.Ended());
    EXPECT_THROW(runner.Finish(), EReadError);
    EXPECT_TRUE(runner.Ended());
    EXPECT_EQ(probe.ended, 1);
}

TEST(CommandRunner, CancelRaisesTheStopSignalTheRoutineWaitsOn)
{
    RunnerProbe probe;
    std::atomic<bool> started{false};
    // The routine signals that it started, then spins until the stop signal is raised and ends
    // with EAbort, as a cancelled routine does.
    CommandRunner runner(
        [&](const Progress&, const StopSignal& stop) {
            started = true;
            while (!stop.Stopped())
                std::this_thread::yield();
            throw EAbort();
        },
        probe.Ended());
    // Waiting for the start makes Cancel land while the routine is running, not before it begins.
    while (!started)
        std::this_thread::yield();
    EXPECT_FALSE(runner.Cancelled());
    runner.Cancel();
    EXPECT_TRUE(runner.Cancelled());
    // The routine's EAbort comes back through Finish like any other exception.
    EXPECT_THROW(runner.Finish(), EAbort);
    EXPECT_EQ(probe.ended, 1);
}

TEST(CommandRunner, EndingWithoutFinishStopsAndJoinsTheWorker)
{
    RunnerProbe probe;
    {
        // The routine returns only once stopped, so leaving this scope without Finish would hang
        // unless the runner's destructor raises the stop signal and joins the worker.
        CommandRunner runner(
            [](const Progress&, const StopSignal& stop) {
                while (!stop.Stopped())
                    std::this_thread::yield();
            },
            probe.Ended());
    }  // an exception leaving the window's wait ends the runner like this
    // Checked after the scope: the destructor has joined, so the end callback has already run.
    EXPECT_EQ(probe.ended, 1);
}

// One row: the report the routine makes and what the runner must then hold.
struct SizeCase {
    const char* name;
    std::optional<std::uint64_t> total;  // as the routine reports it; none: not at all
    std::uint64_t done;
    std::optional<int> percent;
    bool writingToDisk = false;  // the routine says every byte is written
};

class RunnerPercent : public testing::TestWithParam<SizeCase> {};

TEST_P(RunnerPercent, IsUnknownOnlyWhileTheSizeIs)
{
    const SizeCase& row = GetParam();
    std::atomic<bool> reported{false};
    CommandRunner runner(
        [&](const Progress& progress, const StopSignal& stop) {
            // The "no_report_yet" row makes no progress call, so the runner keeps its initial
            // state: nothing done, no total.
            if (row.name != std::string("no_report_yet"))
                progress(row.done, row.total);
            if (row.writingToDisk)
                progress.writingToDisk();
            // Set only after the reports, so the main thread reads the state once they have been
            // made.
            reported = true;
            while (!stop.Stopped())
                std::this_thread::yield();
        },
        {});
    while (!reported)
        std::this_thread::yield();
    // No total gives no percent; a total of 0 counts as finished, 100.
    EXPECT_EQ(runner.Percent(), row.percent);
    EXPECT_EQ(runner.State().done, row.done);
    EXPECT_EQ(runner.State().total, row.total);
    EXPECT_EQ(runner.State().writingToDisk, row.writingToDisk);
    // The routine waits for the stop signal, so Finish without Cancel would never return; the
    // routine then returns normally and Finish throws nothing.
    runner.Cancel();
    runner.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerPercent,
    testing::Values(SizeCase{"no_report_yet", std::nullopt, 0, std::nullopt},
                    SizeCase{"a_pipe", std::nullopt, 5000, std::nullopt}, SizeCase{"an_empty_file", 0, 0, 100},
                    SizeCase{"a_third_of_a_file", 3000, 1000, 33},
                    SizeCase{"the_whole_file_being_flushed", 3000, 3000, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

// On a clock the test moves: the delay counts from the run's start, not from
// the clock's epoch, and runs out exactly when it has passed.
TEST(CommandRunner, ProgressDialogIsDueAfterTheDelayOnly)
{
    using namespace std::chrono_literals;
    constexpr std::chrono::milliseconds kDelay = CommandRunner::kProgressDelay;
    // An hour past the clock's epoch, so a delay measured from the epoch would already be over at
    // the first row.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::time_point{} + 1h;
    std::chrono::steady_clock::time_point now = start;
    // The third argument replaces the clock; each call reads the test's now, moved by the loop
    // below.
    CommandRunner runner([](const Progress&, const StopSignal&) {}, {}, [&] { return now; });
    const struct {
        std::chrono::milliseconds elapsed;
        std::chrono::milliseconds left;
    } rows[] = {{0ms, kDelay}, {kDelay - 1ms, 1ms}, {kDelay, 0ms}, {kDelay + 1ms, 0ms}, {1h, 0ms}};
    for (const auto& row : rows) {
        now = start + row.elapsed;
        EXPECT_EQ(runner.UntilProgressDialog(), row.left) << "after " << row.elapsed.count() << " ms";
    }
    runner.Finish();
}

// The file routine through the runner, on real files: the stop signal the
// runner owns reaches it, and a cancelled run leaves the target as it was.
TEST(CommandRunner, CancelledFileRoutineLeavesTheTargetAsItWas)
{
    TemporaryFolder folder;
    // Three chunks long, so the run still has chunks left to write when it is held in its first
    // report.
    WriteFile(folder / "a.bin", RandomBytes(3 * kFileChunkSize, 7));
    WriteFile(folder / "a.bin.enc", ToBytes("poprzednia"));
    std::atomic<bool> firstChunk{false};
    std::atomic<bool> goOn{false};
    CommandRunner runner(
        [&](const Progress& progress, const StopSignal& stop) {
            // The routine is held inside its first progress report until Cancel has been raised,
            // so the stop arrives in the middle of the file.
            RunCommand(
                Command::Encrypt, U16(folder / "a.bin"), U16(folder / "a.bin.enc"), u"k",
                [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                    firstChunk = true;
                    while (!goOn)
                        std::this_thread::yield();
                    // The report then goes on to the runner's own progress, with the stop already
                    // raised.
                    return progress(done, total);
                },
                &stop);
        },
        {});
    while (!firstChunk)
        std::this_thread::yield();
    runner.Cancel();
    goOn = true;
    EXPECT_THROW(runner.Finish(), EAbort);
    // The earlier bytes of the target survive, and the folder holds no other entry, so nothing
    // written during the run is left behind.
    EXPECT_EQ(ReadFile(folder / "a.bin.enc"), ToBytes("poprzednia"));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.bin", "a.bin.enc"}));
}

// Each command writes its own file, and the way back gives the bytes again.
TEST(RunCommand, EncryptsAndDecryptsFileToFile)
{
    TemporaryFolder folder;
    const Bytes content = ToBytes("zawartość\r\n");
    WriteFile(folder / "a.txt", content);
    RunCommand(Command::Encrypt, U16(folder / "a.txt"), U16(folder / "a.txt.enc"), u"klucz");
    // ExpectedEncryptedFile builds the bytes this content and key must encrypt to.
    EXPECT_EQ(ReadFile(folder / "a.txt.enc"), ExpectedEncryptedFile(content, u"klucz"));
    RunCommand(Command::Decrypt, U16(folder / "a.txt.enc"), U16(folder / "a.txt.dec"), u"klucz");
    // Decrypting with the same key gives the content back, CR LF and Polish letters included.
    EXPECT_EQ(ReadFile(folder / "a.txt.dec"), content);
}

// A run that cannot be what the user meant: the message stays the failure's
// own, and the tool's description says why in brackets. The source is kept.
struct MeaningCase {
    const char* name;
    Command command;
    const char* source;
    std::string_view content;
    const char* target;  // made by link when it is not the source's name
    // SameName makes no link, the target being used as named; the other two link the target name
    // to the source.
    enum { SameName, HardLink, SymbolicLink } link;
    std::string_view context;
    const char* message;      // how the failure's own message begins
    std::uintmax_t size = 0;  // when not 0, the source is made this long (sparse)
};

// Prints just the row's name in failure messages.
void PrintTo(const MeaningCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeaningfulFailure : public testing::TestWithParam<MeaningCase> {};

TEST_P(MeaningfulFailure, KeepsTheMessageAndSaysWhyBesideIt)
{
    const MeaningCase& row = GetParam();
    TemporaryFolder folder;
    const Bytes content(row.content.begin(), row.content.end());
    WriteFile(folder / row.source, content);
    // Grows the source to size without writing its bytes, so the 2 GiB row costs no real writes.
    if (row.size != 0)
        SetLengthWithoutWriting(folder / row.source, row.size);
    if (row.link == MeaningCase::HardLink)
        fs::create_hard_link(folder / row.source, folder / row.target);
    if (row.link == MeaningCase::SymbolicLink) {
#ifdef _WIN32
        // GTEST_SKIP returns from the test body, so no link is attempted.
        GTEST_SKIP() << "Wine makes no symbolic links";
#endif
        // The link holds the bare name "s.txt", which resolves against the link's own folder.
        fs::create_symlink(row.source, folder / row.target);
    }
    // Taken after the links are made, so the final check sees whether the failed run added or
    // removed anything.
    const auto before = folder.entries();
    try {
        RunCommand(row.command, U16(folder / row.source), U16(folder / row.target), u"klucz");
        FAIL() << "no failure";
    } catch (const std::exception& error) {
        const std::string message = error.what();
        // rfind from position 0 returns 0 only when the message starts with the row's text.
        EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
        EXPECT_EQ(ErrorDescriptionOf(error), message + " (" + std::string(row.context) + ")");
        // The same message, with no context added, is what the windows show.
        EXPECT_EQ(ErrorMessageOf(error), message);  // the windows show the message alone
    }
    // A row with a size has grown the source past its written content, so only other rows compare
    // the bytes.
    if (row.size == 0) {
        EXPECT_EQ(ReadFile(folder / row.source), content);
    }
    EXPECT_EQ(folder.entries(), before);
}

constexpr const char* kCannotCreate = "Cannot create file \"";
constexpr const char* kNoMapping = "No mapping for the Unicode character exists in the target multi-byte code page";

// Rows cover a target that is the source by name, by hard link and by symbolic link; a source that
// is not UTF-8 text, or ends in a lead byte 0xC5 with no continuation; and a 2 GiB source, 1 << 31
// bytes, refused as too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeaningfulFailure,
    testing::Values(
        MeaningCase{"encrypting_onto_itself", Command::Encrypt, "s.txt", "abc", "s.txt", MeaningCase::SameName,
                    kTargetIsSourceContext, kCannotCreate},
        MeaningCase{"decrypting_a_dec_file_onto_itself", Command::Decrypt, "polski.txt.dec", "QUJD", "polski.txt.dec",
                    MeaningCase::SameName, kTargetIsSourceContext, kCannotCreate},
        MeaningCase{"onto_a_hard_link_to_the_source", Command::Encrypt, "s.txt", "abc", "twardy", MeaningCase::HardLink,
                    kTargetIsSourceContext, kCannotCreate},
        MeaningCase{"onto_a_symbolic_link_to_the_source", Command::Encrypt, "s.txt", "abc", "miekki",
                    MeaningCase::SymbolicLink, kTargetIsSourceContext, kCannotCreate},
        MeaningCase{"decrypting_a_file_that_is_not_utf8", Command::Decrypt, "zdjecie.jpg", "\xff\xd8\xff\xe0QUJD",
                    "zdjecie.dec", MeaningCase::SameName, kNotUtf8TextContext, kNoMapping},
        MeaningCase{"decrypting_one_cut_inside_a_character", Command::Decrypt, "tekst.enc", "QUJD\xc5", "tekst.dec",
                    MeaningCase::SameName, kNotUtf8TextContext, kNoMapping},
        MeaningCase{"encrypting_2_GiB", Command::Encrypt, "duzy.bin", "", "duzy.bin.enc", MeaningCase::SameName,
                    kTooLargeContext, "Range check error", std::uintmax_t{1} << 31}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty key is refused before anything is opened, whatever the ends are.
TEST(RunCommand, RefusesAnEmptyKeyBeforeOpeningAnything)
{
    TemporaryFolder folder;
    for (const Command command : {Command::Encrypt, Command::Decrypt}) {
        // Neither the missing paths nor the standard streams matter: the key is checked first, for
        // both commands.
        EXPECT_THROW(RunCommand(command, U16(folder / "brak"), U16(folder / "brak.out"), u""), EEmptyKey);
        EXPECT_THROW(RunCommand(command, StandardStream{}, StandardStream{}, u""), EEmptyKey);
    }
    // The folder stays empty, so no target was created before the refusal.
    EXPECT_TRUE(folder.entries().empty());
}

TEST(IsExistingFile, AcceptsFilesAndLinksToReadableFilesOnly)
{
    TemporaryFolder folder;
    WriteFile(folder / "plik", ToBytes("x"));
    fs::create_directory(folder / "katalog");
    // All three links must be made for the link rows to count, since a row could need any of them.
    const bool links = MakeSymbolicLink(folder / "plik", folder / "link") &&
                       MakeSymbolicLink(folder / "brak", folder / "dangling") &&
                       MakeSymbolicLink(folder / "katalog", folder / "link-to-folder");
    if (!links)
        std::cout << "Links not tested: this system made no symbolic link (Wine's CreateSymbolicLinkW makes none)\n";

    const struct {
        std::string name;
        bool expected;
        bool isLink;
    } cases[] = {
        {"plik", true, false},     {"link", true, true},      {"brak", false, false},
        {"katalog", false, false}, {"dangling", false, true}, {"link-to-folder", false, true},
        {"plik/", false, false},
    };
    // Link rows are skipped where links failed; the rest, "plik/" with its trailing separator
    // included, always run.
    for (const auto& [name, expected, isLink] : cases) {
        if (links || !isLink) {
            EXPECT_EQ(IsExistingFile(U16(folder / name)), expected) << name;
        }
    }
    EXPECT_FALSE(IsExistingFile(u""));
    EXPECT_FALSE(IsExistingFile(U16(folder / " plik")));  // used as typed: nothing is trimmed
}

// A window that records what the flow asks of it; its run ends as the row says.
class RecordingWindow final : public CommandWindow {
public:
    // Wrote makes Run return true, ClosedMeanwhile false, and Threw makes it throw.
    enum class RunEnd { Wrote, ClosedMeanwhile, Threw };

    RecordingWindow(std::u16string path, RunEnd end) : path_(std::move(path)), end_(end) {}

    std::u16string PathText() const override { return path_; }
    // KeyText is const yet records its call, which is why calls is declared mutable.
    std::u16string KeyText() const override
    {
        calls.push_back(u"key");
        return u"klucz";
    }
    std::u16string ApplicationTitle() const override { return u"Zamkownik"; }
    // Records source, target and key in one entry, so a row checks all three at once and in order
    // with the key read.
    bool Run(Command, const std::u16string& source, const std::u16string& target, const std::u16string& key) override
    {
        calls.push_back(u"run " + source + u" -> " + target + u" with " + key);
        if (end_ == RunEnd::Threw)
            throw std::runtime_error("Stream read error");
        return end_ == RunEnd::Wrote;
    }
    void Show(const Box& box) override { boxes.push_back(box); }

    mutable std::vector<std::u16string> calls;
    std::vector<Box> boxes;

private:
    std::u16string path_;
    RunEnd end_;
};

// Each way a command's flow can go, for both commands: the existence test
// comes before the key is read, and only a run that wrote its file is reported.
TEST(RunSelectedFile, ChecksThenRunsThenReportsOnlyWhatWasWritten)
{
    // One file ending in ".enc" serves both commands; TargetFor gives each command its own target
    // name.
    TemporaryFolder folder;
    WriteFile(folder / "a.enc", ToBytes("x"));
    const std::u16string file = U16(folder / "a.enc");
    using RunEnd = RecordingWindow::RunEnd;
    for (const Command command : {Command::Encrypt, Command::Decrypt}) {
        const std::u16string target = TargetFor(command, file);
        const std::u16string run = u"run " + file + u" -> " + target + u" with klucz";
        const struct {
            const char* name;
            std::u16string path;
            RunEnd end;
            std::vector<std::u16string> calls;
            std::vector<Box> boxes;
        } rows[] = {
            {"missing", U16(folder / "brak"), RunEnd::Wrote, {}, {MissingPathBox(command, u"Zamkownik")}},
            {"folder", U16(folder.path()), RunEnd::Wrote, {}, {MissingPathBox(command, u"Zamkownik")}},
            {"written", file, RunEnd::Wrote, {u"key", run}, {ResultBox(command, file, target)}},
            {"closed_meanwhile", file, RunEnd::ClosedMeanwhile, {u"key", run}, {}},
            {"failed", file, RunEnd::Threw, {u"key", run}, {}},
        };
        for (const auto& row : rows) {
            RecordingWindow window(row.path, row.end);
            // A run that throws lets the exception leave RunSelectedFile, and neither it nor a
            // window closed during the run shows a result box.
            if (row.end == RunEnd::Threw)
                EXPECT_THROW(RunSelectedFile(window, command), std::runtime_error) << row.name;
            else
                RunSelectedFile(window, command);
            EXPECT_EQ(window.calls, row.calls) << row.name;
            EXPECT_EQ(window.boxes, row.boxes) << row.name;
        }
    }
}

std::u16string Title()
{
    return u"Zamkownik";
}

// Stands for a title that cannot be built, by throwing bad_alloc as the title function is called.
std::u16string NoTitle()
{
    throw std::bad_alloc();
}

// A failure always shows, even when its text cannot be built; a cancelled
// run shows nothing.
TEST(FailureBox, ShowsEveryFailureButACancelledRun)
{
    // A row: the failure, the title function, the caption expected (none for no box), and the box
    // text.
    const struct {
        const char* name;
        std::exception_ptr error;
        std::u16string (*title)();
        std::optional<std::u16string> caption;  // none: no box
        std::u16string text;
    } rows[] = {
        {"message", std::make_exception_ptr(std::runtime_error("Stream read error")), Title, u"Zamkownik",
         u"Stream read error."},
        {"cancelled", std::make_exception_ptr(EAbort()), Title, std::nullopt, u""},
        {"message_not_utf8", std::make_exception_ptr(std::runtime_error("\xff")), Title, u"Zamkownik", u""},
        {"title_cannot_be_built", std::make_exception_ptr(std::runtime_error("x")), NoTitle, u"", u"x."},
    };
    for (const auto& row : rows) {
        const std::optional<Box> box = FailureBox(row.error, row.title);
        // ASSERT stops at a mismatch, since the comparison below dereferences the box.
        ASSERT_EQ(box.has_value(), row.caption.has_value()) << row.name;
        if (!box)
            continue;
        EXPECT_EQ(*box,
                  (Box{BoxKind::Error, *row.caption, row.text, BoxIcon::Stop, BoxButtons::Ok, BoxPlacement::System}))
            << row.name;
    }
}

// A drop takes what the commands' existence test takes: one path, naming a
// file, a FIFO included.
TEST(FileForDrop, TakesOnePathTheCommandsWouldTake)
{
    TemporaryFolder folder;
    WriteFile(folder / "plik.txt", ToBytes("x"));
    WriteFile(folder / "plik.enc", ToBytes("x"));
    const std::u16string text = U16(folder / "plik.txt");
    const std::u16string encrypted = U16(folder / "plik.enc");
    const struct {
        const char* name;
        std::vector<std::u16string> paths;
        std::optional<Page> page;  // none: refused
    } rows[] = {
        {"one_file", {text}, Page::Szyfrowanie},
        {"an_encrypted_file", {encrypted}, Page::Deszyfrowanie},
        {"two_files", {text, encrypted}, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"not_a_local_file", {u""}, std::nullopt},
        {"a_folder", {U16(folder.path())}, std::nullopt},
        {"a_missing_file", {U16(folder / "brak")}, std::nullopt},
#ifndef _WIN32
        {"a_fifo", {U16(folder / "fifo")}, Page::Szyfrowanie},
#endif
    };
#ifndef _WIN32
    // The FIFO is made only now; its row above holds just its path, and mkfifo needs that name
    // still free.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
#endif
    for (const auto& row : rows) {
        // An empty path, two paths, none, a folder or a missing file is refused; a FIFO is taken
        // like a file and, without ".enc", opens encrypting.
        const std::optional<DroppedFile> dropped = FileForDrop(row.paths);
        ASSERT_EQ(dropped.has_value(), row.page.has_value()) << row.name;
        if (dropped) {
            EXPECT_EQ(dropped->path, row.paths.front()) << row.name;
            EXPECT_EQ(dropped->page, *row.page) << row.name;
        }
    }
}

}  // namespace
