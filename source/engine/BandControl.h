#pragma once

// What a band does once per 16-sample chunk: glide, placement, the control side of the dynamic step, the
// design and the fade. The per-sample work is in the kernels.

#include "engine/BandKernels.h"
#include "engine/BandState.h"

#include <initializer_list>

namespace engine
{
/** The band's fade position at the start and the end of a chunk. */
struct Fade
{
    float oldMix, newMix;

    /** In at full strength from the start of the chunk to its end. */
    bool fullyIn() const noexcept { return oldMix == 1.0f && newMix == 1.0f; }
};

/** The band's target settings as its parameters hold them now. */
eq::BandSettings readTarget (const BandParams& params) noexcept;

/** True when the band's "used" and "on" parameters are both set. */
bool isSwitchedOn (const BandParams& params) noexcept;

/** The band's type index as its parameter holds it, not clamped. */
int rawTypeOf (const BandParams& params) noexcept;

/** Zero for a finite value, NaN for NaN or infinity: summed over a state, one compare tells whether all of
    it is finite, without a branch per value. */
inline double poison (double v) noexcept { return v * 0.0; }

/** True when every value is finite. */
inline bool allFinite (std::initializer_list<double> values) noexcept
{
    auto sum = 0.0;
    for (auto v : values)
        sum += poison (v);
    return sum == 0.0;
}

/** Clears the filter, detector and envelope state of a band. */
void clearBandState (BandState& band) noexcept;

/** Clears the filter state only. */
void clearFilterState (BandState& band) noexcept;

/** Puts a band that neither plays nor fades into its idle state: state cleared, no share of the signal. */
void goIdle (BandState& band) noexcept;

/** Sets the band up for a new sample rate: state cleared, target re-read, current re-initialised at the next
    block. */
void prepareBand (BandState& band, const BandParams& params, double sampleRate) noexcept;

/** One chunk's glide of the current settings toward the target. */
void glide (BandState& band) noexcept;

/** Takes over a new placement, with the filter state cleared. */
void followPlacement (BandState& band) noexcept;

/** True when the band acts dynamically in this chunk. */
bool isDynamic (const BandState& band, int rawType) noexcept;

/** True when a band with this range acts dynamically. */
bool isDynamic (float range, int rawType) noexcept;

/** The dynamic step of a band without dynamics: a leftover offset decays. Returns the offset to design with.
 */
float staticStep (BandState& band, int rawType) noexcept;

/** The band's detector section for its current settings. */
const eq::Stage& detectorSection (BandState& band) noexcept;

/** Brings the band's attack and release coefficients (in its cache) up to date with its current times. */
void updateEnvelopeCoefficients (BandState& band) noexcept;

/** After the detector has measured a chunk: turns the envelope into the band's offset and returns it. */
float finishDynamicStep (BandState& band) noexcept;

/** The same for a detector whose values the caller holds elsewhere: the envelope after the chunk, and
    whether every detector value (states and envelope) is finite. When one is not, the band's detector state
    is cleared, and the caller clears its copy. estimate is BandKernels::decibelEstimates of the envelope
    floored as envelopeDecibels floors it. */
float finishDynamicStep (BandState& band, double envelope, bool finite, double estimate) noexcept;

/** The envelope in dB as the dynamic step takes it: 20 log10 of the envelope floored at 1e-7, as a float. */
float envelopeDecibels (double envelope) noexcept;

/** The same from an estimate within decibelEstimateError: the logarithm is taken only where a value that
   close could round to another float. */
float envelopeDecibels (double envelope, double estimate) noexcept;

/** The band's cascade for its current settings and the given gain; the same as eq::design gives. */
const eq::Cascade& designFor (BandState& band, float gainDb) noexcept;

/** One chunk's step of the fade: a quarter in or out; marks the band inactive when it has no share. */
Fade stepFade (BandState& band) noexcept;

/** Starts the filters afresh when a non-finite value reached their state. */
void recoverFilterState (BandState& band) noexcept;
} // namespace engine
