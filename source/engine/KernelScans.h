#pragma once

// The scans over whole blocks around the bands: the analyser's mixdown, the meter's peak, and envelopes in
// dB, several at once.

#include "engine/KernelPrimitives.h"

namespace engine::kernel_body
{
template <typename Isa>
void mixToMono (float* dest, const float* left, const float* right, int numSamples) noexcept
{
    using F = typename Isa::Floats;
    constexpr int w = sizeof (F) / sizeof (float);
    const F half = F{} + 0.5f;
    int i = 0;

    for (; i + w <= numSamples; i += w)
    {
        const F mono = (load<Isa, F> (left + i) + load<Isa, F> (right + i)) * half;
        __builtin_memcpy (dest + i, &mono, sizeof (mono));
    }

    for (; i < numSamples; ++i)
        dest[i] = (left[i] + right[i]) * 0.5f;
}

template <typename Isa>
void decibelEstimates (const double* values, double* estimates, int n) noexcept
{
    constexpr int W = Isa::width;

    for (int i0 = 0; i0 < n; i0 += W)
    {
        const auto x = Isa::make ([&] (unsigned j) { return i0 + (int) j < n ? values[i0 + (int) j] : 1.0; });
        const auto y = decibelsOf<Isa> (x);
        for (int j = 0; j < W && i0 + j < n; ++j)
            estimates[i0 + j] = y[j];
    }
}

/** The largest absolute finite value of one signal. */
template <typename Isa>
float peakOf (const float* samples, int numSamples) noexcept
{
    using F = typename Isa::Floats;
    using Bits = decltype (F{} < F{});
    constexpr int w = sizeof (F) / sizeof (float);
    constexpr int step = 4 * w;
    constexpr int magnitudeBits = 0x7fffffff;
    constexpr int infinityBits = 0x7f800000;

    // With the sign bit cleared, a float's bits, read as an integer, order as its magnitude does, and every
    // infinity or NaN lies above every finite value: the integer maximum is the peak, or tells that the
    // block holds a value that is not finite. Integer maxima also run on more of the processor's ports than
    // float ones. SSE2 has no maximum of 32-bit integers; there the float maximum of the magnitudes keeps the
    // same order, a NaN leaving the running value as it is. Four registers side by side, so that no maximum
    // waits for the one before.
    Bits highs[4] = {};
    int i = 0;

    for (; i + step <= numSamples; i += step)
        for (int k = 0; k < 4; ++k)
        {
            const auto magnitude = (Bits) load<Isa, F> (samples + i + k * w) & magnitudeBits;
            if constexpr (sizeof (F) == 16)
                highs[k] = (Bits) larger ((F) magnitude, (F) highs[k]);
            else
                highs[k] = larger (magnitude, highs[k]);
        }

    const auto high = larger (larger (highs[0], highs[1]), larger (highs[2], highs[3]));
    int peakBits = 0;

    for (int j = 0; j < w; ++j)
        peakBits = larger (high[j], peakBits);

    // An infinite sample would hold the meter at infinity for good; broken input is rare, so look again the
    // slow way and leave it out.
    if (peakBits >= infinityBits)
    {
        peakBits = 0;
        i = 0;
    }

    auto peak = __builtin_bit_cast(float, peakBits);

    for (; i < numSamples; ++i)
    {
        const auto x = __builtin_fabsf (samples[i]);
        if (__builtin_isfinite (x))
            peak = larger (x, peak);
    }

    return peak;
}

} // namespace engine::kernel_body
