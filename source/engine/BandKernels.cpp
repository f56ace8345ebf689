#include "engine/BandKernels.h"

namespace engine
{
bool hasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

bool hasAvx512() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
#else
    return false;
#endif
}

const BandKernels& kernelsFor (KernelPath path) noexcept
{
    // Wider kernels are never handed out where they would stop the program on an illegal instruction.
    if ((path == KernelPath::automatic || path == KernelPath::avx512) && hasAvx512())
        return avx512Kernels;

    if (path != KernelPath::baseline && hasAvx2())
        return avx2Kernels;

    return baselineKernels;
}
} // namespace engine
