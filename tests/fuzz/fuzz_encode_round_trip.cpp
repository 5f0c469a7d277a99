// EncodeEncryptedText on any bytes: the file has the promised size and lines,
// and DecodeEncryptedText gives the bytes back.
#include "EncryptedText.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteBuffer encoded = EncodeEncryptedText({data, size});
    const std::string_view text(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    Check(text.size() == 4 * ((size + 2) / 3) + 2 * (size / 57), "size is not 4 * ceil(n / 3) + 2 * floor(n / 57)");

    // Every full line of 57 bytes is 76 digits and CR LF; the rest is one line
    // without a break, its last group padded with "=".
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto isDigit = [&](char c) { return kAlphabet.find(c) != std::string_view::npos; };
    std::size_t at = 0;
    for (std::size_t line = 0; line < size / 57; ++line, at += 78) {
        Check(std::all_of(text.begin() + at, text.begin() + at + 76, isDigit), "a full line holds a non-digit");
        Check(text.substr(at + 76, 2) == "\r\n", "a full line does not end in CR LF");
    }
    const std::size_t rest = size % 57;
    const std::size_t padding = (3 - rest % 3) % 3;
    const std::string_view last = text.substr(at);
    Check(std::all_of(last.begin(), last.end() - padding, isDigit), "the last line holds a non-digit");
    Check(last.substr(last.size() - padding) == std::string_view("==", padding), "the padding is not \"=\" or \"==\"");
    // RFC 4648, 3.5: the bits past the last byte are zero.
    if (padding != 0) {
        const std::size_t lastDigit = kAlphabet.find(last[last.size() - padding - 1]);
        Check((lastDigit & (padding == 2 ? 0x0F : 0x03)) == 0, "the bits past the last byte are not zero");
    }

    const ByteBuffer decoded = DecodeEncryptedText(encoded.bytes());
    Check(std::equal(decoded.bytes().begin(), decoded.bytes().end(), data, data + size),
          "decoding does not give the bytes back");
    return 0;
}
