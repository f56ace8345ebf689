#pragma once

#include "engine/EqDesign.h"

/** The engine's per-sample arithmetic for eight stereo bands, run as fast as the processor allows: bands
    independent of one another and states in registers. stages and detectors hold one section for each of
    the four vectors; frames holds numFrames stereo frames, left and right interleaved; out takes 16 doubles
    per frame. */
namespace throughput_floor
{
/** A bell's section, dry + (wet - dry) and the round trip to float, per band and sample. */
void staticBellsAvx2 (const eq::Stage* stages, const double* frames, double* out, int numFrames) noexcept;

/** The same, with each band's detector beside its filter: a second section, the louder channel's magnitude
    and the envelope's attack or release. */
void dynamicBellsAvx2 (const eq::Stage* stages, const eq::Stage* detectors, const double* frames, double* out,
                       int numFrames) noexcept;
} // namespace throughput_floor
