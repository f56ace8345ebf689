#pragma once

// What a band does once per 16-sample chunk, in this order: the glide of its settings and a new placement
// (beginChunk), then, once its detector has measured the chunk, the dynamic or static step, the design and
// the fade (finishChunk). Every route of the engine calls these two, so none can order the steps differently.
// The per-sample work is in the kernels.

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

/** What a band's detector left after measuring a chunk. */
struct DetectorReading
{
    /** The envelope after the chunk. */
    double envelope = 0.0;

    /** Every detector value (states and envelope) is finite. When one is not, the band's detector state is
        cleared, and a caller that holds a copy elsewhere clears its copy. */
    bool finite = true;

    /** BandKernels::decibelEstimates of the envelope floored as envelopeDecibels floors it, or NaN, which
        takes the logarithm. */
    double estimate = __builtin_nan ("");
};

/** The reading of a detector whose values are the band's own. */
DetectorReading readingOf (const BandState& band) noexcept;

/** After the detector has measured a chunk: turns its reading into the band's offset and returns it. */
float finishDynamicStep (BandState& band, const DetectorReading& reading) noexcept;

/** The envelope in dB as the dynamic step takes it: 20 log10 of the envelope floored at 1e-7, as a float. */
float envelopeDecibels (double envelope) noexcept;

/** The same from an estimate within decibelEstimateError: the logarithm is taken only where a value that
   close could round to another float. */
float envelopeDecibels (double envelope, double estimate) noexcept;

/** The band's cascade for its current settings and the given gain; the same as eq::design gives. */
const eq::Cascade& designFor (BandState& band, float gainDb) noexcept;

/** designFor() for several bands at once, each at its own gain, into their caches: the designs' gain factors
    (their one transcendental call) are taken side by side, then the sections. */
void designForAll (BandState* const* bands, const float* gainsDb, int numBands) noexcept;

/** One chunk's step of the fade: a quarter in or out; marks the band inactive when it has no share. */
Fade stepFade (BandState& band) noexcept;

/** The start of a band's chunk, before its detector measures it: the glide of its settings, then a new
    placement taken over. */
void beginChunk (BandState& band) noexcept;

/** A chunk's design and the band's fade over it. */
struct ChunkDesign
{
    const eq::Cascade& cascade;
    Fade fade;
};

/** The end of a band's chunk control, after its detector has measured the chunk (reading is ignored for a
    band that does not act dynamically): the dynamic or static step, the design at the band's gain plus the
    offset, and the step of the fade. The cascade is the band's cached one, valid until the next design. */
ChunkDesign finishChunk (BandState& band, int rawType, const DetectorReading& reading) noexcept;

/** finishChunk() for several bands at once, in the same order for each band, their designs made together
    (see designForAll); each band's fade goes to fades. */
void finishChunks (BandState* const* bands, const int* rawTypes, const DetectorReading* readings,
                   int numBands, Fade* fades) noexcept;

/** Starts the filters afresh when a non-finite value reached their state. */
void recoverFilterState (BandState& band) noexcept;
} // namespace engine
