// Built with -mavx512f -mavx512dq (and without fused multiply-adds, which would round differently from the
// plain form); reached only through kernelsFor(), which checks the processor first.

#include "engine/BandKernelBody.h"

#include <immintrin.h>

namespace engine
{
namespace
{
/** AVX-512: eight doubles per vector, and 32 vector registers. */
struct Avx512
{
    using V = double __attribute__ ((vector_size (64)));
    using Floats = float __attribute__ ((vector_size (64)));
    static constexpr int width = 8;

    // One conversion each way; the generic vector conversion splits into halves.
    static V roundToFloat (V v) noexcept
    {
        return (V) _mm512_maskz_cvtps_pd (0xff, _mm512_maskz_cvtpd_ps (0xff, (__m512d) v));
    }

    /** The first vector of a pipeline step: the new frame in the first slot, the last vector's first three
        slots in the others. */
    static V enter (V frame, V last) noexcept
    {
        return __builtin_shufflevector (frame, last, 0, 1, 8, 9, 10, 11, 12, 13);
    }

    // One load that fills every quarter; a generic shuffle from a pair goes through memory.
    static V frame (const double* p) noexcept
    {
        return (V) _mm512_maskz_broadcast_f64x2 (0xff, _mm_loadu_pd (p));
    }

    static V swapPairs (V v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

    static void finish() noexcept { asm volatile("vzeroupper" ::: "memory"); }

    template <typename F>
    static V make (F&& f) noexcept
    {
        return V{ f (0u), f (1u), f (2u), f (3u), f (4u), f (5u), f (6u), f (7u) };
    }
};
} // namespace

const BandKernels avx512Kernels = kernel_body::kernelsOf<Avx512> ("avx512", true);
} // namespace engine
