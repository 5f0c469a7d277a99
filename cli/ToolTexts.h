// The command-line tool's own texts, in one place: its help, its usage
// errors, its prompts and what it says of the key and of its report. The
// texts it shares with the windows are the commands' (commands/Texts.h).
// UTF-8; a name put into a text is escaped by the caller.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tool_texts {

// Every row's description starts in the same column, past the longest option.
inline constexpr std::string_view kUsage =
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
    "  -r, --recursive             PLIK może być folderem: wszystkie pliki w nim\n"
    "                              i w jego podfolderach, w kolejności nazw;\n"
    "                              encrypt pomija nazwy kończące się na .enc,\n"
    "                              decrypt bierze tylko takie\n"
    "  -n, --no-clobber            nie zastępuje istniejącego pliku wynikowego;\n"
    "                              taki PLIK jest pomijany\n"
    "  -q, --quiet                 bez raportu o zapisanych plikach\n"
    "  -h, --help                  ta pomoc\n"
    "      --version               wersja programu\n"
    "      --                      dalej same nazwy plików\n"
    "\n"
    "Bez --key-file program pyta o klucz na terminalu, bez echa, także gdy\n"
    "standardowe wejście to potok: przy encrypt dwa razy, przy decrypt raz.\n"
    "Bez terminala i bez --key-file nie robi nic. \"--key-file -\", gdy\n"
    "standardowe wejście to terminal, pyta o klucz tak samo, bez echa. Klucza\n"
    "nie podaje się w wierszu poleceń. Istniejący plik wynikowy jest zastępowany.\n"
    "\n"
    "Wiele plików: zanim cokolwiek zostanie zapisane, program odrzuca każdy\n"
    "PLIK, którego wynik byłby innym podanym PLIKIEM albo wynikiem innego PLIKU;\n"
    "pozostałe idą dalej. Plik podany dwa razy (też przez twarde dowiązanie)\n"
    "jest przetwarzany raz. W folderach dowiązania, potoki, gniazda\n"
    "i urządzenia są pomijane. Na końcu program podaje na standardowym wyjściu\n"
    "błędów, ile plików zrobiono, pominięto i ile się nie udało. Pełny dysk\n"
    "kończy pracę; reszta plików nie jest zaczynana.\n"
    "\n"
    "Kod wyjścia: 0, gdy nic się nie udało i nic nie zostało pominięte bez\n"
    "prośby (pominięcie przez -n nie jest błędem); 1 w przeciwnym razie; 2 przy\n"
    "błędnym wywołaniu; 3, gdy pliki zapisano, ale nie raport o nich.\n"
    "\n"
    "To zaciemnianie, a nie silne szyfrowanie.\n";

// The line after a usage error.
inline constexpr std::string_view kTryHelp = "Spróbuj 'zamkownik-cli --help'.\n";

// Usage errors.
inline constexpr std::string_view kNoCommand = "brak polecenia (encrypt albo decrypt)";
inline constexpr std::string_view kNoFile = "brak pliku";
inline constexpr std::string_view kOutputNeedsOneFile = "opcja -o wymaga dokładnie jednego pliku";
inline constexpr std::string_view kBothFromStandardInput =
    "klucz (--key-file -) i PLIK \"-\" nie mogą oba pochodzić ze standardowego wejścia";
inline constexpr std::string_view kNoTerminalForKey =
    "bez terminala klucz musi pochodzić z --key-file (\"--key-file -\": ze standardowego wejścia)";

[[nodiscard]] inline std::string OptionNeedsValue(std::string_view option)
{
    return "opcja '" + std::string(option) + "' wymaga wartości";
}

[[nodiscard]] inline std::string UnknownOption(std::string_view option)
{
    return "nieznana opcja '" + std::string(option) + "'";
}

[[nodiscard]] inline std::string UnknownCommand(std::string_view command)
{
    return "nieznane polecenie '" + std::string(command) + "'";
}

// The prompts for the key, and what is said of what was typed.
inline constexpr std::string_view kKeyPrompt = "Hasło : ";
inline constexpr std::string_view kRepeatKeyPrompt = "Powtórz hasło : ";
inline constexpr std::string_view kNoKeyTyped = "Nie podano hasła.";
inline constexpr std::string_view kKeysDiffer = "Hasła się różnią; nic nie zapisano.";
inline constexpr std::string_view kTypedKeyNotUtf8 = "Wpisane hasło nie jest poprawnym tekstem UTF-8.";
inline constexpr std::string_view kKeyTooLong = "Klucz jest za długi, może mieć najwyżej 1 MiB (1048576 bajtów).";

// How messages name where the key came from: standard input, or the key file
// (its name escaped).
inline constexpr std::string_view kKeyFromStandardInput = "standardowe wejście";

[[nodiscard]] inline std::string KeyFileName(std::string_view escapedPath)
{
    return "plik klucza \"" + std::string(escapedPath) + "\"";
}

// The key's source, named as above, holds no UTF-8 text; the sentence starts
// with a capital, as both names start in ASCII.
[[nodiscard]] inline std::string KeySourceNotUtf8(std::string_view source)
{
    std::string text = std::string(source) + " nie zawiera poprawnego tekstu UTF-8.";
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

[[nodiscard]] inline std::string FileNameNotUtf8(std::string_view escapedName)
{
    return "Nazwa pliku \"" + std::string(escapedName) + "\" nie jest poprawnym tekstem UTF-8.";
}

// Standard output is the file being read: writing it would destroy it.
inline constexpr std::string_view kOutputIsSource =
    "Standardowe wyjście to ten sam plik, który ma być czytany; nic nie zapisano.";

// The report of written files could not be written; the system's text follows.
inline constexpr std::string_view kReportNotWritten = "Nie można zapisać raportu na standardowe wyjście: ";

// A run over many files, in the order the tool says it: what a source is
// when it cannot be one, how its target clashes with another file of the
// run (both names escaped by the caller), what is skipped, and the summary.
inline constexpr std::string_view kFolderWithoutRecursive = "to folder, a nie plik; użyj --recursive";
inline constexpr std::string_view kLinkSkipped = "dowiązanie; pominięto (dowiązań program nie śledzi)";
inline constexpr std::string_view kSpecialFileSkipped =
    "to nie zwykły plik (potok, gniazdo albo urządzenie); pominięto";

[[nodiscard]] inline std::string TargetIsAnotherSource(std::string_view target, std::string_view source)
{
    return "wynik \"" + std::string(target) + "\" zastąpiłby plik \"" + std::string(source) +
           "\" z tego samego polecenia; nic nie zapisano";
}

[[nodiscard]] inline std::string TargetOfAnotherSource(std::string_view target, std::string_view source)
{
    return "wynik \"" + std::string(target) + "\" byłby też wynikiem pliku \"" + std::string(source) +
           "\"; nic nie zapisano";
}

[[nodiscard]] inline std::string SameFileAs(std::string_view earlier)
{
    return "ten sam plik co \"" + std::string(earlier) + "\"; przetworzony raz";
}

[[nodiscard]] inline std::string TargetExists(std::string_view target)
{
    return "wynik \"" + std::string(target) + "\" już istnieje; pominięto (--no-clobber)";
}

// After a full disk, each source the run will not start, named again.
inline constexpr std::string_view kNotStarted = "nierozpoczęty";
// At the end, each source that failed, named again.
inline constexpr std::string_view kFailed = "nieudany";

// How many files a run did, skipped and failed; and, where there are any,
// the one it was in when it was interrupted and those it had not started.
struct RunCounts {
    std::size_t done = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t interrupted = 0;
    std::size_t notStarted = 0;
};

[[nodiscard]] inline std::string Summary(const RunCounts& counts)
{
    std::string text = "zrobione: " + std::to_string(counts.done) + ", pominięte: " + std::to_string(counts.skipped) +
                       ", nieudane: " + std::to_string(counts.failed);
    if (counts.interrupted != 0)
        text += ", przerwane: " + std::to_string(counts.interrupted);
    if (counts.notStarted != 0)
        text += ", nierozpoczęte: " + std::to_string(counts.notStarted);
    return text;
}

}  // namespace tool_texts
