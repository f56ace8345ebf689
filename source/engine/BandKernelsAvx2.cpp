// Built with -mavx2 (and without fused multiply-adds, which would round differently from the plain form);
// reached only through kernelsFor(), which checks the processor first.

#include "engine/BandKernelBody.h"

#include <immintrin.h>

namespace engine
{
namespace
{
/** AVX2: four doubles per vector. */
struct Avx2
{
    using V = double __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (32)));
    static constexpr int width = 4;

    // One conversion each way; the generic vector conversion splits into halves.
    static V roundToFloat (V v) noexcept { return (V) _mm256_cvtps_pd (_mm256_cvtpd_ps ((__m256d) v)); }

    /** The first vector of a pipeline step: the new frame in the first slot, the last vector's first slot in
        the second. */
    static V enter (V frame, V last) noexcept { return __builtin_shufflevector (frame, last, 0, 1, 4, 5); }

    // One load that fills both halves; a generic shuffle from a pair goes through memory.
    static V frame (const double* p) noexcept
    {
        __m128d pair;
        __builtin_memcpy (&pair, p, sizeof (pair));
        return (V) _mm256_broadcast_pd (&pair);
    }

    /** a where m is set, else b: one blend rather than three logic operations. */
    static V blend (decltype (V{} < V{}) m, V a, V b) noexcept
    {
        return (V) _mm256_blendv_pd ((__m256d) b, (__m256d) a, (__m256d) m);
    }

    static V swapPairs (V v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2); }

    static void finish() noexcept { asm volatile("vzeroupper" ::: "memory"); }

    template <typename F>
    static V make (F&& f) noexcept
    {
        return V{ f (0u), f (1u), f (2u), f (3u) };
    }
};
} // namespace

const BandKernels avx2Kernels = kernel_body::kernelsOf<Avx2> ("avx2", true);
} // namespace engine
