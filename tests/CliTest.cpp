#include "EncryptedText.h"
#include "TestFiles.h"
#include "WaitUntil.h"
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

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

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

// The lines a terminal shows after it has been sent output: the cursor goes
// back with CR, down with LF, and ESC [ K clears the rest of its line. Each
// UTF-8 character takes one cell. Empty lines at the bottom are left out.
std::vector<std::string> Screen(std::string_view output)
{
    std::vector<std::vector<std::string>> rows(1);
    std::size_t row = 0, column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (++row == rows.size())
                rows.emplace_back();
        } else if (output.substr(i, 3) == "\x1B[K") {
            rows[row].resize(std::min(rows[row].size(), column));
            i += 2;
        } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && column > 0) {
            rows[row][column - 1] += c;  // the rest of the character just written
        } else {
            if (rows[row].size() <= column)
                rows[row].resize(column + 1, " ");
            rows[row][column++] = std::string(1, c);
        }
    }
    std::vector<std::string> lines;
    for (const auto& cells : rows) {
        std::string line;
        for (const std::string& cell : cells)
            line += cell;
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The tool started in a folder on a new pseudo-terminal, its controlling
// terminal and its standard streams all (standard input may be a file
// instead), and what it has written there so far.
class TerminalSession {
public:
    // asJob: the tool runs as a shell runs a job, in a process group of its
    // own in the terminal's foreground, under a session leader that waits for
    // it; only there do stop signals stop it (a group with no parent in the
    // session is orphaned, and the kernel drops Ctrl-Z for it).
    TerminalSession(const std::string& folder, std::vector<std::string> args, bool asJob = false,
                    const char* input = nullptr)
    {
        args.insert(args.begin(), ZAMKOWNIK_CLI);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ != 0)
            return;
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        if (input) {
            const int file = open(input, O_RDONLY);
            if (file < 0 || dup2(file, STDIN_FILENO) < 0)
                _exit(127);
            close(file);
        }
        if (asJob) {
            const pid_t job = fork();
            if (job > 0) {
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            // A group of its own, in the foreground (SIGTTOU ignored for that one call).
            signal(SIGTTOU, SIG_IGN);
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~TerminalSession()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0)
            close(terminal_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& shown() const { return shown_; }
    bool echoOn() const { return EchoOn(terminal_); }
    // The process group in the terminal's foreground: the tool's, run as a job.
    pid_t foreground() const { return tcgetpgrp(terminal_); }

    // Takes in what the tool has written, waiting up to timeoutMs for some;
    // false once the tool's end of the terminal has closed.
    bool readSome(int timeoutMs)
    {
        pollfd ready = {terminal_, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return true;
        char chunk[4096];
        const ssize_t got = read(terminal_, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        shown_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    // Waits until the tool has written text, counted from `from`, and turned
    // echo off: it is then reading what is typed without showing it.
    bool waitForSilentPrompt(std::string_view text, std::size_t from = 0)
    {
        const auto prompted = [&] { return shown_.find(text, from) != std::string::npos && !echoOn(); };
        bool open = true;
        return WaitUntil([&] { return prompted() || !open; }, [&] { open = readSome(10); }) && prompted();
    }

    void type(std::string_view text) { (void)!write(terminal_, text.data(), text.size()); }

    // Reads all the tool writes until it ends; returns how it ended (waitpid's status).
    int finish()
    {
        while (readSome(-1)) {
        }
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string shown_;
};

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
        // SIGPIPE's default action, whatever this process does with it, as a shell would give;
        // and a session of its own, so that the tool has no terminal to ask on.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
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

// The key comes from the terminal or from where --key-file says, "-" being
// standard input: the whole of it less one line end. Whatever else is piped in
// is never taken for the key.
TEST_F(CliTest, KeyComesOnlyFromTheTerminalOrWhereTheUserSays)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    const std::string tryHelp = "Spróbuj 'zamkownik-cli --help'.\n";
    const std::string both =
        "zamkownik-cli: klucz (--key-file -) i PLIK \"-\" nie mogą oba pochodzić ze standardowego wejścia\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
        std::optional<std::u16string> key;  // the result's, when there is one
    } cases[] = {
        {{"encrypt", "-o", "wynik", "a.txt"},
         "1234\nreszta",
         2,
         "zamkownik-cli: bez terminala klucz musi pochodzić z --key-file (\"--key-file -\": ze standardowego "
         "wejścia)\n" +
             tryHelp,
         std::nullopt},
        {{"decrypt", "-o", "wynik", "a.txt"},
         "",
         2,
         "zamkownik-cli: bez terminala klucz musi pochodzić z --key-file (\"--key-file -\": ze standardowego "
         "wejścia)\n" +
             tryHelp,
         std::nullopt},
        {{"encrypt", "--key-file", "-", "-"}, "1234\n", 2, both + tryHelp, std::nullopt},
        // Standard input by another name is standard input.
        {{"encrypt", "--key-file", "/dev/stdin", "-"}, "1234\n", 2, both + tryHelp, std::nullopt},
        {{"encrypt", "--key-file", "/proc/self/fd/0", "-"}, "1234\n", 2, both + tryHelp, std::nullopt},
        {{"encrypt", "--key-file", "/dev/stdin", "-o", "wynik", "a.txt"}, "1234\n", 0, "", u"1234"},
        {{"encrypt", "--key-file", "-", "-o", "wynik", "a.txt"}, "Hasło 🔑\r\n", 0, "", u"Hasło \U0001F511"},
        {{"encrypt", "--key-file=-", "-o", "wynik", "a.txt"}, "1234\nreszta\n", 0, "", u"1234\nreszta"},
        {{"encrypt", "--key-file", "-", "-o", "wynik", "a.txt"}, "\n\n", 0, "", u"\n"},
        {{"encrypt", "--key-file", "-", "-o", "wynik", "a.txt"},
         "\r\n",
         1,
         "zamkownik-cli: Klucz nie może być pusty.\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        Result result = run(c.args, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.key ? "Zaszyfrowano plik : a.txt\nNowy zaszyfrowany plik to : wynik\n" : "");
        // Nothing read when the key may not come from standard input.
        EXPECT_EQ(result.inputRead, c.status == 2 ? 0 : static_cast<off_t>(c.input.size()));
        if (c.key) {
            EXPECT_EQ(ReadFile(folder / "wynik"), encryptedWithLibrary(ToBytes("abc"), *c.key));
        }
        EXPECT_EQ(fs::exists(folder / "wynik"), c.key.has_value());
        fs::remove(folder / "wynik");
    }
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
        {{"encrypt", "--key-file", "klucz", "brak"},
         "",
         1,
         "zamkownik-cli: brak: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", "katalog"},
         "",
         1,
         "zamkownik-cli: katalog: to folder, a nie plik; użyj --recursive\n"},
        {{"decrypt", "--key-file", "klucz", ""},
         "",
         1,
         "zamkownik-cli: : Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...\n"},
        // The failure's own message, and what it means in brackets.
        {{"decrypt", "--key-file", "klucz", "zly.enc"},
         "",
         1,
         "zamkownik-cli: zly.enc: No mapping for the Unicode character exists in the target multi-byte code page (the "
         "source is not an encrypted file of this program: it is not UTF-8 text)\n"},
        {{"encrypt", "--key-file", "klucz", "-o", "a.txt", "a.txt"},
         "",
         1,
         "zamkownik-cli: a.txt: Cannot create file \"" + dir +
             "/a.txt\". Device or resource busy (the target is the "
             "file being read)\n"},
        {{"encrypt", "--key-file", "pusty", "a.txt"}, "", 1, "zamkownik-cli: Klucz nie może być pusty.\n"},
        // Said once for a run of several files, before any is opened.
        {{"encrypt", "--key-file", "pusty", "a.txt", "zly.enc"}, "", 1, "zamkownik-cli: Klucz nie może być pusty.\n"},
        // A key file that cannot be read is named as the key file, the system's words kept.
        {{"encrypt", "--key-file", "brak", "a.txt"},
         "",
         1,
         "zamkownik-cli: plik klucza \"brak\": Cannot open file \"" + dir + "/brak\". No such file or directory\n"},
        {{"encrypt", "--key-file", "katalog", "a.txt"},
         "",
         1,
         "zamkownik-cli: plik klucza \"katalog\": Cannot open file \"" + dir + "/katalog\". Is a directory\n"},
        {{"encrypt", "--key-file", "-", "a.txt"}, "", 1, "zamkownik-cli: Klucz nie może być pusty.\n"},
        // Control characters are escaped in the whole message, in the paths the system's words quote too.
        {{"encrypt", "--key-file", "brak\x1B[2J", "a.txt"},
         "",
         1,
         "zamkownik-cli: plik klucza \"brak\\x1B[2J\": Cannot open file \"" + dir +
             "/brak\\x1B[2J\". No such file or directory\n"},
        {{"encrypt", "--key-file", "klucz", "-o", "brak\n/x", "a.txt"},
         "",
         1,
         "zamkownik-cli: a.txt: Cannot create file \"" + dir + "/brak\\x0A/x\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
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
    WriteFile(folder / "a\x1B[2J", ToBytes("w"));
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
        // Control characters in a name are shown escaped, not sent to the terminal.
        {{"encrypt", "--key-file=klucz", "a\x1B[2J"},
         0,
         "Zaszyfrowano plik : a\\x1B[2J\nNowy zaszyfrowany plik to : a\\x1B[2J.enc\n",
         ""},
        // After "--", a name that looks like an option is a file.
        {{"encrypt", "--key-file=klucz", "--", "-q"},
         0,
         "Zaszyfrowano plik : -q\nNowy zaszyfrowany plik to : -q.enc\n",
         ""},
        // Usage errors: one line and where to look, status 2.
        {{}, 2, "", "zamkownik-cli: brak polecenia (encrypt albo decrypt)\n" + tryHelp},
        {{"shred", "a"}, 2, "", "zamkownik-cli: nieznane polecenie 'shred'\n" + tryHelp},
        {{"encrypt"}, 2, "", "zamkownik-cli: brak pliku\n" + tryHelp},
        {{"encrypt", "--kay", "a"}, 2, "", "zamkownik-cli: nieznana opcja '--kay'\n" + tryHelp},
        {{"encrypt", "-x", "a"}, 2, "", "zamkownik-cli: nieznana opcja '-x'\n" + tryHelp},
        {{"encrypt", "a", "--key-file"}, 2, "", "zamkownik-cli: opcja '--key-file' wymaga wartości\n" + tryHelp},
        {{"encrypt", "a", "-o"}, 2, "", "zamkownik-cli: opcja '-o' wymaga wartości\n" + tryHelp},
        {{"encrypt", "-o", "x", "a", "b"}, 2, "", "zamkownik-cli: opcja -o wymaga dokładnie jednego pliku\n" + tryHelp},
        {{"encrypt", "-"},
         2,
         "",
         "zamkownik-cli: bez terminala klucz musi pochodzić z --key-file (\"--key-file -\": ze standardowego "
         "wejścia)\n" +
             tryHelp},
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

// In --help, every description starts in one column, on a row of its own
// name (after a gap of two blanks or more) or on a row that goes on with it,
// and no row is wider than a terminal of 80 columns.
TEST_F(CliTest, HelpRowsLineUp)
{
    const std::string help = run({"--help"}).out;
    std::istringstream lines(help);
    std::set<std::size_t> columns;
    std::string rows;  // the rows whose description was found, one a line
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        std::size_t width = 0;  // in characters: UTF-8 continuation bytes take no column
        for (const char c : line)
            width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(width, 80u);
        const std::size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos || text == 0)
            continue;  // not a row: a heading, a paragraph or a blank line
        const std::size_t gap = line.find("  ", text);
        const std::size_t column = gap != std::string::npos ? line.find_first_not_of(' ', gap)
                                   : text >= 8              ? text
                                                            : std::string::npos;
        if (column == std::string::npos)
            continue;  // the usage lines
        columns.insert(column);
        rows += line + "\n";
    }
    // Every command and option is a row of the table: none escaped the check.
    for (const char* name : {"  encrypt ", "  decrypt ", "--key-file=", "-o, --output=", "-q, --quiet ", "-h, --help ",
                             "--version ", "  -- "})
        EXPECT_NE(rows.find(name), std::string::npos) << name << "\n" << help;
    EXPECT_EQ(columns.size(), 1u) << help;
    EXPECT_NE(help.find("--key-file=PLIK_KLUCZA"), std::string::npos) << help;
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

// What the file routines say beside their message, such as the file that
// was being written, follows it in brackets.
TEST_F(CliTest, AWriteErrorNamesTheTarget)
{
    WriteFile(folder / "plik", ToBytes("abc"));
    WriteFile(folder / "klucz", ToBytes("k"));
    const Result result = run({"encrypt", "--key-file", "klucz", "-o", "/dev/full", "plik"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zamkownik-cli: plik: Stream write error: No space left on device (writing \"/dev/full\")\n");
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
        {{"encrypt", "--key-file", "klucz", "b\xFF.txt", "a.txt"},
         "",
         "Zaszyfrowano plik : a.txt\nNowy zaszyfrowany plik to : a.txt.enc\n",
         "zamkownik-cli: b\\xFF.txt: Nazwa pliku \"b\\xFF.txt\" nie jest poprawnym tekstem UTF-8.\n"
         "zamkownik-cli: zrobione: 1, pominięte: 0, nieudane: 1\nzamkownik-cli: b\\xFF.txt: nieudany\n"},
        {{"decrypt", "--key-file", "klucz", "-o", "w\xFE\x1B", "a.txt"},
         "",
         "",
         "zamkownik-cli: a.txt: Nazwa pliku \"w\\xFE\\x1B\" nie jest poprawnym tekstem UTF-8.\n"},
        {{"encrypt", "--key-file", "klucz\xFF", "a.txt"},
         "",
         "",
         "zamkownik-cli: Nazwa pliku \"klucz\\xFF\" nie jest poprawnym tekstem UTF-8.\n"},
        {{"encrypt", "--key-file", "zły", "a.txt"},
         "",
         "",
         "zamkownik-cli: Plik klucza \"zły\" nie zawiera poprawnego tekstu UTF-8.\n"},
        {{"encrypt", "--key-file", "-", "a.txt"},
         "\xED\xA0\x80\n",
         "",
         "zamkownik-cli: Standardowe wejście nie zawiera poprawnego tekstu UTF-8.\n"},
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

// A key of up to 1 MiB, from a file or from standard input, may end in one LF
// or CR LF that is not part of it and not counted.
TEST_F(CliTest, KeyOfAtMostOneMebibyte)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    const std::string longest(kKeyLimit, 'k');
    WriteFile(folder / "najdluzszy", ToBytes(longest));
    WriteFile(folder / "najdluzszy-lf", ToBytes(longest + "\n"));
    WriteFile(folder / "najdluzszy-crlf", ToBytes(longest + "\r\n"));
    WriteFile(folder / "za-dlugi", ToBytes(longest + "k"));
    WriteFile(folder / "za-dlugi-crlf", ToBytes(longest + "k\r\n"));
    const Bytes expected = encryptedWithLibrary(ToBytes("abc"), std::u16string(kKeyLimit, u'k'));
    const std::string tooLong = "zamkownik-cli: Klucz jest za długi, może mieć najwyżej 1 MiB (1048576 bajtów).\n";
    const off_t limit = kKeyLimit;
    // Endless input ends a little past the limit.
    const struct {
        std::string keyFile;
        const char* device;
        std::string input;
        int status;
        std::string err;
        off_t inputRead;  // -1 for a device
    } cases[] = {
        {"najdluzszy", nullptr, "", 0, "", 0},
        {"najdluzszy-lf", nullptr, "", 0, "", 0},
        {"najdluzszy-crlf", nullptr, "", 0, "", 0},
        {"za-dlugi", nullptr, "", 1, tooLong, 0},
        {"za-dlugi-crlf", nullptr, "", 1, tooLong, 0},
        {"/dev/zero", nullptr, "", 1, tooLong, 0},
        {"-", nullptr, longest + "\r\n", 0, "", limit + 2},
        {"-", nullptr, longest + "k", 1, tooLong, limit + 1},
        {"-", "/dev/zero", "", 1, tooLong, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyFile + " " + std::to_string(c.input.size()));
        Result result = run({"encrypt", "--key-file", c.keyFile, "-o", "wynik", "a.txt"}, c.input, {.input = c.device});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.inputRead, c.inputRead);
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(folder / "wynik"), expected);
        }
        fs::remove(folder / "wynik");
    }
}

// How to start the tool with every allocation failing from a moment on:
// "main" or "commit" (tests/NoMemory.cpp).
std::vector<std::string> WithoutMemoryFrom(const std::string& moment)
{
    return {"/usr/bin/env", "LD_PRELOAD=" ZAMKOWNIK_NO_MEMORY, "ZAMKOWNIK_NO_MEMORY_FROM=" + moment};
}

TEST_F(CliTest, OutOfMemoryIsSaidSo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's operator new ends the program instead of throwing std::bad_alloc, "
                    "and another library cannot be preloaded before it";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own memory does not fit a data segment of 1 MiB";
#endif
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "klucz", Bytes(kKeyLimit, 'k'));
    const struct {
        const char* what;
        std::vector<std::string> launcher;
    } cases[] = {
        // A key of the greatest length cannot be held in a data segment of 1 MiB.
        {"key", {"/bin/sh", "-c", "ulimit -d 1024 && exec \"$0\" \"$@\""}},
        // Not even the arguments can be copied.
        {"start", WithoutMemoryFrom("main")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result result = run({"encrypt", "--key-file", "klucz", "a.txt"}, "", {.launcher = c.launcher});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zamkownik-cli: Out of memory\n");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "klucz"}));
}

// Once the result is in place, the tool has nothing left to do that needs
// memory: the report is ready before the work starts.
TEST_F(CliTest, NothingFailsOnceTheResultIsInPlace)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer does not let another library be preloaded before it";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime must come before any preloaded library, and the tool does not start";
#endif
    const Bytes content = RandomBytes(1000, 3);
    WriteFile(folder / "a.txt", content);
    WriteFile(folder / "klucz", ToBytes("k"));
    Result result = run({"encrypt", "--key-file", "klucz", "a.txt"}, "", {.launcher = WithoutMemoryFrom("commit")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Zaszyfrowano plik : a.txt\nNowy zaszyfrowany plik to : a.txt.enc\n");
    EXPECT_EQ(ReadFile(folder / "a.txt.enc"), encryptedWithLibrary(content, u"k"));
}

// The write end of a pipe that nobody reads.
int PipeWithoutReader()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    close(ends[0]);
    return ends[1];
}

// A report that cannot be written gives a status of its own once every file
// is written (1 still tells of a file that failed); a reader of standard
// output that has gone ends the run without a word, with the status a shell
// gives a program that SIGPIPE ends, and leaves nothing behind.
TEST_F(CliTest, StandardOutputThatFails)
{
    const Bytes content = RandomBytes(200000, 5);  // more than a pipe holds at once
    WriteFile(folder / "a.txt", content);
    WriteFile(folder / "klucz", ToBytes("k"));
    const std::string notWritten = "zamkownik-cli: Nie można zapisać raportu na standardowe wyjście: ";
    const struct {
        std::vector<std::string> args;
        int output;
        int status;
        std::string err;
        std::vector<std::string> written;  // besides a.txt and klucz
    } cases[] = {
        {{"a.txt"},
         open("/dev/full", O_WRONLY | O_CLOEXEC),
         3,
         notWritten + "No space left on device\n",
         {"a.txt.enc"}},
        {{"a.txt", "brak"},
         open("/dev/full", O_WRONLY | O_CLOEXEC),
         1,
         "zamkownik-cli: brak: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...\n" + notWritten +
             "No space left on device\nzamkownik-cli: zrobione: 1, pominięte: 0, nieudane: 1\n"
             "zamkownik-cli: brak: nieudany\n",
         {"a.txt.enc"}},
        {{"a.txt"}, PipeWithoutReader(), 141, "", {"a.txt.enc"}},
        {{"-o", "wynik", "a.txt"}, PipeWithoutReader(), 141, "", {"wynik"}},
        {{"-o", "-", "a.txt"}, PipeWithoutReader(), 141, "", {}},
        {{"-"}, PipeWithoutReader(), 141, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + std::to_string(c.status));
        ASSERT_GE(c.output, 0);
        std::vector<std::string> args = {"encrypt", "--key-file", "klucz"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result result = run(args, AsString(content), {.output = c.output});
        close(c.output);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> entries = {"a.txt", "klucz"};
        entries.insert(entries.end(), c.written.begin(), c.written.end());
        std::ranges::sort(entries);
        EXPECT_EQ(folder.entries(), entries);
        for (const std::string& name : c.written) {
            EXPECT_EQ(ReadFile(folder / name), encryptedWithLibrary(content, u"k"));
            fs::remove(folder / name);
        }
    }
}

// A standard stream the tool was started without is said to be missing;
// no file the tool opens takes its place.
TEST_F(CliTest, StandardStreamsClosedAtTheStart)
{
    const Bytes content = ToBytes("treść");
    WriteFile(folder / "a.txt", content);
    WriteFile(folder / "klucz", ToBytes("k"));
    const struct {
        const char* closing;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {">&-", {"-o", "-", "a.txt"}, "zamkownik-cli: a.txt: Cannot create standard output. Bad file descriptor\n"},
        {"<&-", {"-o", "wynik", "-"}, "zamkownik-cli: -: Cannot open standard input. Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        std::vector<std::string> args = {"encrypt", "--key-file", "klucz"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string closing = std::string("exec \"$0\" \"$@\" ") + c.closing;
        Result result = run(args, "", {.launcher = {"/bin/sh", "-c", closing}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile(folder / "a.txt"), content);
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "klucz"}));
    }
}

// Standard output that is the very file to be read is refused before
// anything is written: writing it would destroy the source as it is read.
TEST_F(CliTest, StandardOutputThatIsTheSourceIsRefused)
{
    const Bytes content = RandomBytes(100000, 6);
    WriteFile(folder / "klucz", ToBytes("k"));
    const std::string source = (folder / "h").string();
    const std::string refused = "Standardowe wyjście to ten sam plik, który ma być czytany; nic nie zapisano.";
    const struct {
        std::vector<std::string> args;
        const char* input;
        int flags;  // how standard output opens the source
    } cases[] = {
        {{"-o", "-", "h"}, nullptr, O_RDWR},
        {{"h", "-o", "-"}, nullptr, O_WRONLY | O_APPEND},
        {{"-"}, source.c_str(), O_WRONLY | O_APPEND},
        {{"-"}, source.c_str(), O_RDWR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + std::to_string(c.flags));
        WriteFile(folder / "h", content);
        const int output = open(source.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(output, 0);
        std::vector<std::string> args = {"encrypt", "--key-file", "klucz"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result result = run(args, "", {.input = c.input, .output = output});
        close(output);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zamkownik-cli: " + std::string(c.input ? "-" : "h") + ": " + refused + "\n");
        EXPECT_EQ(ReadFile(folder / "h"), content);
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"h", "klucz"}));
    }
}

TEST_F(CliTest, SignalAtThePromptTurnsEchoBackOn)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    const std::string dir = folder.path().string();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal));
        TerminalSession session(dir, {"encrypt", "a.txt"});
        ASSERT_TRUE(session.started());
        const bool prompted = session.waitForSilentPrompt("Hasło : ");
        kill(session.pid(), prompted ? signal : SIGKILL);
        const int status = session.finish();
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(session.echoOn());
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt"}));
}

// The state ("T" stopped, "S" sleeping, …) /proc gives the process.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// Ctrl-Z at the prompt gives the terminal its echo back while the tool is
// stopped, and the tool turns it off again when it continues.
TEST_F(CliTest, StopAtThePromptTurnsEchoBackOnUntilTheToolContinues)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    TerminalSession session(folder.path().string(), {"encrypt", "a.txt"}, true);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForSilentPrompt("Hasło : "));
    const pid_t job = session.foreground();
    ASSERT_GT(job, 0);
    kill(-job, SIGTSTP);
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(job) == 'T'; }, [&] { session.readSome(10); }));
    EXPECT_TRUE(session.echoOn());
    kill(-job, SIGCONT);
    EXPECT_TRUE(
        WaitUntil([&] { return !session.echoOn() && ProcessState(job) != 'T'; }, [&] { session.readSome(10); }));
    session.type("k\n");
    ASSERT_TRUE(session.waitForSilentPrompt("Powtórz hasło : "));
    session.type("k\n");
    const int status = session.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << session.shown();
    EXPECT_TRUE(session.echoOn());
    EXPECT_EQ(ReadFile(folder / "a.txt.enc"), encryptedWithLibrary(ToBytes("abc"), u"k"));
}

// At the terminal, encrypt asks for the key twice and decrypt once, none of
// it echoed; two keys that differ leave nothing written. The terminal is
// asked whatever standard input is, and "--key-file -" asks the same when
// standard input is the terminal. Every file named is looked for first: a
// run with none asks nothing.
TEST_F(CliTest, AsksForTheKeyAtTheTerminal)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "b.enc", encryptedWithLibrary(ToBytes("xyz"), u"tajne"));
    const std::string dir = folder.path().string();
    const std::string input = (folder / "a.txt").string();
    const std::string missing =
        "zamkownik-cli: brak.txt: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...";
    const std::string report[] = {"Zaszyfrowano plik : a.txt", "Nowy zaszyfrowany plik to : a.txt.enc"};
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> typed;  // what is typed after each prompt
        int status;
        std::vector<std::string> screen;
        std::vector<std::string> entries;
        const char* input = nullptr;  // standard input, when not the terminal
    } cases[] = {
        {{"encrypt", "a.txt"},
         {"tajne\n", "tajne\n"},
         0,
         {"Hasło : ", "Powtórz hasło : ", "Zaszyfrowano plik : a.txt", "Nowy zaszyfrowany plik to : a.txt.enc"},
         {"a.txt", "a.txt.enc", "b.enc"}},
        {{"encrypt", "a.txt"},
         {"tajne\n", "tajny\n"},
         1,
         {"Hasło : ", "Powtórz hasło : ", "zamkownik-cli: Hasła się różnią; nic nie zapisano."},
         {"a.txt", "b.enc"}},
        {{"encrypt", "a.txt"}, {"\x04"}, 1, {"Hasło : ", "zamkownik-cli: Nie podano hasła."}, {"a.txt", "b.enc"}},
        {{"decrypt", "b.enc"},
         {"tajne\n"},
         0,
         {"Hasło : ", "Zaszyfrowany plik to : b.enc", "Nowy odszyfrowany plik to : b.dec"},
         {"a.txt", "b.dec", "b.enc"}},
        {{"encrypt", "-o", "a.txt.enc", "-"},
         {"tajne\n", "tajne\n"},
         0,
         {"Hasło : ", "Powtórz hasło : "},
         {"a.txt", "a.txt.enc", "b.enc"},
         input.c_str()},
        {{"encrypt", "--key-file", "-", "a.txt"},
         {"tajne\n", "tajne\n"},
         0,
         {"Hasło : ", "Powtórz hasło : ", "Zaszyfrowano plik : a.txt", "Nowy zaszyfrowany plik to : a.txt.enc"},
         {"a.txt", "a.txt.enc", "b.enc"}},
        {{"encrypt", "brak.txt"}, {}, 1, {missing}, {"a.txt", "b.enc"}},
        {{"encrypt", "brak.txt", "a.txt"},
         {"tajne\n", "tajne\n"},
         1,
         {missing, "Hasło : ", "Powtórz hasło : ", report[0], report[1],
          "zamkownik-cli: zrobione: 1, pominięte: 0, nieudane: 1", "zamkownik-cli: brak.txt: nieudany"},
         {"a.txt", "a.txt.enc", "b.enc"}},
    };
    const std::string_view prompts[] = {"Hasło : ", "Powtórz hasło : "};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + testing::PrintToString(c.typed));
        TerminalSession session(dir, c.args, false, c.input);
        ASSERT_TRUE(session.started());
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            ASSERT_TRUE(session.waitForSilentPrompt(prompts[i], session.shown().size())) << session.shown();
            session.type(c.typed[i]);
        }
        // Nothing more is asked: the tool ends.
        if (session.waitForSilentPrompt(prompts[0], session.shown().size())) {
            ADD_FAILURE() << "asked for the key: " << session.shown();
            kill(session.pid(), SIGKILL);
        }
        const int status = session.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
        EXPECT_EQ(Screen(session.shown()), c.screen);
        EXPECT_TRUE(session.echoOn());
        EXPECT_EQ(folder.entries(), c.entries);
        if (fs::exists(folder / "a.txt.enc")) {
            EXPECT_EQ(ReadFile(folder / "a.txt.enc"), encryptedWithLibrary(ToBytes("abc"), u"tajne"));
        }
        fs::remove(folder / "a.txt.enc");
        fs::remove(folder / "b.dec");
    }
    EXPECT_EQ(ReadFile(folder / "b.enc"), encryptedWithLibrary(ToBytes("xyz"), u"tajne"));
}

// On a terminal, a run that lasts over a second shows how far it has come, on
// a line of standard error that is cleared before the report or a message.
TEST_F(CliTest, ProgressLineOnATerminal)
{
    WriteFile(folder / "klucz", ToBytes("k"));
    const std::string dir = folder.path().string();
    const struct {
        std::string command;
        std::string piece;  // written into the pipe until the progress line shows
        std::string end;    // and then this
        int status;
        std::vector<std::string> screen;
    } cases[] = {
        {"encrypt",
         std::string(64 * 1024, 'x'),
         "",
         0,
         {"Zaszyfrowano plik : potok", "Nowy zaszyfrowany plik to : wynik"}},
        {"decrypt",
         [] {
             std::string text;
             while (text.size() < 64 * 1024)
                 text += "QUJD";
             return text;
         }(),
         "\xFF",
         1,
         {"zamkownik-cli: potok: No mapping for the Unicode character exists in the target multi-byte code page (the "
          "source is not an encrypted file of this program: it is not UTF-8 text)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(mkfifo((folder / "potok").c_str(), 0600), 0);
        TerminalSession session(dir, {c.command, "--key-file=klucz", "-o", "wynik", "potok"});
        ASSERT_TRUE(session.started());
        std::uint64_t written = 0;
        {
            std::ofstream pipe(folder / "potok", std::ios::binary);
            // A little at a time, so that the progress line has shown before much is written.
            while (session.shown().find("\rpotok: ") == std::string::npos && session.readSome(10)) {
                pipe.write(c.piece.data(), static_cast<std::streamsize>(c.piece.size()));
                pipe.flush();
                written += c.piece.size();
            }
            pipe << c.end;
        }
        const int status = session.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
        EXPECT_NE(session.shown().find("\rpotok: "), std::string::npos) << session.shown();
        EXPECT_EQ(Screen(session.shown()), c.screen) << session.shown();
        if (c.status == 0) {
            EXPECT_EQ(fs::file_size(folder / "wynik"), EncodedSize(written));
        }
        fs::remove(folder / "potok");
        fs::remove(folder / "wynik");
    }
}

// A signal that ends a run takes its progress line away with it, as the end
// of a run does.
TEST_F(CliTest, ASignalErasesTheProgressLine)
{
    WriteFile(folder / "klucz", ToBytes("k"));
    const std::string piece(64 * 1024, 'x');
    // From the terminal, and from other programs: every signal that ends the program.
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_EQ(mkfifo((folder / "potok").c_str(), 0600), 0);
        TerminalSession session(folder.path().string(), {"encrypt", "--key-file=klucz", "-o", "wynik", "potok"});
        ASSERT_TRUE(session.started());
        {
            std::ofstream pipe(folder / "potok", std::ios::binary);
            while (session.shown().find("\rpotok: ") == std::string::npos && session.readSome(10)) {
                pipe.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                pipe.flush();
            }
            kill(session.pid(), signal);
            const int status = session.finish();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        EXPECT_NE(session.shown().find("\rpotok: "), std::string::npos) << session.shown();
        EXPECT_EQ(Screen(session.shown()), std::vector<std::string>{}) << session.shown();
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"klucz", "potok"}));
        fs::remove(folder / "potok");
    }
}

}  // namespace
