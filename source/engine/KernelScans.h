#pragma once

// The scans over whole blocks around the bands: the analyser's mixdown, the meter's peak, and the envelopes
// of all bands in dB at once.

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

/** 20 log10 (x) for a vector of positive, finite x: x = 2^e m with m within a factor of the square root of
   two from one, and ln m = 2 atanh t with t = (m - 1) / (m + 1), whose series converges within ten terms to
   well below a relative 1e-15 (|t| < 0.172). m - 1 is exact there, so the result is as close relatively near
    x = 1 as elsewhere. Other lanes may hold anything; they give anything. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V decibelsOf (typename Isa::V x) noexcept
{
    using V = typename Isa::V;
    using M = Mask<Isa>;

    const auto bits = (M) x;
    const auto mantissa = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL); // [1, 2)
    const M aboveRoot = mantissa > 1.4142135623730951;
    const auto m = select<Isa> (aboveRoot, mantissa * 0.5, mantissa);

    // The biased exponent (0 to 2047) as a double, by way of the bits of 2^52 + it.
    const auto biased = (V) ((bits >> 52) | 0x4330000000000000LL) - 4503599627370496.0;
    const auto e = biased - select<Isa> (aboveRoot, V{} + 1022.0, V{} + 1023.0);

    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    constexpr double coefficients[] = { 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                                        1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0 };
    auto series = V{} + 1.0 / 19.0;
    for (const auto c : coefficients)
        series = series * t2 + c;

    constexpr double log10Of2 = 0.30102999566398119521;
    constexpr double twoLog10OfE = 0.86858896380650365530; // 2 / ln 10
    return 20.0 * (e * log10Of2 + (t * series) * twoLog10OfE);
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
