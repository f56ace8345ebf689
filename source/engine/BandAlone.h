#pragma once

#include "engine/BandControl.h"
#include "engine/BandRouting.h"

#include <algorithm>

namespace engine
{
/** Mix position of each sample of a chunk: a linear ramp from the old to the new fade position. Inline, so
    it is compiled with the flags of the sample-path file that calls it. */
inline void fillMix (double* mix, float oldMix, float newMix, int len) noexcept
{
    // A band that is not fading has the same position throughout; the ramp would give exactly that.
    if (oldMix == newMix)
    {
        std::fill (mix, mix + len, (double) oldMix);
        return;
    }

    for (int i = 0; i < len; ++i)
        mix[i] = (double) oldMix + ((double) newMix - (double) oldMix) * (double) (i + 1) / (double) len;
}

/** Runs a single band over a whole block in place, chunk by chunk, its per-chunk control woven into its
    sample loops: with no other band to run beside it, its filter and its detector (a chunk ahead) are the
    recursions that overlap. Same samples as the wavefront; right is null for a one-channel buffer. A keyed
    band's detector reads the key, which must then cover the block. */
void runBandAlone (BandState& band, int rawType, float* left, float* right, int numSamples,
                   const KeyInput& key) noexcept;

/** The dynamic step for the band's input over a few chunks, on their own: updates the envelope and the
    dynamic offset and returns the offset in dB to design with. right is null for a one-channel buffer. */
float dynamicStep (BandState& band, int rawType, const float* left, const float* right,
                   int numSamples) noexcept;
} // namespace engine
