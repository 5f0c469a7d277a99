// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRunner.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "FileIdentity.h"
#include "FolderWalk.h"
#include "KeyInput.h"
#include "ProcessSetup.h"
#include "ProgressLine.h"
#include "RunCommand.h"
#include "RunPlan.h"
#include "Terminal.h"
#include "TextConversion.h"
#include "ToolTexts.h"
#include "WipeMemory.h"

#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
// Every file was written, but not the report of it.
constexpr int kReportNotWritten = 3;
// The reader of standard output has gone: the status a shell gives a program
// that SIGPIPE ends, as it ends the tools beside ours.
constexpr int kReaderLeft = 128 + 13;

struct Options {
    Command command = Command::Encrypt;
    bool quiet = false;
    bool recursive = false;
    bool noClobber = false;
    std::optional<std::string> keyFile;
    std::optional<std::string> target;
    std::vector<std::string> files;
};

// A message on standard error, after the tool's name: one line in one write,
// so that a failing stream loses the whole line or none of it, its control
// characters escaped wherever they came from (a file name inside a path the
// system quotes). Without memory for that line, its pieces one after
// another, so that "Out of memory" can still be said.
void Say(std::string_view message) noexcept
{
    try {
        WriteError("zamkownik-cli: " + Escaped(message) + "\n");
    } catch (...) {
        WriteError("zamkownik-cli: ");
        WriteError(message);
        WriteError("\n");
    }
}

// A message about one file begins with that file, as with other Unix tools.
void SayAbout(const std::string& file, std::string_view message)
{
    Say(file + ": " + std::string(message));
}

int UsageError(const std::string& problem)
{
    Say(problem);
    WriteError(tool_texts::kTryHelp);
    return kUsageError;
}

// Parses the arguments (UTF-8, the program's name first) into options, which
// may stand before or after the command; returns an exit status when there is
// nothing to run.
std::optional<int> Parse(std::vector<std::string> arguments, Options& options)
{
    enum { kKeyFile = 256, kVersion };
    static const option kLongOptions[] = {
        {"key-file", required_argument, nullptr, kKeyFile},
        {"output", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {"recursive", no_argument, nullptr, 'r'},
        {"no-clobber", no_argument, nullptr, 'n'},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    // The option as typed: a short one by its letter, a long one by its argument.
    const auto typed = [&] {
        return optopt > 0 && optopt < kKeyFile ? std::string("-") + static_cast<char>(optopt)
                                               : std::string(argv[optind - 1]);
    };
    opterr = 0;  // our own messages, in Polish
    for (int option; (option = getopt_long(argc, argv.data(), ":o:qrnh", kLongOptions, nullptr)) != -1;) {
        switch (option) {
        case kKeyFile:
            options.keyFile = optarg;
            break;
        case 'o':
            options.target = optarg;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'n':
            options.noClobber = true;
            break;
        case 'h':
            (void)WriteOutput(tool_texts::kUsage);
            return 0;
        case kVersion:
            (void)WriteOutput("zamkownik-cli " ZAMKOWNIK_VERSION "\n");
            return 0;
        case ':':
            return UsageError(tool_texts::OptionNeedsValue(typed()));
        default:
            return UsageError(tool_texts::UnknownOption(typed()));
        }
    }

    if (optind == argc)
        return UsageError(std::string(tool_texts::kNoCommand));
    const std::string_view command = argv[optind];
    if (command != "encrypt" && command != "decrypt")
        return UsageError(tool_texts::UnknownCommand(command));
    options.command = command == "encrypt" ? Command::Encrypt : Command::Decrypt;
    options.files.assign(argv.begin() + optind + 1, argv.begin() + argc);  // in getopt's order

    if (options.files.empty())
        return UsageError(std::string(tool_texts::kNoFile));
    // A folder's walk may find any number of files.
    if (options.target && (options.files.size() != 1 || options.recursive))
        return UsageError(std::string(tool_texts::kOutputNeedsOneFile));
    // /dev/stdin and the like are standard input by another name.
    if (options.keyFile && *options.keyFile != "-" && IsStandardInput(*options.keyFile))
        options.keyFile = "-";
    for (const std::string& file : options.files) {
        if (file == "-" && options.keyFile == "-")
            return UsageError(std::string(tool_texts::kBothFromStandardInput));
    }
    // The key comes from a person at the terminal or from where the user
    // says, never from whatever happens to be piped in.
    if (!options.keyFile && !HasControllingTerminal())
        return UsageError(std::string(tool_texts::kNoTerminalForKey));
    return std::nullopt;
}

// The lines that say where the result went, made before the work: once the
// result has its name, nothing is left to do that could fail.
std::string ReportFor(const Options& options, const std::string& file, const std::u16string& target)
{
    if (options.quiet)
        return {};
    return std::string(SourceLabel(options.command)) + Escaped(file) + "\n" +
           std::string(TargetLabel(options.command)) + Escaped(Utf8FromUtf16(target)) + "\n";
}

// The reader of standard output has gone: the run ends at once and without a
// word, as a program that SIGPIPE ends would.
struct ReaderLeft {};

bool IsBrokenPipe(int error)
{
    return std::ranges::find(BrokenPipeCodes(), error) != BrokenPipeCodes().end();
}

// Whether a failure is a write that failed for one of those codes.
bool IsBrokenPipe(const std::exception& error)
{
    const auto* write = dynamic_cast<const EWriteError*>(&error);
    return write && IsBrokenPipe(write->systemError());
}

// One file of the run.
struct PlannedFile {
    std::string shown;  // as typed, or as the walk reached it
    FileEnd source;
    FileEnd target;
};

// How the run has gone so far, and the names it gives again at its end.
struct Tally {
    tool_texts::RunCounts counts;
    std::vector<std::string> failed;
    bool skippedUnasked = false;  // a link or a device in a folder: what the user may have wanted done

    void fail(const std::string& file)
    {
        ++counts.failed;
        failed.push_back(file);
    }
    void skipUnasked(const std::string& file, std::string_view why)
    {
        SayAbout(file, why);
        ++counts.skipped;
        skippedUnasked = true;
    }
};

// The files of the run: every named file, every file a named folder's walk
// finds; each one that cannot be a source is reported and counted. Asking
// for the key waits for this: a run with nothing to do asks nothing.
class Plan {
public:
    explicit Plan(const Options& options) : options_(options) {}

    [[nodiscard]] std::vector<PlannedFile> make(Tally& tally)
    {
        for (const std::string& file : options_.files) {
            try {
                add(file, tally);
            } catch (const std::exception& error) {
                SayAbout(file, ErrorDescriptionOf(error));
                tally.fail(file);
            }
        }
        refuseClashes(tally);
        return std::move(files_);
    }

    // How many files the run was asked to do, each file named twice counted once.
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    void add(const std::string& file, Tally& tally)
    {
        ++size_;
        if (file == "-") {
            files_.push_back({file, StandardStream{}, targetFor(StandardStream{})});
            return;
        }
        const std::u16string path = FileNameFromArgument(file);
        if (IsFolder(path)) {
            if (!options_.recursive) {
                SayAbout(file, tool_texts::kFolderWithoutRecursive);
                tally.fail(file);
            } else {
                --size_;  // the folder is counted by its files
                walk(path, tally);
            }
        } else if (IsExistingFile(path)) {
            files_.push_back({file, path, targetFor(path)});
        } else {
            SayAbout(file, MissingPathText(options_.command));
            tally.fail(file);
        }
    }

    void walk(const std::u16string& folder, Tally& tally)
    {
        for (const WalkedEntry& entry : WalkFolder(folder)) {
            const std::string shown = entry.kind == WalkedKind::NameNotText
                                          ? Utf8FromUtf16(entry.path) + "/" + entry.badName
                                          : Utf8FromUtf16(entry.path);
            if (entry.kind == WalkedKind::File && !IsWalkSource(options_.command, entry.path))
                continue;
            ++size_;
            switch (entry.kind) {
            case WalkedKind::File:
                files_.push_back({shown, entry.path, targetFor(entry.path)});
                break;
            case WalkedKind::Link:
                tally.skipUnasked(shown, tool_texts::kLinkSkipped);
                break;
            case WalkedKind::Special:
                tally.skipUnasked(shown, tool_texts::kSpecialFileSkipped);
                break;
            case WalkedKind::UnreadableFolder:
                SayAbout(shown, OpenError(entry.path, entry.error).what());
                tally.fail(shown);
                break;
            case WalkedKind::NameNotText:
                Say(tool_texts::FileNameNotUtf8(Escaped(shown)));
                tally.fail(shown);
                break;
            }
        }
    }

    [[nodiscard]] FileEnd targetFor(const FileEnd& source) const
    {
        if (options_.target == "-" || (std::holds_alternative<StandardStream>(source) && !options_.target))
            return StandardStream{};
        if (options_.target)
            return FileNameFromArgument(*options_.target);
        return TargetFor(options_.command, std::get<std::u16string>(source));
    }

    // Refuses, before anything is written, each file whose result would
    // replace another file of the run or another's result; a file named or
    // reached twice is done once.
    void refuseClashes(Tally& tally)
    {
        const auto placeOf = [](const FileEnd& end) -> std::optional<PlaceKey> {
            if (const auto* path = std::get_if<std::u16string>(&end))
                return PlaceKeyOf(*path);
            return std::nullopt;
        };
        std::vector<std::optional<PlaceKey>> sources, targets;
        for (const PlannedFile& file : files_) {
            sources.push_back(placeOf(file.source));
            targets.push_back(placeOf(file.target));
        }
        const std::vector<ClashFound> clashes = FindClashes(sources, targets);
        std::vector<PlannedFile> kept;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const PlannedFile& file = files_[i];
            const std::string& other = files_[clashes[i].other].shown;
            const auto target = [&] { return Utf8FromUtf16(std::get<std::u16string>(file.target)); };
            switch (clashes[i].clash) {
            case Clash::None:
                kept.push_back(file);
                break;
            case Clash::SameFileAsEarlier:
                SayAbout(file.shown, tool_texts::SameFileAs(other));
                --size_;
                break;
            case Clash::TargetIsAnotherSource:
                SayAbout(file.shown, tool_texts::TargetIsAnotherSource(target(), other));
                tally.fail(file.shown);
                break;
            case Clash::TargetOfAnotherSource:
                SayAbout(file.shown, tool_texts::TargetOfAnotherSource(target(), other));
                tally.fail(file.shown);
                break;
            }
        }
        files_ = std::move(kept);
    }

    const Options& options_;
    std::vector<PlannedFile> files_;
    std::size_t size_ = 0;
};

// The key from where the options say: the terminal, or the key file. A key
// file that is standard input at a terminal is typed there as at the prompt.
std::u16string ObtainKey(const Options& options)
{
    const bool confirmed = options.command == Command::Encrypt;
    if (!options.keyFile)
        return AskForKey(KeyTerminal::Controlling, confirmed);
    if (*options.keyFile == "-" && InputIsTerminal())
        return AskForKey(KeyTerminal::StandardInput, confirmed);
    return ReadKeyFile(*options.keyFile);
}

// Whether standard output is the very file the command would read.
bool OutputIsSource(const std::string& file)
{
    return file == "-" ? OutputIsStandardInput() : OutputIsFile(file);
}

// The lines that say where a file's result went: none for a result on
// standard output or made of standard input, which are no place for one.
std::string ReportOf(const Options& options, const PlannedFile& file)
{
    const auto* sourcePath = std::get_if<std::u16string>(&file.source);
    const auto* targetPath = std::get_if<std::u16string>(&file.target);
    return sourcePath && targetPath ? ReportFor(options, file.shown, *targetPath) : std::string();
}

// Runs the command on one file of the plan, as the window's button would;
// false when it was refused. Throws ReaderLeft.
bool Process(const Options& options, const PlannedFile& file, const std::u16string& key, ProgressLine& progress,
             RunWorkspace& workspace)
{
    const bool toOutput = std::holds_alternative<StandardStream>(file.target);
    if (toOutput && OutputIsSource(file.shown)) {
        SayAbout(file.shown, tool_texts::kOutputIsSource);
        return false;
    }
    try {
        RunCommand(
            options.command, file.source, file.target, key,
            [&progress](std::uint64_t done, std::optional<std::uint64_t> total) {
                progress.update(done, total);
                return true;
            },
            nullptr, &workspace, options.noClobber ? ExistingTarget::Keep : ExistingTarget::Replace);
        EraseStatusLine();
    } catch (const std::exception& error) {
        EraseStatusLine();
        if (toOutput && IsBrokenPipe(error))
            throw ReaderLeft{};
        throw;
    }
    return true;
}

// Writes a report. A failed write leaves the system's error code in
// reportError, unless one is there already. Throws ReaderLeft.
void WriteReport(const std::string& report, int& reportError)
{
    if (report.empty())
        return;
    if (const int error = WriteOutput(report); error != 0) {
        if (IsBrokenPipe(error))
            throw ReaderLeft{};
        if (reportError == 0)
            reportError = error;
    }
}

// Whether the file system has no room left for the result, or the user no quota.
bool IsDiskFull(const std::exception& error)
{
    const auto* write = dynamic_cast<const EWriteError*>(&error);
    return write && std::ranges::find(DiskFullCodes(), write->systemError()) != DiskFullCodes().end();
}

// The size of every source the plan knows one of, for the progress line.
std::uint64_t TotalSize(const std::vector<PlannedFile>& files)
{
    std::uint64_t total = 0;
    for (const PlannedFile& file : files) {
        if (const auto* path = std::get_if<std::u16string>(&file.source)) {
            std::error_code error;
            const auto size = std::filesystem::file_size(std::filesystem::path(*path), error);
            total += error ? 0 : size;
        }
    }
    return total;
}

// Whether the target is there already, for --no-clobber.
bool TargetExists(const PlannedFile& file)
{
    const auto* path = std::get_if<std::u16string>(&file.target);
    return path && IdentityOfPath(*path).has_value();
}

// The summary of a run over many files, on standard error: the counts, then
// each file that failed.
void SaySummary(const Tally& tally)
{
    Say(tool_texts::Summary(tally.counts));
    for (const std::string& file : tally.failed)
        SayAbout(file, tool_texts::kFailed);
}

// What the run has done if a signal ends it now, in the middle of the file
// numbered current (from 0) of count, or before it starts: that one is
// interrupted, those after it not started.
std::string InterruptionText(const Tally& tally, std::size_t current, std::size_t count)
{
    tool_texts::RunCounts counts = tally.counts;
    counts.interrupted = current < count ? 1 : 0;
    counts.notStarted = current < count ? count - current - 1 : 0;
    return "zamkownik-cli: " + tool_texts::Summary(counts) + "\n";
}

// The tool's work. What escapes it, the key's failures among them, ends the run in main.
int Run(const std::vector<std::string>& argv)
{
    Options options;
    if (const auto status = Parse(argv, options))
        return *status;

    Tally tally;
    Plan plan(options);
    const std::vector<PlannedFile> files = plan.make(tally);
    const bool manyFiles = plan.size() > 1;
    const auto status = [&](int reportError) {
        if (manyFiles)
            SaySummary(tally);
        if (tally.counts.failed != 0 || tally.counts.notStarted != 0 || tally.skippedUnasked)
            return kFailure;
        return reportError != 0 ? kReportNotWritten : 0;
    };
    if (files.empty())
        return status(0);
    std::u16string key = ObtainKey(options);
    const WipedOnExit wipeKey(key);

    const ProgressLine::Draw draw = ErrorIsTerminal() ? ProgressLine::Draw(DrawStatusLine) : [](std::string_view) {};
    ProgressLine progress(std::chrono::steady_clock::now, draw, files.size(), TotalSize(files));
    RunWorkspace workspace;  // kept from one file to the next
    int reportError = 0;
    const auto skipExisting = [&tally](const PlannedFile& file) {
        SayAbout(file.shown, tool_texts::TargetExists(Utf8FromUtf16(std::get<std::u16string>(file.target))));
        ++tally.counts.skipped;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PlannedFile& file = files[i];
        if (manyFiles)
            SetInterruptionText(InterruptionText(tally, i, files.size()));
        // Looked at first, so that no source is read for a result that would
        // be refused; the file layer refuses one made meanwhile.
        if (options.noClobber && TargetExists(file)) {
            skipExisting(file);
            continue;
        }
        progress.startFile(i + 1, Escaped(file.shown));
        try {
            const std::string report = ReportOf(options, file);
            if (!Process(options, file, key, progress, workspace)) {
                tally.fail(file.shown);
                continue;
            }
            // Done: a signal while its report is written interrupts the next one.
            ++tally.counts.done;
            if (manyFiles)
                SetInterruptionText(InterruptionText(tally, i + 1, files.size()));
            WriteReport(report, reportError);
        } catch (const ReaderLeft&) {
            return kReaderLeft;
        } catch (const EEmptyKey&) {
            throw;  // no file's fault: it ends the run at its first file, before anything is opened
        } catch (const ETargetExists&) {
            skipExisting(file);  // made by another program since the look above, and kept
        } catch (const std::exception& error) {
            SayAbout(file.shown, ErrorDescriptionOf(error));
            tally.fail(file.shown);
            // No room for this result leaves none for the next: the rest are not started.
            if (IsDiskFull(error)) {
                for (std::size_t rest = i + 1; rest < files.size(); ++rest) {
                    SayAbout(files[rest].shown, tool_texts::kNotStarted);
                    ++tally.counts.notStarted;
                }
                break;
            }
        }
        progress.finishFile();
    }
    SetInterruptionText({});

    if (reportError != 0)
        Say(std::string(tool_texts::kReportNotWritten) + TrimmedSystemText(reportError));
    return status(reportError);
}

// Runs the tool over what arguments() gives: the arguments in UTF-8, the
// program's name first. Making them is part of the run, so that even memory
// running out that early ends in a message rather than in std::terminate.
template <typename Arguments>
int Main(const Arguments& arguments)
{
    try {
        PrepareProcess();
        EraseStatusLineWhenInterrupted();
        return Run(arguments());
    } catch (const std::exception& error) {
        Say(ErrorMessageOf(error));
        return kFailure;
    }
}

}  // namespace

#ifdef _WIN32
// The arguments as Windows gives them, in UTF-16; a text made of them stays
// exact: a lone surrogate, which a name may hold, keeps its own three-byte
// form, which FileNameFromArgument turns back into it.
int wmain(int argc, wchar_t** argv)
{
    return Main([&] {
        std::vector<std::string> arguments;
        for (int i = 0; i < argc; ++i)
            arguments.push_back(
                Utf8FromUtf16(std::u16string(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]))));
        return arguments;
    });
}
#else
int main(int argc, char** argv)
{
    return Main([&] { return std::vector<std::string>(argv, argv + argc); });
}
#endif
