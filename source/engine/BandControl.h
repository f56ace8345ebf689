#pragma once

// What a band does once per 16-sample chunk, in this order: the glide of its settings and a new placement
// (beginChunk), then, once its detector has measured the chunk, the dynamic or static step, the design and
// the fade (finishChunk). Every route of the engine calls these two, so none can order the steps differently.
// The per-sample work is in the kernels.

#include "engine/BandKernels.h"
#include "engine/BandState.h"

#include <algorithm>
#include <cmath>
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

/** True when the band's "key" parameter says "Extern": its detector hears the side-chain. */
bool isKeyed (const BandParams& params) noexcept;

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

/** The share of the way to the target that settings glide, and a leftover offset decays, per chunk. */
constexpr float glideFactor = 0.3f;

/** The step of a band's fade per chunk. */
constexpr float fadeStep = 0.25f;

/** The glide's step of frequency, Q and gain, for a band that has not settled on its target. */
void glideTowardTarget (BandState& band) noexcept;

/** The section a band's detector hears through, at the warped corner g of its frequency: for a bell the
    band-pass at its Q (1 at the centre), for a shelf the low (low shelf) or high part of the spectrum at
    the corner. type is a kind with a gain. */
eq::Stage detectorStage (int type, float q, double g) noexcept;

/** The band's detector section designed anew for its current settings, into its cache. */
const eq::Stage& designDetectorSection (BandState& band) noexcept;

/** The band's attack and release coefficients computed anew for its current times, into its cache. */
void computeEnvelopeCoefficients (BandState& band) noexcept;

// The steps below run for every band and chunk; they are inline, so that the common case (nothing to do
// beyond a few comparisons) costs no call.

/** One chunk's glide of the current settings toward the target. */
inline void glide (BandState& band) noexcept
{
    auto& c = band.current;
    const auto& t = band.target;
    const auto& cache = band.cache;

    c.type = t.type;
    c.slope = t.slope;
    c.range = t.range;
    c.thresh = t.thresh;
    c.attack = t.attack;
    c.release = t.release;

    // Once a step toward this very target changed nothing, every further step changes nothing either.
    if (!(cache.glideSettled && cache.settledFreq == t.freq && cache.settledQ == t.q
          && cache.settledGain == t.gain))
        glideTowardTarget (band);
}

/** Takes over a new placement, with the filter state cleared. */
inline void followPlacement (BandState& band) noexcept
{
    // A new placement feeds the filters another signal: their state would be meaningless.
    if (band.current.place != band.target.place)
    {
        clearFilterState (band);
        band.current.place = band.target.place;
    }
}

/** True when a band with this range acts dynamically. */
inline bool isDynamic (float range, int rawType) noexcept
{
    return rawType <= eq::highShelf && std::abs (range) >= 0.01f;
}

/** True when the band acts dynamically in this chunk. */
inline bool isDynamic (const BandState& band, int rawType) noexcept
{
    return isDynamic (band.current.range, rawType);
}

/** The dynamic step of a band without dynamics: a leftover offset decays; only kinds with a gain keep
    designing with it. Returns the offset to design with. */
inline float staticStep (BandState& band, int rawType) noexcept
{
    band.dynamicDb = band.dynamicDb + (0.0f - band.dynamicDb) * glideFactor;
    band.envelopeDb = -120.0f;
    return rawType <= eq::highShelf ? band.dynamicDb : 0.0f;
}

/** The band's detector section for its current settings: a band-pass for a bell, the low or high part of
    the spectrum at the corner for a shelf, following the band's smoothed frequency. */
inline const eq::Stage& detectorSection (BandState& band) noexcept
{
    const auto& s = band.current;
    const auto& cache = band.cache;
    if (cache.detectorValid && cache.detectorFreq == s.freq && cache.detectorQ == s.q
        && cache.detectorType == s.type)
        return cache.detector;
    return designDetectorSection (band);
}

/** Brings the band's attack and release coefficients (in its cache) up to date with its current times. */
inline void updateEnvelopeCoefficients (BandState& band) noexcept
{
    const auto& s = band.current;
    const auto& cache = band.cache;
    if (!(cache.envelopeValid && cache.attackMs == s.attack && cache.releaseMs == s.release))
        computeEnvelopeCoefficients (band);
}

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
inline DetectorReading readingOf (const BandState& band) noexcept
{
    const auto& a = band.detectorStateA;
    const auto& b = band.detectorStateB;
    DetectorReading reading;
    reading.envelope = band.envelope;
    reading.finite = allFinite ({ a[0], a[1], b[0], b[1], band.envelope });
    return reading;
}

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

/** One chunk's step of the fade: a quarter in or out. A chunk whose old and new position are both zero
    leaves the band without share and marks it inactive, so the next block finds it idle. */
inline Fade stepFade (BandState& band) noexcept
{
    const auto oldMix = band.mix;
    const auto newMix =
        band.target.active ? std::min (oldMix + fadeStep, 1.0f) : std::max (oldMix - fadeStep, 0.0f);
    band.mix = newMix;
    band.current.active = !(newMix <= 0.0f && oldMix <= 0.0f);
    return { oldMix, newMix };
}

/** The start of a band's chunk, before its detector measures it: the glide of its settings, then a new
    placement taken over. */
inline void beginChunk (BandState& band) noexcept
{
    glide (band);
    followPlacement (band);
}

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
