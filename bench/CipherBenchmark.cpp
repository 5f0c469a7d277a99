// Throughput of the cipher's kernels, in bytes of input per second.
// Run by hand: build/bench/cipher_benchmark
#include "EncryptedText.h"
#include "XorFile.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size)
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

constexpr std::size_t kSize = 64 << 20;

void BM_Encode(benchmark::State& state)
{
    const auto input = RandomBytes(kSize);
    ByteBuffer buffer(EncodedSize(kSize));
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), buffer.data() + buffer.size() - kSize);
        EncodeTailInPlace(buffer.bytes(), kSize);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Decoding what the encoder writes: ASCII lines of 76 characters and CR LF.
void BM_DecodeAscii(benchmark::State& state)
{
    const ByteBuffer text = EncodeEncryptedText(RandomBytes(kSize));
    ByteBuffer buffer(text.size());
    for (auto _ : state) {
        std::copy(text.bytes().begin(), text.bytes().end(), buffer.data());
        benchmark::DoNotOptimize(DecodeInPlace(buffer.bytes()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeAscii)->Unit(benchmark::kMillisecond);

// One two-byte character (U+0141, counted as "A") in every 16 characters.
void BM_DecodeNonAscii(benchmark::State& state)
{
    const ByteBuffer clean = EncodeEncryptedText(RandomBytes(kSize / 2));
    std::vector<std::uint8_t> text;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (i % 16 == 15 && clean.data()[i] == 'A') {
            text.push_back(0xC5);
            text.push_back(0x81);
        } else {
            text.push_back(clean.data()[i]);
        }
    }
    ByteBuffer buffer(text.size());
    for (auto _ : state) {
        std::copy(text.begin(), text.end(), buffer.data());
        benchmark::DoNotOptimize(DecodeInPlace(buffer.bytes()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeNonAscii)->Unit(benchmark::kMillisecond);

void BM_ApplyKey(benchmark::State& state)
{
    auto buffer = RandomBytes(kSize);
    const std::u16string key(static_cast<std::size_t>(state.range(0)), u'\u0141');
    for (auto _ : state) {
        ApplyKey(buffer, key);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ApplyKey)->Arg(1)->Arg(4)->Arg(7)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
