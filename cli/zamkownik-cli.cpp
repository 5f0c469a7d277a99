// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRunner.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "KeyInput.h"
#include "ProcessSetup.h"
#include "RunCommand.h"
#include "Terminal.h"
#include "TextConversion.h"
#include "ToolTexts.h"
#include "WipeMemory.h"

#include <getopt.h>

#include <algorithm>
#include <chrono>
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
        {"key-file", required_argument, nullptr, kKeyFile}, {"output", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 'q'},               {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},        {nullptr, 0, nullptr, 0},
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
    for (int option; (option = getopt_long(argc, argv.data(), ":o:qh", kLongOptions, nullptr)) != -1;) {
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
    if (options.target && options.files.size() != 1)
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

// Shows how far a long run has come, on a terminal only: a line on standard
// error, redrawn in place, once the run has lasted a second.
class ProgressLine {
public:
    explicit ProgressLine(std::string file) : file_(std::move(file)), shown_(ErrorIsTerminal()) {}
    ~ProgressLine() { EraseStatusLine(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool operator()(std::uint64_t done, std::optional<std::uint64_t> total)
    {
        if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
            return true;
        DrawStatusLine(Escaped(file_) + ": " + ProgressAmountText(done, total));
        return true;
    }

private:
    std::string file_;
    bool shown_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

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

// The named files that exist, in their order; each one that does not is
// reported. Asking for the key waits for this: a run with nothing to do asks
// nothing.
std::vector<std::string> ExistingFiles(const Options& options)
{
    std::vector<std::string> existing;
    for (const std::string& file : options.files) {
        try {
            if (file == "-" || IsExistingFile(FileNameFromArgument(file)))
                existing.push_back(file);
            else
                SayAbout(file, MissingPathText(options.command));
        } catch (const std::exception& error) {
            SayAbout(file, ErrorDescriptionOf(error));
        }
    }
    return existing;
}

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

// Runs the command on one file that existed, as the window's button would. A
// failed write of the report leaves the system's error code in reportError,
// unless one is there already. Throws ReaderLeft.
bool Process(const Options& options, const std::string& file, const std::u16string& key, int& reportError)
{
    FileEnd source = StandardStream{};
    if (file != "-")
        source = FileNameFromArgument(file);
    const bool toOutput = options.target == "-" || (file == "-" && !options.target);
    FileEnd target = StandardStream{};
    if (!toOutput)
        target = options.target ? FileNameFromArgument(*options.target)
                                : TargetFor(options.command, std::get<std::u16string>(source));
    // A result on standard output, or made of standard input, is no place for a report.
    const auto* sourcePath = std::get_if<std::u16string>(&source);
    const auto* targetPath = std::get_if<std::u16string>(&target);
    const std::string report = sourcePath && targetPath ? ReportFor(options, file, *targetPath) : std::string();

    if (toOutput && OutputIsSource(file)) {
        SayAbout(file, tool_texts::kOutputIsSource);
        return false;
    }

    {
        ProgressLine progressLine(file);
        try {
            RunCommand(options.command, source, target, key, std::ref(progressLine));
        } catch (const std::exception& error) {
            if (toOutput && IsBrokenPipe(error))
                throw ReaderLeft{};
            throw;
        }
    }
    if (report.empty())
        return true;
    if (const int error = WriteOutput(report); error != 0) {
        if (IsBrokenPipe(error))
            throw ReaderLeft{};
        if (reportError == 0)
            reportError = error;
    }
    return true;
}

// The tool's work. What escapes it, the key's failures among them, ends the run in main.
int Run(const std::vector<std::string>& argv)
{
    Options options;
    if (const auto status = Parse(argv, options))
        return *status;

    const std::vector<std::string> files = ExistingFiles(options);
    if (files.empty())
        return kFailure;
    bool allDone = files.size() == options.files.size();
    std::u16string key = ObtainKey(options);
    const WipedOnExit wipeKey(key);
    RequireKey(key);  // once for all the files, before any is touched

    int reportError = 0;
    for (const std::string& file : files) {
        try {
            allDone = Process(options, file, key, reportError) && allDone;
        } catch (const ReaderLeft&) {
            return kReaderLeft;
        } catch (const std::exception& error) {
            SayAbout(file, ErrorDescriptionOf(error));
            allDone = false;
        }
    }

    if (reportError != 0) {
        Say(std::string(tool_texts::kReportNotWritten) + TrimmedSystemText(reportError));
        return allDone ? kReportNotWritten : kFailure;
    }
    return allDone ? 0 : kFailure;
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

} // namespace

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
