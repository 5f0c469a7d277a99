#include "KeyInput.h"

#include "Errors.h"
#include "TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void Wipe(std::string& text) noexcept
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// Turns echo off while it lives, when stdin is a terminal that lets us.
class EchoOff {
public:
    EchoOff()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
            std::fputc('\n', stderr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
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

// Converts and wipes the UTF-8 form, whatever happens.
std::u16string TakeKey(std::string& utf8)
{
    try {
        std::u16string key = Utf16FromUtf8(utf8);
        Wipe(utf8);
        return key;
    } catch (...) {
        Wipe(utf8);
        throw;
    }
}

} // namespace

std::u16string PromptForKey()
{
    std::fputs("Hasło : ", stderr);
    std::fflush(stderr);
    std::string line;
    line.reserve(4096);  // no reallocation, which would leave a copy behind
    {
        EchoOff echoOff;
        char c;
        ssize_t got;
        while ((got = read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
            if (got == 1) {
                line += c;
                if (c == '\n')
                    break;
            }
        }
    }
    if (line.empty())
        throw Exception("Nie podano hasła.");
    DropLineEnd(line);
    return TakeKey(line);
}

std::u16string ReadKeyFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = fd < 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            close(fd);
        throw OpenError(Utf16FromUtf8(path), error);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size) + 1);
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            content.append(chunk, static_cast<std::size_t>(got));
    }
    const int error = errno;
    explicit_bzero(chunk, sizeof chunk);
    close(fd);
    if (got < 0) {
        Wipe(content);
        throw ReadError(error);
    }
    DropLineEnd(content);
    return TakeKey(content);
}

void Wipe(std::u16string& key) noexcept
{
    explicit_bzero(key.data(), key.size() * sizeof(char16_t));
    key.clear();
}
