#include "EncryptedText.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The most a key file or a typed line may hold, line end included.
constexpr std::size_t kKeyLimit = 1024 * 1024;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    off_t inputRead = -1;  // how much of the input text the tool took from stdin
};

// How to start the tool when not plainly: where its stdin and stdout lead,
// instead of to the input text and to a file.
struct Launch {
    const char* input = nullptr;
    int output = -1;
    // What starts the tool, given its path and arguments, when not the tool itself.
    std::vector<std::string> launcher = {};
};

bool EchoOn(int terminal)
{
    termios settings;
    return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Reads what the tool writes on the terminal until it has asked for the key
// and turned echo off.
bool WaitForSilentPrompt(int terminal)
{
    std::string seen;
    for (int tries = 0; tries < 3000; ++tries) {
        pollfd ready = {terminal, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) {
            char chunk[256];
            const ssize_t got = read(terminal, chunk, sizeof chunk);
            if (got <= 0)
                return false;
            seen.append(chunk, static_cast<std::size_t>(got));
        }
        if (seen.find("Hasło : ") != std::string::npos && !EchoOn(terminal))
            return true;
    }
    return false;
}

// Starts the tool in folder on a new pseudo-terminal, its standard streams
// all; returns its process id and the terminal's controlling end.
pid_t StartOnTerminal(const std::string& folder, std::vector<std::string> args, int& terminal)
{
    args.insert(args.begin(), ZAMKOWNIK_CLI);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class CliTest : public testing::Test {
protected:
    // Runs the tool in the folder with input on its stdin.
    Result run(std::vector<std::string> args, const std::string& input = "", const Launch& launch = {})
    {
        WriteFile(folder / ".stdin", ToBytes(input));
        const int in = open(launch.input ? launch.input : (folder / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int created = O_WRONLY | O_CREAT | O_TRUNC;
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        if (launch.output >= 0)
            posix_spawn_file_actions_adddup2(&actions, launch.output, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, (folder / ".stdout").c_str(), created, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / ".stderr").c_str(), created, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
        // SIGPIPE's default action, whatever this process does with it, as a shell would give.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        args.insert(args.begin(), ZAMKOWNIK_CLI);
        args.insert(args.begin(), launch.launcher.begin(), launch.launcher.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid;
        Result result;
        if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
            int status;
            waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (!launch.input)
            result.inputRead = lseek(in, 0, SEEK_CUR);
        close(in);
        if (launch.output < 0)
            result.out = AsString(ReadFile(folder / ".stdout"));
        result.err = AsString(ReadFile(folder / ".stderr"));
        for (const char* name : {".stdin", ".stdout", ".stderr"})
            fs::remove(folder / name);
        return result;
    }

    Bytes encryptedWithLibrary(const Bytes& content, std::u16string_view key)
    {
        WriteFile(folder / ".reference", content);
        XorEncryptFile(U16(folder / ".reference"), U16(folder / ".reference.enc"), key);
        Bytes encrypted = ReadFile(folder / ".reference.enc");
        fs::remove(folder / ".reference");
        fs::remove(folder / ".reference.enc");
        return encrypted;
    }

    TemporaryFolder folder;
};

TEST_F(CliTest, KeyFileRoundTripMakesTheWindowsFiles)
{
    const Bytes content = RandomBytes(1000, 9);
    WriteFile(folder / "raport.pdf", content);
    // One trailing CR LF is not part of the key; the UTF-8 key equals the window's UTF-16 one.
    WriteFile(folder / "klucz", ToBytes("Hasło 🔑\r\n"));

    Result encrypted = run({"encrypt", "--key-file", "klucz", "raport.pdf"});
    EXPECT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_EQ(encrypted.out, "Zaszyfrowano plik : raport.pdf\nNowy zaszyfrowany plik to : raport.pdf.enc\n");
    EXPECT_EQ(ReadFile(folder / "raport.pdf.enc"), encryptedWithLibrary(content, u"Hasło \U0001F511"));

    Result decrypted = run({"decrypt", "--key-file", "klucz", "raport.pdf.enc"});
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, "Zaszyfrowany plik to : raport.pdf.enc\nNowy odszyfrowany plik to : raport.pdf.dec\n");
    EXPECT_EQ(ReadFile(folder / "raport.pdf.dec"), content);
}

// Not from a terminal, the key is the first line of the input, read without a prompt.
TEST_F(CliTest, TakesTheKeyFromAPipeWithoutAPrompt)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    Result result = run({"encrypt", "-o", "wynik", "a.txt"}, "1234\nreszta");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.inputRead, 5) << "what follows the line is for whoever reads stdin next";
    EXPECT_EQ(ReadFile(folder / "wynik"), encryptedWithLibrary(ToBytes("abc"), u"1234"));
}

TEST_F(CliTest, FailuresGoToStderrWithTheirMessages)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "pusty", {});
    WriteFile(folder / "klucz", ToBytes("k"));
    WriteFile(folder / "zly.enc", ToBytes("QUJD\xFF"));
    fs::create_directory(folder / "katalog");
    const std::string dir = folder.path().string();
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        // A message about one file begins with that file.
        {{"encrypt", "--key-file", "klucz", "brak"}, "", 1,
         "zamkownik-cli: brak: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", "katalog"}, "", 1,
         "zamkownik-cli: katalog: Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", ""}, "", 1,
         "zamkownik-cli: : Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", "zly.enc"}, "", 1,
         "zamkownik-cli: zly.enc: No mapping for the Unicode character exists in the target multi-byte code page\n"},
        {{"encrypt", "--key-file", "pusty", "a.txt"}, "", 1, "zamkownik-cli: Klucz nie może być pusty.\n"},
        {{"encrypt", "--key-file", "brak", "a.txt"}, "", 1,
         "zamkownik-cli: Cannot open file \"" + dir + "/brak\". No such file or directory\n"},
        {{"encrypt", "a.txt"}, "", 1, "zamkownik-cli: Nie podano hasła.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result result = run(c.args, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "katalog", "klucz", "pusty", "zly.enc"}));
}

TEST_F(CliTest, CommandLines)
{
    WriteFile(folder / "a", ToBytes("abc"));
    WriteFile(folder / "b", ToBytes("y"));
    WriteFile(folder / "-q", ToBytes("z"));
    WriteFile(folder / "klucz", ToBytes("k"));
    const std::string report = "Zaszyfrowano plik : a\nNowy zaszyfrowany plik to : a.enc\n";
    const std::string tryHelp = "Spróbuj 'zamkownik-cli --help'.\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // "*" for anything
        std::string err;
    } cases[] = {
        {{"--help"}, 0, "*", ""},
        {{"--version"}, 0, "zamkownik-cli " ZAMKOWNIK_VERSION "\n", ""},
        // Options before or after the command, with "=" or without.
        {{"encrypt", "--key-file", "klucz", "a"}, 0, report, ""},
        {{"--key-file=klucz", "encrypt", "a"}, 0, report, ""},
        {{"encrypt", "a", "--key-file", "klucz", "-o", "a.enc"}, 0, report, ""},
        {{"encrypt", "--key-file=klucz", "--output=a.enc", "a"}, 0, report, ""},
        {{"encrypt", "--key-file=klucz", "--quiet", "a"}, 0, "", ""},
        {{"-q", "encrypt", "--key-file=klucz", "a"}, 0, "", ""},
        // After "--", a name that looks like an option is a file.
        {{"encrypt", "--key-file=klucz", "--", "-q"}, 0,
         "Zaszyfrowano plik : -q\nNowy zaszyfrowany plik to : -q.enc\n", ""},
        // Usage errors: one line and where to look, status 2.
        {{}, 2, "", "zamkownik-cli: brak polecenia (encrypt albo decrypt)\n" + tryHelp},
        {{"shred", "a"}, 2, "", "zamkownik-cli: nieznane polecenie 'shred'\n" + tryHelp},
        {{"encrypt"}, 2, "", "zamkownik-cli: brak pliku\n" + tryHelp},
        {{"encrypt", "--kay", "a"}, 2, "", "zamkownik-cli: nieznana opcja '--kay'\n" + tryHelp},
        {{"encrypt", "-x", "a"}, 2, "", "zamkownik-cli: nieznana opcja '-x'\n" + tryHelp},
        {{"encrypt", "a", "--key-file"}, 2, "", "zamkownik-cli: opcja '--key-file' wymaga wartości\n" + tryHelp},
        {{"encrypt", "a", "-o"}, 2, "", "zamkownik-cli: opcja '-o' wymaga wartości\n" + tryHelp},
        {{"encrypt", "-o", "x", "a", "b"}, 2, "", "zamkownik-cli: opcja -o wymaga dokładnie jednego pliku\n" + tryHelp},
        {{"encrypt", "-"}, 2, "", "zamkownik-cli: gdy PLIK to \"-\", klucz musi pochodzić z --key-file\n" + tryHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        fs::remove(folder / "a.enc");
        fs::remove(folder / "-q.enc");
        Result result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        if (c.out != "*") {
            EXPECT_EQ(result.out, c.out);
        }
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_NE(run({"--help"}).out.find("zamkownik-cli encrypt [OPCJE] PLIK…"), std::string::npos);
}

// "-" reads standard input and writes standard output, and "-o -" writes
// any file's result there; a result on standard output comes with no report.
TEST_F(CliTest, StandardStreams)
{
    const Bytes content = RandomBytes(200000, 14);  // more than a pipe holds at once
    WriteFile(folder / "plik", content);
    WriteFile(folder / "klucz", ToBytes("k"));
    const Bytes encrypted = encryptedWithLibrary(content, u"k");
    WriteFile(folder / "plik.enc", encrypted);
    const std::string text = AsString(content);

    EXPECT_EQ(run({"encrypt", "--key-file", "klucz", "-"}, text).out, AsString(encrypted));
    EXPECT_EQ(run({"decrypt", "--key-file", "klucz", "-o", "-", "plik.enc"}).out, text);
    const Result toFile = run({"decrypt", "--key-file", "klucz", "-o", "wynik", "-"}, AsString(encrypted));
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(folder / "wynik"), content);
}

TEST_F(CliTest, NamesAndKeysThatAreNotUtf8AreRefusedByName)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "b\xFF.txt", ToBytes("abc"));
    WriteFile(folder / "klucz", ToBytes("k"));
    WriteFile(folder / "klucz\xFF", ToBytes("k"));
    WriteFile(folder / "zły", ToBytes("k\xC3("));
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
    } cases[] = {
        // The other files are still done.
        {{"encrypt", "--key-file", "klucz", "b\xFF.txt", "a.txt"}, "",
         "Zaszyfrowano plik : a.txt\nNowy zaszyfrowany plik to : a.txt.enc\n",
         "zamkownik-cli: b\\xFF.txt: Nazwa pliku \"b\\xFF.txt\" nie jest poprawnym tekstem UTF-8.\n"},
        {{"decrypt", "--key-file", "klucz", "-o", "w\xFE\x1B", "a.txt"}, "", "",
         "zamkownik-cli: a.txt: Nazwa pliku \"w\\xFE\\x1B\" nie jest poprawnym tekstem UTF-8.\n"},
        {{"encrypt", "--key-file", "klucz\xFF", "a.txt"}, "", "",
         "zamkownik-cli: Nazwa pliku \"klucz\\xFF\" nie jest poprawnym tekstem UTF-8.\n"},
        {{"encrypt", "--key-file", "zły", "a.txt"}, "", "",
         "zamkownik-cli: Plik klucza \"zły\" nie zawiera poprawnego tekstu UTF-8.\n"},
        {{"encrypt", "a.txt"}, "\xED\xA0\x80\n", "",
         "zamkownik-cli: Wpisane hasło nie jest poprawnym tekstem UTF-8.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Result result = run(c.args, c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"a.txt", "a.txt.enc", "b\xFF.txt", "klucz", "klucz\xFF", "zły"}));
}

TEST_F(CliTest, KeyOfAtMostOneMebibyte)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "najdluzszy", Bytes(kKeyLimit, 'k'));
    WriteFile(folder / "za-dlugi", Bytes(kKeyLimit + 1, 'k'));
    const std::string tooLong = "zamkownik-cli: Klucz jest za długi, może mieć najwyżej 1 MiB (1048576 bajtów).\n";
    const off_t limit = kKeyLimit;
    // Endless input ends at the limit; a line's end counts towards it.
    const struct {
        std::vector<std::string> args;
        const char* device;
        std::string input;
        int status;
        std::string err;
        off_t inputRead;  // -1 for a device
    } cases[] = {
        {{"--key-file", "najdluzszy"}, nullptr, "", 0, "", 0},
        {{"--key-file", "za-dlugi"}, nullptr, "", 1, tooLong, 0},
        {{"--key-file", "/dev/zero"}, nullptr, "", 1, tooLong, 0},
        {{}, nullptr, std::string(kKeyLimit - 1, 'k') + "\nx", 0, "", limit},
        {{}, nullptr, std::string(kKeyLimit, 'k') + "\n", 1, tooLong, limit + 1},
        {{}, "/dev/zero", "", 1, tooLong, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::vector<std::string> args = {"encrypt", "-o", "wynik"};
        args.insert(args.begin() + 1, c.args.begin(), c.args.end());
        args.push_back("a.txt");
        Result result = run(args, c.input, {.input = c.device});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.inputRead, c.inputRead);
    }
}

TEST_F(CliTest, OutOfMemoryIsSaidSo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's operator new ends the program instead of throwing std::bad_alloc";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own memory does not fit a data segment of 1 MiB";
#endif
    // A key of the greatest length cannot be held in a data segment of 1 MiB.
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "klucz", Bytes(kKeyLimit, 'k'));
    Result result = run({"encrypt", "--key-file", "klucz", "a.txt"}, "",
                        {.launcher = {"/bin/sh", "-c", "ulimit -d 1024 && exec \"$0\" \"$@\""}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zamkownik-cli: Out of memory\n");
}

TEST_F(CliTest, ReportThatCannotBeWrittenFailsTheRun)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "klucz", ToBytes("k"));
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    close(pipeEnds[0]);
    const struct {
        int output;
        std::string systemText;
    } cases[] = {
        {open("/dev/full", O_WRONLY | O_CLOEXEC), "No space left on device"},
        {pipeEnds[1], "Broken pipe"},  // nobody reads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemText);
        ASSERT_GE(c.output, 0);
        Result result = run({"encrypt", "--key-file", "klucz", "a.txt"}, "", {.output = c.output});
        close(c.output);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zamkownik-cli: Nie można zapisać raportu na standardowe wyjście: " + c.systemText + "\n");
        EXPECT_EQ(ReadFile(folder / "a.txt.enc"), encryptedWithLibrary(ToBytes("abc"), u"k"));
    }
}

TEST_F(CliTest, SignalAtThePromptTurnsEchoBackOn)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    const std::string dir = folder.path().string();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int terminal;
        const pid_t pid = StartOnTerminal(dir, {"encrypt", "a.txt"}, terminal);
        ASSERT_GE(pid, 0);
        const bool prompted = WaitForSilentPrompt(terminal);
        kill(pid, prompted ? signal : SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(EchoOn(terminal));
        close(terminal);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt"}));
}

// On a terminal, a run that lasts over a second shows how far it has come, on
// a line of standard error that is cleared at the end.
TEST_F(CliTest, ProgressLineOnATerminal)
{
    WriteFile(folder / "klucz", ToBytes("k"));
    ASSERT_EQ(mkfifo((folder / "potok").c_str(), 0600), 0);
    const std::string dir = folder.path().string();
    int terminal;
    const pid_t pid = StartOnTerminal(dir, {"encrypt", "--key-file=klucz", "-o", "wynik", "potok"}, terminal);
    ASSERT_GE(pid, 0);
    {
        // Two chunks' worth over two seconds: the second comes after the first second.
        std::ofstream pipe(folder / "potok", std::ios::binary);
        const std::string piece(200 * 1024, 'x');
        for (int i = 0; i < 10; ++i) {
            pipe.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            pipe.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    std::string shown;
    char chunk[256];
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(shown.find("\rpotok: 1 MiB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1B[K"), std::string::npos) << shown;
    EXPECT_EQ(fs::file_size(folder / "wynik"), EncodedSize(2'048'000));
}

} // namespace
