#include "CodecKernels.h"

#include <array>

namespace {

bool Always() noexcept
{
    return true;
}

#if defined(ZAMKOWNIK_X86_KERNELS)
// __builtin_cpu_supports also asks the system (XGETBV) whether it saves the
// wider registers, so a CPU feature the system does not enable reads false.
bool HasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool HasAvx512Vbmi() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}
#endif

constexpr std::array kKernels
{
    CodecKernel{"scalar", "nothing", Always, EncodeLinesScalar, DecodeCleanScalar},
#if defined(ZAMKOWNIK_X86_KERNELS)
        CodecKernel{"avx2", "AVX2", HasAvx2, EncodeLinesAvx2, DecodeCleanAvx2},
        CodecKernel{"avx512vbmi", "AVX-512 F, BW, VL and VBMI", HasAvx512Vbmi, EncodeLinesAvx512, DecodeCleanAvx512},
#endif
};

const CodecKernel& FastestSupported() noexcept
{
    for (std::size_t i = kKernels.size(); i-- > 1;) {
        if (kKernels[i].supported())
            return kKernels[i];
    }
    return kKernels[0];
}

}  // namespace

std::span<const CodecKernel> CodecKernels() noexcept
{
    return kKernels;
}

const CodecKernel& ScalarCodecKernel() noexcept
{
    return kKernels[0];
}

const CodecKernel& ChosenCodecKernel() noexcept
{
    // A constant, set once: the CPU does not change while the program runs.
    static const CodecKernel& chosen = FastestSupported();
    return chosen;
}
