// The terminal on Linux and other POSIX systems.
#include "Terminal.h"

#include "EndingSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <utility>

namespace {

// The terminal asked on, and its settings before echo went off and with it
// off, for the handlers below.
int gTerminal = -1;
termios savedTerminal;
termios quietTerminal;

int WriteAll(int fd, std::string_view text) noexcept
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// For a signal that ends the program (EndingSignals): echo comes back on the
// way out. Only async-signal-safe calls here.
void RestoreEchoAndDie(int signal)
{
    tcsetattr(gTerminal, TCSAFLUSH, &savedTerminal);
    [[maybe_unused]] const ssize_t ignored = write(gTerminal, "\n", 1);
    EndAsTheSignalWould(signal);
}

// Ctrl-Z at the prompt: echo is back while the program is stopped, and off
// again once it continues (SIGCONT ends the raise() below). Only
// async-signal-safe calls here.
void StopWithEchoBack(int)
{
    const int savedErrno = errno;
    tcsetattr(gTerminal, TCSAFLUSH, &savedTerminal);
    struct sigaction stop = {};
    struct sigaction ours = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stopSignal, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    tcsetattr(gTerminal, TCSAFLUSH, &quietTerminal);
    errno = savedErrno;
}

// Turns echo off on the terminal while it lives, when the terminal lets us.
// The destructor cannot run when a signal ends the program, so handlers put
// echo back then; the shell that started us may not.
class EchoOff {
public:
    explicit EchoOff(int terminal)
    {
        if (!isatty(terminal) || tcgetattr(terminal, &savedTerminal) != 0)
            return;
        gTerminal = terminal;
        // The handlers come first, so that echo is never off without them.
        struct sigaction restore = {};
        restore.sa_handler = RestoreEchoAndDie;
        restore.sa_flags = SA_RESETHAND;
        sigemptyset(&restore.sa_mask);
        ForEachEndingSignal([&](int signal) {
            sigaction(signal, nullptr, &previous_[signal]);
            // A signal ignored by whoever started us (nohup, a background job) stays ignored.
            if (previous_[signal].sa_handler != SIG_IGN)
                sigaction(signal, &restore, nullptr);
        });
        quietTerminal = savedTerminal;
        quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        struct sigaction suspend = {};
        suspend.sa_handler = StopWithEchoBack;
        sigemptyset(&suspend.sa_mask);
        sigaction(SIGTSTP, nullptr, &previousStop_);
        if (previousStop_.sa_handler != SIG_IGN)
            sigaction(SIGTSTP, &suspend, nullptr);
        handlersSet_ = true;
        active_ = tcsetattr(terminal, TCSAFLUSH, &quietTerminal) == 0;
    }
    ~EchoOff()
    {
        // Ctrl-Z's handler first, so that it cannot turn echo off again.
        if (handlersSet_)
            sigaction(SIGTSTP, &previousStop_, nullptr);
        if (active_)
            tcsetattr(gTerminal, TCSAFLUSH, &savedTerminal);
        if (handlersSet_)
            ForEachEndingSignal([&](int signal) { sigaction(signal, &previous_[signal], nullptr); });
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    // Whether echo is off, so that the line end typed needs showing.
    [[nodiscard]] bool active() const noexcept { return active_; }

private:
    struct sigaction previous_[NSIG] = {};  // by signal number
    struct sigaction previousStop_ = {};
    bool handlersSet_ = false;
    bool active_ = false;
};

// The terminal a question goes to, open while it is asked: the controlling
// terminal by its own name, or standard input with the prompts on standard
// error.
class QuestionTerminal {
public:
    explicit QuestionTerminal(KeyTerminal where)
    {
        if (where == KeyTerminal::Controlling)
            in_ = out_ = owned_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~QuestionTerminal()
    {
        if (owned_ >= 0)
            close(owned_);
    }
    QuestionTerminal(const QuestionTerminal&) = delete;
    QuestionTerminal& operator=(const QuestionTerminal&) = delete;

    [[nodiscard]] int in() const noexcept { return in_; }
    void say(std::string_view text) const noexcept { (void)WriteAll(out_, text); }

private:
    int owned_ = -1;
    int in_ = STDIN_FILENO;
    int out_ = STDERR_FILENO;
};

// The status line is on the terminal: a signal that ends the program erases it first.
std::atomic<bool> gStatusLineDrawn{false};
constexpr std::string_view kEraseLine = "\r\x1B[K";
struct sigaction gBeforeErasing[NSIG];  // by signal number

// Erases the status line, then does what the signal did before (the file
// layer's handler, which removes what is under way and ends the program), or
// its default. Only async-signal-safe calls here.
extern "C" void EraseStatusLineAndGoOn(int signal)
{
    const int savedErrno = errno;
    if (gStatusLineDrawn.load())
        (void)WriteAll(STDERR_FILENO, kEraseLine);
    if (gBeforeErasing[signal].sa_handler != SIG_DFL) {
        gBeforeErasing[signal].sa_handler(signal);
        errno = savedErrno;
        return;
    }
    EndAsTheSignalWould(signal);
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor is the regular file that other describes.
bool IsRegularFile(int fd, const struct stat& other) noexcept
{
    struct stat status;
    return S_ISREG(other.st_mode) && fstat(fd, &status) == 0 && SameFile(status, other);
}

} // namespace

bool HasControllingTerminal() noexcept
{
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    close(terminal);
    return true;
}

void AskWithoutEcho(KeyTerminal where, std::span<const std::string_view> prompts, std::span<std::string> lines,
                    std::size_t maxBytes)
{
    const QuestionTerminal terminal(where);
    const EchoOff echoOff(terminal.in());
    for (std::size_t i = 0; i < prompts.size() && i < lines.size(); ++i) {
        std::string& line = lines[i];
        line.reserve(maxBytes + 1);  // no reallocation, which would leave a copy behind
        terminal.say(prompts[i]);
        // One byte at a time: what follows the line is left for whoever reads the terminal next.
        char c;
        ssize_t got;
        while (line.size() <= maxBytes &&
               ((got = read(terminal.in(), &c, 1)) == 1 || (got < 0 && errno == EINTR))) {
            if (got == 1) {
                line += c;
                if (c == '\n')
                    break;
            }
        }
        // The Enter typed was not echoed: what comes next starts a line of its own.
        if (echoOff.active())
            terminal.say("\n");
        if (line.empty())
            return;
    }
}

bool InputIsTerminal() noexcept
{
    return isatty(STDIN_FILENO);
}

bool ErrorIsTerminal() noexcept
{
    return isatty(STDERR_FILENO);
}

bool IsStandardInput(const std::string& path) noexcept
{
    struct stat named, input;
    return stat(path.c_str(), &named) == 0 && fstat(STDIN_FILENO, &input) == 0 && SameFile(named, input);
}

bool OutputIsFile(const std::string& path) noexcept
{
    struct stat named;
    return stat(path.c_str(), &named) == 0 && IsRegularFile(STDOUT_FILENO, named);
}

bool OutputIsStandardInput() noexcept
{
    struct stat input;
    return fstat(STDIN_FILENO, &input) == 0 && IsRegularFile(STDOUT_FILENO, input);
}

std::span<const int> BrokenPipeCodes() noexcept
{
    static constexpr int kCodes[] = {EPIPE};
    return kCodes;
}

void DrawStatusLine(std::string_view text)
{
    gStatusLineDrawn.store(true);  // before the line: a signal meanwhile erases what part of it came
    WriteError("\r" + std::string(text) + "\x1B[K");
}

void EraseStatusLine() noexcept
{
    if (gStatusLineDrawn.exchange(false))
        WriteError(kEraseLine);
}

// Where a signal is ignored (nohup) or handled with more than a number (a
// sanitizer's handler), it is left alone.
void EraseStatusLineWhenInterrupted()
{
    ForEachEndingSignal([](int signal) {
        struct sigaction& before = gBeforeErasing[signal];
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN || (before.sa_flags & SA_SIGINFO))
            return;
        struct sigaction erasing = before;
        erasing.sa_handler = EraseStatusLineAndGoOn;
        sigaction(signal, &erasing, nullptr);
    });
}

int WriteOutput(std::string_view text) noexcept
{
    return WriteAll(STDOUT_FILENO, text);
}

void WriteError(std::string_view text) noexcept
{
    (void)WriteAll(STDERR_FILENO, text);
}
