#include "engine/BandKernelBody.h"

#include <emmintrin.h>

namespace engine
{
namespace
{
/** SSE2: two doubles per vector, on every x86-64 processor. */
struct Baseline
{
    using V = double __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (16)));
    static constexpr int width = 2;

    // One conversion each way; the generic vector conversion splits into halves.
    static V roundToFloat (V v) noexcept { return (V) _mm_cvtps_pd (_mm_cvtpd_ps ((__m128d) v)); }

    /** The first vector of a pipeline step: the new frame in the first band's lanes. */
    static V enter (V frame, V) noexcept { return frame; }

    static V frame (const double* p) noexcept { return kernel_body::load<Baseline> (p); }

    static V swapPairs (V v) noexcept { return __builtin_shufflevector (v, v, 1, 0); }

    /** SSE code leaves no upper register halves behind. */
    static void finish() noexcept {}

    template <typename F>
    static V make (F&& f) noexcept
    {
        return V{ f (0u), f (1u) };
    }
};
} // namespace

const BandKernels baselineKernels = kernel_body::kernelsOf<Baseline> ("baseline", false);
} // namespace engine
