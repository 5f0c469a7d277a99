#include "KeyInput.h"

#include "Errors.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

const std::string kKeyTooLong = "Klucz jest za długi, może mieć najwyżej 1 MiB (1048576 bajtów).";

void Wipe(std::string& text) noexcept
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// The signals that end the program from the terminal or from outside; echo
// must come back on the way out.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The terminal's settings before echo went off, for the handler below.
termios savedTerminal;

// Runs with the signal's default action already back (SA_RESETHAND): the
// signal raised again ends the program, as it would have, once this returns.
// Only async-signal-safe calls here.
void RestoreEchoAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    raise(signal);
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
        handlersSet_ = true;
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
            std::fputc('\n', stderr);
        }
        if (handlersSet_) {
            for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
                sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)] = {};
    bool handlersSet_ = false;
    bool active_ = false;
};

void DropLineEnd(std::string& text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
}

// Converts and wipes the UTF-8 form, whatever happens. The decoder's own
// message for text that is not UTF-8 speaks of encrypted files, hence ours.
std::u16string TakeKey(std::string& utf8, const std::string& notUtf8)
{
    try {
        std::u16string key = Utf16FromUtf8(utf8);
        Wipe(utf8);
        return key;
    } catch (const EEncodingError&) {
        Wipe(utf8);
        throw Exception(notUtf8);
    } catch (...) {
        Wipe(utf8);
        throw;
    }
}

// The length of the well-formed UTF-8 sequence (RFC 3629) text starts with, or 0.
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::u16string PromptForKey()
{
    std::fputs("Hasło : ", stderr);
    std::fflush(stderr);
    std::string line;
    line.reserve(kMaxKeyBytes + 1);  // no reallocation, which would leave a copy behind
    {
        EchoOff echoOff;
        // One byte at a time: what follows the line is left for whoever reads stdin next.
        char c;
        ssize_t got;
        while (line.size() <= kMaxKeyBytes &&
               ((got = read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR))) {
            if (got == 1) {
                line += c;
                if (c == '\n')
                    break;
            }
        }
    }
    if (line.empty())
        throw Exception("Nie podano hasła.");
    if (line.size() > kMaxKeyBytes) {
        Wipe(line);
        throw Exception(kKeyTooLong);
    }
    DropLineEnd(line);
    return TakeKey(line, "Wpisane hasło nie jest poprawnym tekstem UTF-8.");
}

std::u16string ReadKeyFile(const std::string& path)
{
    const std::u16string name = FileNameFromArgument(path);
    // One buffer, never reallocated, so that wiping it leaves no copy behind.
    std::string content(kMaxKeyBytes + 1, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = fd < 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            close(fd);
        throw OpenError(name, error);
    }
    std::size_t size = 0;
    ssize_t got = 0;
    while (size < content.size() &&
           ((got = read(fd, content.data() + size, content.size() - size)) > 0 || (got < 0 && errno == EINTR))) {
        if (got > 0)
            size += static_cast<std::size_t>(got);
    }
    const int error = errno;
    close(fd);
    content.resize(size);
    if (got < 0) {
        Wipe(content);
        throw ReadError(error);
    }
    if (size > kMaxKeyBytes) {
        Wipe(content);
        throw Exception(kKeyTooLong);
    }
    DropLineEnd(content);
    return TakeKey(content, "Plik klucza \"" + Escaped(path) + "\" nie zawiera poprawnego tekstu UTF-8.");
}

void Wipe(std::u16string& key) noexcept
{
    explicit_bzero(key.data(), key.size() * sizeof(char16_t));
    key.clear();
}

std::u16string FileNameFromArgument(const std::string& name)
{
    try {
        return Utf16FromUtf8(name);
    } catch (const EEncodingError&) {
        throw Exception("Nazwa pliku \"" + Escaped(name) + "\" nie jest poprawnym tekstem UTF-8.");
    }
}

std::string Escaped(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text.substr(i));
        const auto lead = static_cast<unsigned char>(text[i]);
        // C0 controls, DEL, and C1 controls (U+0080 to U+009F, lead byte C2) would steer the terminal.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (length == 0 || control) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", lead);
            shown += hex;
            ++i;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}
