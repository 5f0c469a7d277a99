// zamkownik-cli: encrypts and decrypts files from the command line, by the
// same rules and into the same files as the Zamkownik window.
#include "CommandRules.h"
#include "Errors.h"
#include "KeyInput.h"
#include "SystemFiles.h"
#include "TextConversion.h"
#include "XorFile.h"

#include <cstdio>
#include <cstring>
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

// Runs the command on one file, as the window's button would.
bool Process(const Options& options, const std::string& file, const std::u16string& key)
{
    const std::u16string source = Utf16FromUtf8(file);
    if (!IsExistingFile(source)) {
        const std::string_view message = options.encrypt ? kMissingFileToEncrypt : kMissingFileToDecrypt;
        std::fprintf(stderr, "zamkownik-cli: %.*s\n", static_cast<int>(message.size()), message.data());
        return false;
    }
    const std::u16string target = options.target ? Utf16FromUtf8(*options.target)
                                  : options.encrypt ? EncryptTargetFor(source)
                                                    : DecryptTargetFor(source);
    if (options.encrypt)
        XorEncryptFile(source, target, key);
    else
        XorDecryptFile(source, target, key);

    const std::string_view sourceLabel = options.encrypt ? kEncryptSourceLabel : kDecryptSourceLabel;
    const std::string_view targetLabel = options.encrypt ? kEncryptTargetLabel : kDecryptTargetLabel;
    std::printf("%.*s%s\n%.*s%s\n", static_cast<int>(sourceLabel.size()), sourceLabel.data(), file.c_str(),
                static_cast<int>(targetLabel.size()), targetLabel.data(), Utf8FromUtf16(target).c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    RemoveTemporaryFilesOnInterrupt();
    Options options;
    if (const auto status = Parse(argc, argv, options))
        return *status;

    std::u16string key;
    try {
        key = options.keyFile ? ReadKeyFile(*options.keyFile) : PromptForKey();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zamkownik-cli: %s\n", error.what());
        return kFailure;
    }

    bool allDone = true;
    for (const std::string& file : options.files) {
        try {
            allDone = Process(options, file, key) && allDone;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "zamkownik-cli: %s\n", error.what());
            allDone = false;
        }
    }
    Wipe(key);
    return allDone ? 0 : kFailure;
}
