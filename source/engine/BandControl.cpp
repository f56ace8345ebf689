#include "engine/BandControl.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
constexpr double shelfDetectorDamping = 1.41421356;

inline int choiceIndex (const std::atomic<float>* p, int maxIndex) noexcept
{
    return std::clamp (static_cast<int> (p->load (std::memory_order_relaxed)), 0, maxIndex);
}

inline float load (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }
/** The warped corner of the band's current frequency, computed once per frequency. */
double warpedCorner (BandState& band) noexcept
{
    auto& cache = band.cache;

    if (!cache.warpValid || cache.warpedFreq != band.current.freq)
    {
        cache.warpedG = eq::warp (band.current.freq, band.sampleRate);
        cache.warpedFreq = band.current.freq;
        cache.warpValid = true;
    }

    return cache.warpedG;
}
} // namespace

eq::Stage detectorStage (int type, float q, double g) noexcept
{
    eq::Stage st;
    st.g = g;

    if (type == eq::bell)
    {
        st.k = q < 0.1f ? 10.0 : 1.0 / std::min ((double) q, 40.0);
        st.m0 = 0.0;
        st.m1 = st.k;
        st.m2 = 0.0;
    }
    else
    {
        st.k = shelfDetectorDamping;
        const auto lowShelf = type == eq::lowShelf;
        st.m0 = lowShelf ? 0.0 : 1.0;
        st.m1 = lowShelf ? 0.0 : -shelfDetectorDamping;
        st.m2 = lowShelf ? 1.0 : -1.0;
    }

    st.a1 = 1.0 / (1.0 + g * (g + st.k));
    st.a2 = g * st.a1;
    st.a3 = g * st.a2;
    return st;
}

const eq::Stage& designDetectorSection (BandState& band) noexcept
{
    const auto& s = band.current;
    auto& cache = band.cache;

    cache.detector = detectorStage (s.type, s.q, warpedCorner (band));
    cache.detectorFreq = s.freq;
    cache.detectorQ = s.q;
    cache.detectorType = s.type;
    cache.detectorValid = true;
    ++cache.detectorCount;
    return cache.detector;
}

void glideTowardTarget (BandState& band) noexcept
{
    auto& c = band.current;
    const auto& t = band.target;
    auto& cache = band.cache;
    const auto before = c;

    c.freq = static_cast<float> (
        std::exp (std::log ((double) c.freq)
                  + (std::log ((double) t.freq) - std::log ((double) c.freq)) * glideFactor));
    c.q = static_cast<float> (std::exp (std::log ((double) c.q)
                                        + (std::log ((double) t.q) - std::log ((double) c.q)) * glideFactor));
    c.gain = c.gain + (t.gain - c.gain) * glideFactor;

    cache.glideSettled = c.freq == before.freq && c.q == before.q && c.gain == before.gain;
    cache.settledFreq = t.freq;
    cache.settledQ = t.q;
    cache.settledGain = t.gain;
}

void clearFilterState (BandState& band) noexcept
{
    for (auto& stage : band.svfStateA)
        stage[0] = stage[1] = 0.0;
    for (auto& stage : band.svfStateB)
        stage[0] = stage[1] = 0.0;
}

/** A NaN or infinity that reached the filters would ring in their state forever; after a chunk that let
    one in, the band starts from silence again. Finite states are never touched. */
void recoverFilterState (BandState& band) noexcept
{
    auto sum = 0.0;
    for (int s = 0; s < eq::maxStages; ++s)
        sum += poison (band.svfStateA[s][0]) + poison (band.svfStateA[s][1]) + poison (band.svfStateB[s][0])
               + poison (band.svfStateB[s][1]);

    if (sum != 0.0)
        clearFilterState (band);
}

namespace
{
/** The band's cached design is the one its current settings and this gain would give. Exact comparisons on
    purpose: reuse only when the design would be the very same. */
bool designIsCurrent (const BandState& band, float gainDb) noexcept
{
    const auto& c = band.current;
    const auto& cache = band.cache;
    const auto& d = cache.designedSettings;
    return cache.designValid && c.type == d.type && c.slope == d.slope && c.freq == d.freq && c.q == d.q
           && gainDb == cache.designedGainDb;
}

/** Designs the band's cascade in place from its gain factor. Stages a shorter design no longer uses are
    cleared, so that the cascade is the one eq::design gives. */
void storeDesign (BandState& band, float gainDb, double factor) noexcept
{
    auto& cache = band.cache;
    const auto before = cache.cascade.numStages;
    const auto& c = band.current;
    if (eq::hasGain (c.type))
        eq::designGainKind (cache.cascade, c.type, eq::clampedQ (c.q), factor, warpedCorner (band));
    else
        eq::designWithFactor (cache.cascade, c, factor, warpedCorner (band));
    for (auto s = cache.cascade.numStages; s < before; ++s)
        cache.cascade.stages[(size_t) s] = eq::Stage{};
    cache.designedSettings = band.current;
    cache.designedGainDb = gainDb;
    cache.designValid = true;
    ++cache.designCount;
}
} // namespace

const eq::Cascade& designFor (BandState& band, float gainDb) noexcept
{
    BandState* const bands[] = { &band };
    designForAll (bands, &gainDb, 1);
    return band.cache.cascade;
}

void designForAll (BandState* const* bands, const float* gainsDb, int numBands) noexcept
{
    // A moving dynamic band designs anew every chunk. Its gain factor is a call of the standard library's
    // pow; taken for every band in a row, the calls overlap each other, and the sections after them too.
    constexpr int group = 8;

    for (int first = 0; first < numBands; first += group)
    {
        const auto n = std::min (group, numBands - first);
        double factors[group];
        bool design[group];

        for (int i = 0; i < n; ++i)
        {
            design[i] = !designIsCurrent (*bands[first + i], gainsDb[first + i]);
            factors[i] = design[i] && eq::hasGain (bands[first + i]->current.type)
                             ? eq::gainFactor (gainsDb[first + i])
                             : 1.0;
        }

        for (int i = 0; i < n; ++i)
            if (design[i])
                storeDesign (*bands[first + i], gainsDb[first + i], factors[i]);
    }
}

/** Attack and release coefficients of the envelope, recomputed only when the times change. */
void computeEnvelopeCoefficients (BandState& band) noexcept
{
    const auto& s = band.current;
    auto& cache = band.cache;
    const auto fs = band.sampleRate;
    cache.attackCoeff = std::exp (-1.0 / (std::max ((double) s.attack, 0.1) * 0.001 * fs));
    cache.releaseCoeff = std::exp (-1.0 / (std::max ((double) s.release, 1.0) * 0.001 * fs));
    cache.attackMs = s.attack;
    cache.releaseMs = s.release;
    cache.envelopeValid = true;
}

float envelopeDecibels (double envelope) noexcept
{
    return static_cast<float> (20.0 * std::log10 (std::max (envelope, 1.0e-7)));
}

float envelopeDecibels (double envelope, double estimate) noexcept
{
    // The logarithm's own result is as close to the exact value as the estimate is: where every value within
    // a generous margin of the estimate rounds to the same float, that float is what the logarithm would
    // give. A NaN estimate fails the test and takes the logarithm.
    const auto margin = std::abs (estimate) * (64.0 * decibelEstimateError);
    const auto low = static_cast<float> (estimate - margin);
    const auto high = static_cast<float> (estimate + margin);
    return low == high ? low : envelopeDecibels (envelope);
}

namespace
{
float offsetFor (BandState& band, float envelopeDb) noexcept
{
    const auto& s = band.current;
    band.envelopeDb = envelopeDb;

    const auto over = std::max (band.envelopeDb - s.thresh, 0.0f);
    const auto magnitude = std::min (0.75f * over, std::abs (s.range));
    band.dynamicDb = s.range < 0.0f ? -magnitude : magnitude;
    return band.dynamicDb;
}

/** A NaN or infinity from the input would stay in the detector for good: start it afresh instead. */
void clearDetector (BandState& band) noexcept
{
    band.detectorStateA[0] = band.detectorStateA[1] = 0.0;
    band.detectorStateB[0] = band.detectorStateB[1] = 0.0;
    band.envelope = 0.0;
}
} // namespace

float finishDynamicStep (BandState& band, const DetectorReading& reading) noexcept
{
    if (!reading.finite)
    {
        clearDetector (band);
        return offsetFor (band, envelopeDecibels (0.0));
    }

    band.envelope = reading.envelope;
    return offsetFor (band, envelopeDecibels (reading.envelope, reading.estimate));
}

ChunkDesign finishChunk (BandState& band, int rawType, const DetectorReading& reading) noexcept
{
    Fade fade{};
    BandState* const bands[] = { &band };
    finishChunks (bands, &rawType, &reading, 1, &fade);
    return { band.cache.cascade, fade };
}

void finishChunks (BandState* const* bands, const int* rawTypes, const DetectorReading* readings,
                   int numBands, Fade* fades) noexcept
{
    constexpr int group = 8;

    for (int first = 0; first < numBands; first += group)
    {
        const auto n = std::min (group, numBands - first);
        float gains[group];

        for (int i = 0; i < n; ++i)
        {
            auto& band = *bands[first + i];
            const auto rawType = rawTypes[first + i];
            const auto offset = isDynamic (band, rawType) ? finishDynamicStep (band, readings[first + i])
                                                          : staticStep (band, rawType);
            gains[i] = band.current.gain + offset;
        }

        designForAll (bands + first, gains, n);

        for (int i = 0; i < n; ++i)
            fades[first + i] = stepFade (*bands[first + i]);
    }
}

bool isSwitchedOn (const BandParams& p) noexcept { return load (p.used) > 0.5f && load (p.on) > 0.5f; }

bool isKeyed (const BandParams& p) noexcept { return p.key != nullptr && choiceIndex (p.key, 1) == 1; }

int rawTypeOf (const BandParams& p) noexcept { return static_cast<int> (load (p.type)); }

eq::BandSettings readTarget (const BandParams& p) noexcept
{
    eq::BandSettings s;
    s.active = load (p.used) > 0.5f && load (p.on) > 0.5f;
    s.type = choiceIndex (p.type, eq::numBandTypes - 1);
    s.freq = load (p.freq);
    s.gain = load (p.gain);
    s.q = load (p.q);
    s.slope = choiceIndex (p.slope, eq::numSlopes - 1);
    s.range = load (p.range);
    s.thresh = load (p.thresh);
    s.attack = load (p.attack);
    s.release = load (p.release);
    s.place = choiceIndex (p.place, eq::numPlacements - 1);
    return s;
}

void clearBandState (BandState& band) noexcept
{
    clearFilterState (band);
    band.detectorStateA[0] = band.detectorStateA[1] = 0.0;
    band.detectorStateB[0] = band.detectorStateB[1] = 0.0;
    band.envelope = 0.0;
    band.dynamicDb = 0.0f;
}

void prepareBand (BandState& band, const BandParams& params, double sampleRate) noexcept
{
    band.sampleRate = sampleRate;
    band.currentValid = false;
    band.idleCleared = false;
    band.cache = {};
    clearBandState (band);
    band.target = readTarget (params);
}

void goIdle (BandState& band) noexcept
{
    if (band.idleCleared)
        return;

    band.idleCleared = true;
    clearBandState (band);

    // An idle band has no share of the signal. Without this, a band that went idle across a prepareToPlay
    // would come back at full strength with cleared filters: a click.
    band.mix = 0.0f;
}
} // namespace engine
