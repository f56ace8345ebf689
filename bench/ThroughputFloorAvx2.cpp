// The engine's arithmetic at the most this processor's AVX2 units can do: eight stereo bands in four vectors
// of two, whose recursions never wait on one another (each vector filters the block's own frames, where the
// engine's bands wait on the band before), coefficients fixed and states in registers. Built with -mavx2 and
// -ffp-contract=off, as the kernels are; only to be run where the processor has AVX2.

#include "ThroughputFloor.h"

#include "engine/Sections.h"

#include <immintrin.h>

namespace throughput_floor
{
namespace
{
using V = double __attribute__ ((vector_size (32)));

constexpr int numVectors = 4;

struct Coefficients
{
    V a1, a2, a3, m0, m1, m2;
};

Coefficients coefficientsOf (const eq::Stage& st) noexcept
{
    return { V{} + st.a1, V{} + st.a2, V{} + st.a3, V{} + st.m0, V{} + st.m1, V{} + st.m2 };
}

V frameAt (const double* frames, int i) noexcept
{
    return V{ frames[2 * i], frames[2 * i + 1], frames[2 * i], frames[2 * i + 1] };
}

/** dry + (wet - dry), rounded to float and back, as every band gives its output on. */
V fullyIn (V dry, V wet) noexcept
{
    return (V) _mm256_cvtps_pd (_mm256_cvtpd_ps ((__m256d) (dry + (wet - dry))));
}

/** Each vector's bell, and with detects its detector beside it. */
template <bool detects>
void bells (const eq::Stage* stages, const eq::Stage* detectors, const double* frames, double* out,
            int numFrames) noexcept
{
    Coefficients c[numVectors], dc[numVectors];
    for (int p = 0; p < numVectors; ++p)
    {
        c[p] = coefficientsOf (stages[p]);
        if constexpr (detects)
            dc[p] = coefficientsOf (detectors[p]);
    }

    const auto attack = V{} + 0.99;
    const auto release = V{} + 0.9999;
    V ic1[numVectors]{}, ic2[numVectors]{}, d1[numVectors]{}, d2[numVectors]{}, envelope[numVectors]{};

    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = frameAt (frames, i);
        // Unrolled, so that the states can stay in registers.
#pragma GCC unroll 4
        for (int p = 0; p < numVectors; ++p)
        {
            const auto y = fullyIn (x, eq::runSection (c[p], ic1[p], ic2[p], x));
            __builtin_memcpy (out + (i * numVectors + p) * 4, &y, sizeof (y));

            if constexpr (detects)
            {
                // The louder channel's magnitude drives the envelope.
                const auto d = eq::runSection (dc[p], d1[p], d2[p], x);
                const auto a = d < 0.0 ? -d : d;
                const auto b = __builtin_shufflevector (a, a, 1, 0, 3, 2);
                const auto level = a < b ? b : a;
                const auto k = level > envelope[p] ? attack : release;
                envelope[p] = k * (envelope[p] - level) + level;
            }
        }
    }

    if constexpr (detects)
        for (int p = 0; p < numVectors; ++p)
            __builtin_memcpy (out + p * 4, &envelope[p], sizeof (V));
}
} // namespace

void staticBellsAvx2 (const eq::Stage* stages, const double* frames, double* out, int numFrames) noexcept
{
    bells<false> (stages, nullptr, frames, out, numFrames);
}

void dynamicBellsAvx2 (const eq::Stage* stages, const eq::Stage* detectors, const double* frames, double* out,
                       int numFrames) noexcept
{
    bells<true> (stages, detectors, frames, out, numFrames);
}
} // namespace throughput_floor
