// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRules.h"
#include "Errors.h"
#include "KeyInput.h"
#include "SystemFiles.h"
#include "Terminal.h"
#include "TextConversion.h"
#include "XorFile.h"

#include <getopt.h>

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// Every row's description starts in the same column, past the longest option.
constexpr const char* kUsage =
    "Użycie:\n"
    "  zamkownik-cli encrypt [OPCJE] PLIK…\n"
    "  zamkownik-cli decrypt [OPCJE] PLIK…\n"
    "\n"
    "  encrypt                     szyfruje PLIK do PLIK.enc\n"
    "  decrypt                     odszyfrowuje PLIK do pliku o nazwie bez ostatnich\n"
    "                              czterech znaków, z końcówką .dec\n"
    "                              (raport.pdf.enc -> raport.pdf.dec)\n"
    "  PLIK \"-\"                    standardowe wejście; wynik idzie wtedy\n"
    "                              na standardowe wyjście\n"
    "\n"
    "Opcje (przed poleceniem albo po nim):\n"
    "      --key-file=PLIK_KLUCZA  klucz to cała treść pliku bez jednego końcowego\n"
    "                              LF lub CR LF; \"-\" to standardowe wejście\n"
    "                              (PLIK nie może być wtedy \"-\")\n"
    "  -o, --output=CEL            plik wynikowy, gdy podano jeden PLIK;\n"
    "                              \"-\" to standardowe wyjście\n"
    "  -q, --quiet                 bez raportu o zapisanych plikach\n"
    "  -h, --help                  ta pomoc\n"
    "      --version               wersja programu\n"
    "      --                      dalej same nazwy plików\n"
    "\n"
    "Bez --key-file program pyta o klucz na terminalu, bez echa: przy encrypt\n"
    "dwa razy, przy decrypt raz. Bez terminala i bez --key-file nie robi nic.\n"
    "Klucza nie podaje się w wierszu poleceń. Istniejący plik wynikowy\n"
    "jest zastępowany.\n";

struct Options {
    bool encrypt = true;
    bool quiet = false;
    std::optional<std::string> keyFile;
    std::optional<std::string> target;
    std::vector<std::string> files;
};

// A message on standard error, after the tool's name: one line in one write,
// so that a failing stream loses the whole line or none of it. Without memory
// for that line, its pieces one after another, so that "Out of memory" can
// still be said.
void Say(std::string_view message) noexcept
{
    try {
        WriteError("zamkownik-cli: " + std::string(message) + "\n");
    } catch (...) {
        WriteError("zamkownik-cli: ");
        WriteError(message);
        WriteError("\n");
    }
}

// A message about one file begins with that file, as with other Unix tools.
void SayAbout(const std::string& file, std::string_view message)
{
    Say(Escaped(file) + ": " + std::string(message));
}

int UsageError(const std::string& problem)
{
    Say(problem);
    WriteError("Spróbuj 'zamkownik-cli --help'.\n");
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
            (void)WriteOutput(kUsage);
            return 0;
        case kVersion:
            (void)WriteOutput("zamkownik-cli " ZAMKOWNIK_VERSION "\n");
            return 0;
        case ':':
            return UsageError("opcja '" + typed() + "' wymaga wartości");
        default:
            return UsageError("nieznana opcja '" + typed() + "'");
        }
    }

    if (optind == argc)
        return UsageError("brak polecenia (encrypt albo decrypt)");
    const std::string_view command = argv[optind];
    if (command != "encrypt" && command != "decrypt")
        return UsageError("nieznane polecenie '" + std::string(command) + "'");
    options.encrypt = command == "encrypt";
    options.files.assign(argv.begin() + optind + 1, argv.begin() + argc);  // in getopt's order

    if (options.files.empty())
        return UsageError("brak pliku");
    if (options.target && options.files.size() != 1)
        return UsageError("opcja -o wymaga dokładnie jednego pliku");
    for (const std::string& file : options.files) {
        if (file == "-" && !options.keyFile)
            return UsageError("gdy PLIK to \"-\", klucz musi pochodzić z --key-file");
        if (file == "-" && options.keyFile == "-")
            return UsageError("klucz (--key-file -) i PLIK \"-\" nie mogą oba pochodzić ze standardowego wejścia");
    }
    // The key comes from a person at the terminal or from where the user
    // says, never from whatever happens to be piped in.
    if (!options.keyFile && !InputIsTerminal())
        return UsageError("bez terminala klucz musi pochodzić z --key-file (\"--key-file -\": ze standardowego wejścia)");
    return std::nullopt;
}

// Shows how far a long run has come, on a terminal only: a line on standard
// error, redrawn in place, once the run has lasted a second.
class ProgressLine {
public:
    explicit ProgressLine(std::string file) : file_(std::move(file)), shown_(ErrorIsTerminal()) {}
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool operator()(std::uint64_t done, std::optional<std::uint64_t> total)
    {
        if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
            return true;
        const std::string amount = total && *total > 0 ? std::to_string(done * 100 / *total) + "%"
                                                       : std::to_string(done >> 20) + " MiB";
        WriteError("\r" + Escaped(file_) + ": " + amount + "\x1B[K");
        drawn_ = true;
        return true;
    }

    // Clears the line, so that what is written next starts a line of its own.
    void erase() noexcept
    {
        if (drawn_)
            WriteError("\r\x1B[K");
        drawn_ = false;
    }

private:
    std::string file_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The lines that say where the result went, made before the work: once the
// result has its name, nothing is left to do that could fail.
std::string ReportFor(const Options& options, const std::string& file, const std::u16string& target)
{
    if (options.quiet)
        return {};
    const std::string_view sourceLabel = options.encrypt ? kEncryptSourceLabel : kDecryptSourceLabel;
    const std::string_view targetLabel = options.encrypt ? kEncryptTargetLabel : kDecryptTargetLabel;
    return std::string(sourceLabel) + Escaped(file) + "\n" + std::string(targetLabel) +
           Escaped(Utf8FromUtf16(target)) + "\n";
}

// Runs the command on one file, as the window's button would. A failed write
// of the report leaves the system's error code in reportError, unless one is
// there already.
bool Process(const Options& options, const std::string& file, const std::u16string& key, int& reportError)
{
    ProgressLine progressLine(file);
    const Progress progress = std::ref(progressLine);
    const bool toOutput = options.target == "-" || (file == "-" && !options.target);

    // Standard input in, or standard output out: the streams themselves.
    if (file == "-" || toOutput) {
        const auto run = options.encrypt ? XorEncrypt : XorDecrypt;
        std::optional<SourceFile> input;
        if (file == "-") {
            input.emplace(StandardStream{});
        } else if (const std::u16string source = FileNameFromArgument(file); IsExistingFile(source)) {
            input.emplace(source);
        } else {
            SayAbout(file, options.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt);
            return false;
        }
        if (toOutput) {
            TargetFile output{StandardStream{}};
            run(*input, output, key, progress);
        } else {
            TargetFile output(FileNameFromArgument(*options.target), *input);
            run(*input, output, key, progress);
        }
        return true;  // a result on standard output is no place for a report
    }

    const std::u16string source = FileNameFromArgument(file);
    if (!IsExistingFile(source)) {
        SayAbout(file, options.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt);
        return false;
    }
    const std::u16string target = options.target ? FileNameFromArgument(*options.target)
                                  : options.encrypt ? EncryptTargetFor(source)
                                                    : DecryptTargetFor(source);
    const std::string report = ReportFor(options, file, target);
    (options.encrypt ? XorEncryptFile : XorDecryptFile)(source, target, key, progress, nullptr);

    progressLine.erase();
    if (const int error = WriteOutput(report); error != 0 && reportError == 0)
        reportError = error;
    return true;
}

// Allocation failures read as the cipher's own, not as "std::bad_alloc".
// Allocates nothing, so that it serves when memory has run out.
std::string_view MessageOf(const std::exception& error) noexcept
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? kOutOfMemoryMessage : error.what();
}

// The message with what the cipher says beside it (which file changed while
// it was read, which was being written, what of a replaced file could not be
// kept), in brackets after it.
std::string DescriptionOf(const std::exception& error)
{
    const auto* cipherError = dynamic_cast<const Exception*>(&error);
    if (!cipherError || cipherError->context().empty())
        return std::string(MessageOf(error));
    return std::string(MessageOf(error)) + " (" + cipherError->context() + ")";
}

// The tool's work. What escapes it, the key's failures among them, ends the run in main.
int Run(const std::vector<std::string>& argv)
{
    Options options;
    if (const auto status = Parse(argv, options))
        return *status;

    std::u16string key = options.keyFile ? ReadKeyFile(*options.keyFile) : AskForKey(options.encrypt);
    RequireKey(key);  // once for all the files, before any is touched

    bool allDone = true;
    int reportError = 0;
    for (const std::string& file : options.files) {
        try {
            allDone = Process(options, file, key, reportError) && allDone;
        } catch (const std::exception& error) {
            SayAbout(file, DescriptionOf(error));
            allDone = false;
        }
    }
    Wipe(key);

    if (reportError != 0) {
        Say("Nie można zapisać raportu na standardowe wyjście: " + TrimmedSystemText(reportError));
        return kFailure;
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
        return Run(arguments());
    } catch (const std::exception& error) {
        Say(MessageOf(error));
        return kFailure;
    }
}

} // namespace

#ifdef _WIN32
// The arguments as Windows gives them, in UTF-16; a text made of them stays exact.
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
