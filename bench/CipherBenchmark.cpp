// Throughput of the cipher's kernels on 64 MiB, in bytes of input per second;
// the codec once per kernel that this CPU runs.
// Run by hand: build/bench/cipher_benchmark
#include "CodecKernels.h"
#include "EncryptedText.h"
#include "KeyStream.h"
#include "XorFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Into a buffer of its own, as the file routines do.
void BM_Encode(benchmark::State& state, const CodecKernel& kernel)
{
    const auto input = RandomBytes(kSize);
    ByteBuffer encoded(EncodedSize(kSize));
    std::fill_n(encoded.data(), encoded.size(), 0);  // its pages mapped before the clock starts
    for (auto _ : state) {
        EncodeChunkWith(kernel, input.data(), kSize, encoded.data());
        benchmark::DoNotOptimize(encoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The scalar encoder in place, as the file routines used to.
void BM_EncodeTailInPlace(benchmark::State& state)
{
    const auto input = RandomBytes(kSize);
    ByteBuffer buffer(EncodedSize(kSize));
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), buffer.data() + buffer.size() - kSize);
        state.ResumeTiming();
        EncodeTailInPlace(buffer.bytes(), kSize);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Decodes text in place, one chunk; copying the text back in between is not timed.
void DecodeInPlaceLoop(benchmark::State& state, const CodecKernel& kernel, const std::vector<std::uint8_t>& text)
{
    ByteBuffer buffer(text.size());
    std::fill_n(buffer.data(), buffer.size(), 0);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(text.begin(), text.end(), buffer.data());
        state.ResumeTiming();
        DecoderState decoder;
        benchmark::DoNotOptimize(DecodeChunkWith(kernel, buffer.data(), buffer.data(), buffer.size(), decoder));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What the encoder writes: ASCII lines of 76 characters and CR LF.
void BM_DecodeAscii(benchmark::State& state, const CodecKernel& kernel)
{
    const ByteBuffer clean = EncodeEncryptedText(RandomBytes(kSize));
    DecodeInPlaceLoop(state, kernel, std::vector<std::uint8_t>(clean.bytes().begin(), clean.bytes().end()));
}

// One two-byte character (U+0141, counted as "A") in place of about one
// "A" in a thousand characters.
void BM_DecodeNonAscii(benchmark::State& state, const CodecKernel& kernel)
{
    const ByteBuffer clean = EncodeEncryptedText(RandomBytes(kSize));
    std::vector<std::uint8_t> text;
    text.reserve(clean.size() + clean.size() / 512);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (i % 16 == 15 && clean.data()[i] == 'A') {
            text.push_back(0xC5);
            text.push_back(0x81);
        } else {
            text.push_back(clean.data()[i]);
        }
    }
    DecodeInPlaceLoop(state, kernel, text);
}

// ApplyKey on a whole buffer, and the key stream the file routines use, for a key of range(0) units.
template <bool kStream>
void BM_ApplyKey(benchmark::State& state)
{
    auto buffer = RandomBytes(kSize);
    const std::u16string key(static_cast<std::size_t>(state.range(0)), u'\u0141');
    const KeyStream keys(key);
    for (auto _ : state) {
        if constexpr (kStream)
            keys.apply(buffer, 0);
        else
            ApplyKey(buffer, key);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
// Key lengths: one byte, short odd ones, a cache line, a page, and past it.
void KeyLengths(benchmark::internal::Benchmark* benchmark)
{
    for (const int length : {1, 3, 7, 64, 4096, 5001})
        benchmark->Arg(length);
}
BENCHMARK_TEMPLATE(BM_ApplyKey, false)->Apply(KeyLengths)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ApplyKey, true)->Apply(KeyLengths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeTailInPlace)->Unit(benchmark::kMillisecond);

// The codec's benchmarks, one of each per kernel that this CPU runs.
const bool kRegistered = [] {
    for (const CodecKernel& kernel : CodecKernels()) {
        if (!kernel.supported())
            continue;
        const std::string name = kernel.name;
        benchmark::RegisterBenchmark(("BM_Encode/" + name).c_str(), BM_Encode, kernel)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DecodeAscii/" + name).c_str(), BM_DecodeAscii, kernel)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DecodeNonAscii/" + name).c_str(), BM_DecodeNonAscii, kernel)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
