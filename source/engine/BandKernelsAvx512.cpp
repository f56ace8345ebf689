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

    /** rows[j][i] becomes rows[i][j]: pairs, then quads, then halves. */
    static void transpose (V (&rows)[8]) noexcept
    {
        V t[8], u[8];
        for (unsigned k = 0; k < 8; k += 2)
        {
            t[k] = __builtin_shufflevector (rows[k], rows[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            t[k + 1] = __builtin_shufflevector (rows[k], rows[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
        for (unsigned k = 0; k < 8; k += 4)
            for (unsigned j = 0; j < 2; ++j)
            {
                u[k + j] = __builtin_shufflevector (t[k + j], t[k + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[k + j + 2] = __builtin_shufflevector (t[k + j], t[k + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        for (unsigned k = 0; k < 4; ++k)
        {
            rows[k] = __builtin_shufflevector (u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            rows[k + 4] = __builtin_shufflevector (u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
};
} // namespace

const BandKernels avx512Kernels = kernel_body::kernelsOf<Avx512> ("avx512", true);
} // namespace engine
