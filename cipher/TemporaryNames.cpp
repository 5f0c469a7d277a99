#include "TemporaryNames.h"

#include <cstdint>
#include <random>

std::string TemporaryFileName()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 36^6 names from 32 random bits; a name taken already is tried again.
    std::uint32_t bits = std::random_device()();
    char suffix[kTemporaryNameSuffixLength];
    for (char& letter : suffix) {
        letter = kLetters[bits % 36];
        bits /= 36;
    }
    return std::string(kTemporaryNamePrefix) + std::string(suffix, sizeof suffix);
}
