// Memory that held key bytes, wiped before it is freed or reused: users often
// type a password they use elsewhere.
#pragma once

#include <cstddef>
#include <string>

// Overwrites size bytes at data with zeros in a way the compiler keeps, even
// where nothing reads them afterwards (explicit_bzero, SecureZeroMemory).
void WipeMemory(void* data, std::size_t size) noexcept;

// Wipes all of a string's buffer, past its end too, and empties it.
template <class Char>
void Wipe(std::basic_string<Char>& text) noexcept
{
    WipeMemory(text.data(), text.capacity() * sizeof(Char));
    text.clear();
}

// Wipes a string when it goes out of scope, however that happens.
template <class Char>
class WipedOnExit {
public:
    explicit WipedOnExit(std::basic_string<Char>& text) noexcept : text_(text) {}
    ~WipedOnExit() { Wipe(text_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::basic_string<Char>& text_;
};
