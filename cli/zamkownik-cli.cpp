// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRules.h"
#include "Errors.h"
#include "KeyInput.h"
#include "SystemFiles.h"
#include "TextConversion.h"
#include "XorFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

int UsageError(const char* problem)
{
    std::fprintf(stderr, "zamkownik-cli: %s\n\n%s", problem, kUsage);
    return kUsageError;
}

// Parses argv into options; returns an exit status when there is nothing to run.
std::optional<int> Parse(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return UsageError("brak polecenia");
    const std::string_view command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command != "encrypt" && command != "decrypt")
        return UsageError("nieznane polecenie");
    options.encrypt = command == "encrypt";

    bool onlyFiles = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyFiles || arg.empty() || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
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
// of the report leaves its errno in reportError, unless one is there already.
bool Process(const Options& options, const std::string& file, const std::u16string& key, int& reportError)
{
    const std::u16string source = FileNameFromArgument(file);
    if (!IsExistingFile(source)) {
        const std::string_view message = options.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt;
        std::fprintf(stderr, "zamkownik-cli: %.*s\n", static_cast<int>(message.size()), message.data());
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
    const int printed = std::printf("%.*s%s\n%.*s%s\n", static_cast<int>(sourceLabel.size()), sourceLabel.data(),
                                    file.c_str(), static_cast<int>(targetLabel.size()), targetLabel.data(),
                                    Utf8FromUtf16(target).c_str());
    if (printed < 0 && reportError == 0)
        reportError = errno;
    return true;
}

// Allocation failures read as the cipher's own, not as "std::bad_alloc".
void Complain(const std::exception& error)
{
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    std::fprintf(stderr, "zamkownik-cli: %s\n", outOfMemory ? "Out of memory" : error.what());
}

// The tool's work. What escapes it, the key's failures among them, ends the run in main.
int Run(int argc, char** argv)
{
    Options options;
    if (const auto status = Parse(argc, argv, options))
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

    // The report is buffered: the last of it, or all of it, is written only here.
    if (std::fflush(stdout) != 0 && reportError == 0)
        reportError = errno;
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "zamkownik-cli: Nie można zapisać raportu na standardowe wyjście: %s\n",
                     std::strerror(reportError));
        return kFailure;
    }
    return allDone ? 0 : kFailure;
}

} // namespace

int main(int argc, char** argv)
{
    RemoveTemporaryFilesOnInterrupt();
    // A reader gone away is a write error to report, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        Complain(error);
        return kFailure;
    }
}
