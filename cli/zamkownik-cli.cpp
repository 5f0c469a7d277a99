// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRules.h"
#include "Errors.h"
#include "KeyInput.h"
#include "SystemFiles.h"
#include "Terminal.h"
#include "TextConversion.h"
#include "XorFile.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Użycie:\n"
    "  zamkownik-cli encrypt [--key-file PLIK_KLUCZA] [-o CEL] PLIK…\n"
    "  zamkownik-cli decrypt [--key-file PLIK_KLUCZA] [-o CEL] PLIK…\n"
    "\n"
    "encrypt              szyfruje PLIK do PLIK.enc\n"
    "decrypt              odszyfrowuje PLIK do pliku o nazwie bez ostatnich czterech\n"
    "                     znaków, z końcówką .dec (raport.pdf.enc -> raport.pdf.dec)\n"
    "--key-file PLIK_KLUCZA  klucz to cała treść pliku bez końcowego LF lub CR LF;\n"
    "                     bez tej opcji program pyta o klucz (bez echa na terminalu)\n"
    "-o CEL               plik wynikowy, gdy podano jeden PLIK\n"
    "-h, --help           ta pomoc\n"
    "\n"
    "Klucza nie podaje się w wierszu poleceń. Istniejący plik wynikowy jest zastępowany.\n";

struct Options {
    bool encrypt = true;
    std::optional<std::string> keyFile;
    std::optional<std::string> target;
    std::vector<std::string> files;
};

// A message on standard error, after the tool's name.
void Say(std::string_view message)
{
    WriteError("zamkownik-cli: " + std::string(message) + "\n");
}

int UsageError(const char* problem)
{
    WriteError("zamkownik-cli: " + std::string(problem) + "\n\n" + kUsage);
    return kUsageError;
}

// Parses the arguments (UTF-8, the program's name first) into options;
// returns an exit status when there is nothing to run.
std::optional<int> Parse(const std::vector<std::string>& argv, Options& options)
{
    const std::size_t argc = argv.size();
    if (argc < 2)
        return UsageError("brak polecenia");
    const std::string_view command = argv[1];
    if (command == "-h" || command == "--help") {
        (void)WriteOutput(kUsage);
        return 0;
    }
    if (command != "encrypt" && command != "decrypt")
        return UsageError("nieznane polecenie");
    options.encrypt = command == "encrypt";

    bool onlyFiles = false;
    for (std::size_t i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyFiles || arg.empty() || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            (void)WriteOutput(kUsage);
            return 0;
        } else if ((arg == "--key-file" || arg == "-o") && i + 1 < argc) {
            (arg == "-o" ? options.target : options.keyFile) = argv[++i];
        } else {
            return UsageError("nieznana opcja albo opcja bez wartości");
        }
    }
    if (options.files.empty())
        return UsageError("brak pliku");
    if (options.target && options.files.size() != 1)
        return UsageError("-o wymaga dokładnie jednego pliku");
    return std::nullopt;
}

// Runs the command on one file, as the window's button would. A failed write
// of the report leaves the system's error code in reportError, unless one is
// there already.
bool Process(const Options& options, const std::string& file, const std::u16string& key, int& reportError)
{
    const std::u16string source = FileNameFromArgument(file);
    if (!IsExistingFile(source)) {
        Say(options.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt);
        return false;
    }
    const std::u16string target = options.target ? FileNameFromArgument(*options.target)
                                  : options.encrypt ? EncryptTargetFor(source)
                                                    : DecryptTargetFor(source);
    if (options.encrypt)
        XorEncryptFile(source, target, key);
    else
        XorDecryptFile(source, target, key);

    const std::string_view sourceLabel = options.encrypt ? kEncryptSourceLabel : kDecryptSourceLabel;
    const std::string_view targetLabel = options.encrypt ? kEncryptTargetLabel : kDecryptTargetLabel;
    const std::string report = std::string(sourceLabel) + file + "\n" + std::string(targetLabel) +
                               Utf8FromUtf16(target) + "\n";
    if (const int error = WriteOutput(report); error != 0 && reportError == 0)
        reportError = error;
    return true;
}

// Allocation failures read as the cipher's own, not as "std::bad_alloc".
void Complain(const std::exception& error)
{
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    Say(outOfMemory ? "Out of memory" : error.what());
}

// The tool's work. What escapes it, the key's failures among them, ends the run in main.
int Run(const std::vector<std::string>& argv)
{
    Options options;
    if (const auto status = Parse(argv, options))
        return *status;

    std::u16string key = options.keyFile ? ReadKeyFile(*options.keyFile) : PromptForKey();

    bool allDone = true;
    int reportError = 0;
    for (const std::string& file : options.files) {
        try {
            allDone = Process(options, file, key, reportError) && allDone;
        } catch (const std::exception& error) {
            Complain(error);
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

int Main(const std::vector<std::string>& argv)
{
    PrepareProcess();
    try {
        return Run(argv);
    } catch (const std::exception& error) {
        Complain(error);
        return kFailure;
    }
}

} // namespace

#ifdef _WIN32
// The arguments as Windows gives them, in UTF-16; a text made of them stays exact.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(Utf8FromUtf16(std::u16string(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]))));
    return Main(arguments);
}
#else
int main(int argc, char** argv)
{
    return Main(std::vector<std::string>(argv, argv + argc));
}
#endif
