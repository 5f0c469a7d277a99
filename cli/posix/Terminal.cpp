// The terminal on Linux and other POSIX systems.
#include "Terminal.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// The signals that end the program from the terminal or from outside; echo
// must come back on the way out.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The terminal's settings before echo went off, and with it off, for the
// handlers below.
termios savedTerminal;
termios quietTerminal;

// Runs with the signal's default action already back (SA_RESETHAND): the
// signal raised again ends the program, as it would have, once this returns.
// Only async-signal-safe calls here.
void RestoreEchoAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    raise(signal);
}

// Ctrl-Z at the prompt: echo is back while the program is stopped, and off
// again once it continues (SIGCONT ends the raise() below). Only
// async-signal-safe calls here.
void StopWithEchoBack(int)
{
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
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
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal);
    errno = savedErrno;
}

// Turns echo off while it lives, when stdin is a terminal that lets us. The
// destructor cannot run when a signal ends the program, so handlers put echo
// back then; the shell that started us may not.
class EchoOff {
public:
    EchoOff()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        // The handlers come first, so that echo is never off without them.
        struct sigaction restore = {};
        restore.sa_handler = RestoreEchoAndDie;
        restore.sa_flags = SA_RESETHAND;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            // A signal ignored by whoever started us (nohup, a background job) stays ignored.
            if (previous_[i].sa_handler != SIG_IGN)
                sigaction(kEndingSignals[i], &restore, nullptr);
        }
        quietTerminal = savedTerminal;
        quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        struct sigaction suspend = {};
        suspend.sa_handler = StopWithEchoBack;
        sigemptyset(&suspend.sa_mask);
        sigaction(SIGTSTP, nullptr, &previousStop_);
        if (previousStop_.sa_handler != SIG_IGN)
            sigaction(SIGTSTP, &suspend, nullptr);
        handlersSet_ = true;
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal) == 0;
    }
    ~EchoOff()
    {
        // Ctrl-Z's handler first, so that it cannot turn echo off again.
        if (handlersSet_)
            sigaction(SIGTSTP, &previousStop_, nullptr);
        if (active_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        if (handlersSet_) {
            for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
                sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    // Whether echo is off, so that the line end typed needs showing.
    [[nodiscard]] bool active() const noexcept { return active_; }

private:
    struct sigaction previous_[std::size(kEndingSignals)] = {};
    struct sigaction previousStop_ = {};
    bool handlersSet_ = false;
    bool active_ = false;
};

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

} // namespace

void AskWithoutEcho(std::span<const std::string_view> prompts, std::span<std::string> lines, std::size_t maxBytes)
{
    const EchoOff echoOff;
    for (std::size_t i = 0; i < prompts.size() && i < lines.size(); ++i) {
        std::string& line = lines[i];
        line.reserve(maxBytes + 1);  // no reallocation, which would leave a copy behind
        WriteError(prompts[i]);
        // One byte at a time: what follows the line is left for whoever reads stdin next.
        char c;
        ssize_t got;
        while (line.size() <= maxBytes &&
               ((got = read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR))) {
            if (got == 1) {
                line += c;
                if (c == '\n')
                    break;
            }
        }
        // The Enter typed was not echoed: what comes next starts a line of its own.
        if (echoOff.active())
            WriteError("\n");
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

int WriteOutput(std::string_view text) noexcept
{
    return WriteAll(STDOUT_FILENO, text);
}

void WriteError(std::string_view text) noexcept
{
    (void)WriteAll(STDERR_FILENO, text);
}
