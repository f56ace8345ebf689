#pragma once

#include "engine/BandControl.h"

namespace engine
{
/** Runs a single band over a whole block in place, chunk by chunk, its per-chunk control woven into its
    sample loops: with no other band to run beside it, its filter and its detector (a chunk ahead) are the
    recursions that overlap. Same samples as the wavefront; right is null for a one-channel buffer. */
void runBandAlone (BandState& band, int rawType, float* left, float* right, int numSamples) noexcept;
} // namespace engine
