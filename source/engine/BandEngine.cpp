#include "engine/BandEngine.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
// Two doubles side by side: the left and right channel of a stereo band share one vector register,
// so both channels cost about as much as one.
using Pair = double __attribute__ ((vector_size (16)));

constexpr float glideFactor = 0.3f;
constexpr float fadeStep = 0.25f;
constexpr double shelfDetectorDamping = 1.41421356;
constexpr double pi = 3.14159265358979323846;

inline int choiceIndex (const std::atomic<float>* p, int maxIndex) noexcept
{
    return std::clamp (static_cast<int> (p->load (std::memory_order_relaxed)), 0, maxIndex);
}

inline float load (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }

template <typename T>
struct SectionState
{
    T ic1, ic2;
};

/** One sample through a second-order section; the equations are written exactly once so that every
    path (scalar, paired, detector) rounds the same way. */
template <typename T>
inline T runSection (const eq::Stage& st, T& ic1, T& ic2, T x) noexcept
{
    const T u = x - ic2;
    const T band = st.a1 * ic1 + st.a2 * u;
    const T low = ic2 + st.a2 * ic1 + st.a3 * u;
    ic1 = 2.0 * band - ic1;
    ic2 = 2.0 * low - ic2;
    return st.m0 * x + st.m1 * band + st.m2 * low;
}

template <typename T>
inline T runFirstOrder (const eq::Stage& st, T& s, T x) noexcept
{
    const T v = (x - s) * st.onePoleG;
    const T lp = s + v;
    s = lp + v;
    return st.highpass ? x - lp : lp;
}

/** Runs every stage of the cascade over a chunk held in x, stage after stage. Each stage sees the same
    inputs in the same order as it would sample by sample, so the result is identical. */
template <typename T>
void runCascade (const eq::Cascade& c, SectionState<T>* state, T* x, int len) noexcept
{
    for (int s = 0; s < c.numStages; ++s)
    {
        const auto& st = c.stages[(size_t) s];
        auto ic1 = state[s].ic1;
        auto ic2 = state[s].ic2;

        if (st.firstOrder)
        {
            for (int i = 0; i < len; ++i)
                x[i] = runFirstOrder (st, ic1, x[i]);
        }
        else
        {
            for (int i = 0; i < len; ++i)
                x[i] = runSection (st, ic1, ic2, x[i]);
        }

        state[s].ic1 = ic1;
        state[s].ic2 = ic2;
    }
}

void runCascadeMono (const eq::Cascade& c, double (&svf)[eq::maxStages][2], double* x, int len) noexcept
{
    SectionState<double> state[eq::maxStages];
    for (int s = 0; s < c.numStages; ++s)
        state[s] = { svf[s][0], svf[s][1] };

    runCascade (c, state, x, len);

    for (int s = 0; s < c.numStages; ++s)
    {
        svf[s][0] = state[s].ic1;
        svf[s][1] = state[s].ic2;
    }
}

void runCascadeStereo (const eq::Cascade& c, BandState& band, Pair* x, int len) noexcept
{
    SectionState<Pair> state[eq::maxStages];
    for (int s = 0; s < c.numStages; ++s)
        state[s] = { Pair{ band.svfStateA[s][0], band.svfStateB[s][0] },
                     Pair{ band.svfStateA[s][1], band.svfStateB[s][1] } };

    runCascade (c, state, x, len);

    for (int s = 0; s < c.numStages; ++s)
    {
        band.svfStateA[s][0] = state[s].ic1[0];
        band.svfStateB[s][0] = state[s].ic1[1];
        band.svfStateA[s][1] = state[s].ic2[0];
        band.svfStateB[s][1] = state[s].ic2[1];
    }
}

/** Mix position of each sample of a chunk: a linear ramp from the old to the new fade position. */
void fillMix (double* mix, float oldMix, float newMix, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        mix[i] = (double) oldMix + ((double) newMix - (double) oldMix) * (double) (i + 1) / (double) len;
}

inline float crossfade (float dry, double wet, double mix) noexcept
{
    return static_cast<float> ((double) dry + (wet - (double) dry) * mix);
}

void filterChunk (BandState& band, const eq::Cascade& c, float* left, float* right, int len, float oldMix,
                  float newMix) noexcept
{
    double mix[chunkSize];
    fillMix (mix, oldMix, newMix, len);

    const auto place = band.current.place;

    if (right == nullptr)
    {
        // One channel: right and side have nothing to work on; mid acts like left.
        if (place == eq::right || place == eq::side)
            return;

        double x[chunkSize];
        for (int i = 0; i < len; ++i)
            x[i] = left[i];

        runCascadeMono (c, band.svfStateA, x, len);

        for (int i = 0; i < len; ++i)
            left[i] = crossfade (left[i], x[i], mix[i]);

        return;
    }

    switch (place)
    {
        case eq::stereo:
        {
            Pair x[chunkSize];
            for (int i = 0; i < len; ++i)
                x[i] = Pair{ left[i], right[i] };

            runCascadeStereo (c, band, x, len);

            for (int i = 0; i < len; ++i)
            {
                left[i] = crossfade (left[i], x[i][0], mix[i]);
                right[i] = crossfade (right[i], x[i][1], mix[i]);
            }
            break;
        }
        case eq::left:
        case eq::right:
        {
            auto* channel = place == eq::left ? left : right;
            auto& svf = place == eq::left ? band.svfStateA : band.svfStateB;

            double x[chunkSize];
            for (int i = 0; i < len; ++i)
                x[i] = channel[i];

            runCascadeMono (c, svf, x, len);

            for (int i = 0; i < len; ++i)
                channel[i] = crossfade (channel[i], x[i], mix[i]);
            break;
        }
        case eq::mid:
        case eq::side:
        {
            double x[chunkSize], other[chunkSize];
            for (int i = 0; i < len; ++i)
            {
                const auto l = (double) left[i];
                const auto r = (double) right[i];
                const auto m = (l + r) / 2.0;
                const auto s = (l - r) / 2.0;
                x[i] = place == eq::mid ? m : s;
                other[i] = place == eq::mid ? s : m;
            }

            runCascadeMono (c, band.svfStateA, x, len);

            for (int i = 0; i < len; ++i)
            {
                // mid: L' = M' + S, R' = M' - S; side: L' = M + S', R' = M - S'.
                const auto l = place == eq::mid ? x[i] + other[i] : other[i] + x[i];
                const auto r = place == eq::mid ? x[i] - other[i] : other[i] - x[i];
                left[i] = crossfade (left[i], l, mix[i]);
                right[i] = crossfade (right[i], r, mix[i]);
            }
            break;
        }
        default:
            break;
    }
}

/** The detector section follows the band's smoothed frequency: a band-pass for a bell, the low or high
    part of the spectrum at the corner for a shelf. */
eq::Stage detectorSection (const eq::BandSettings& s, double sampleRate) noexcept
{
    const auto freq = (double) s.freq;
    const auto fc = freq < 10.0 ? 10.0 : std::min (freq, 0.49 * sampleRate);
    const auto g = std::tan (pi * fc / sampleRate);

    eq::Stage st;
    st.g = g;

    if (s.type == eq::bell)
    {
        st.k = s.q < 0.1f ? 10.0 : 1.0 / std::min ((double) s.q, 40.0);
        st.m0 = 0.0;
        st.m1 = st.k;
        st.m2 = 0.0;
    }
    else
    {
        st.k = shelfDetectorDamping;
        const auto lowShelf = s.type == eq::lowShelf;
        st.m0 = lowShelf ? 0.0 : 1.0;
        st.m1 = lowShelf ? 0.0 : -shelfDetectorDamping;
        st.m2 = lowShelf ? 1.0 : -1.0;
    }

    st.a1 = 1.0 / (1.0 + g * (g + st.k));
    st.a2 = g * st.a1;
    st.a3 = g * st.a2;
    return st;
}

void glide (BandState& band) noexcept
{
    auto& c = band.current;
    const auto& t = band.target;

    c.freq = static_cast<float> (
        std::exp (std::log ((double) c.freq)
                  + (std::log ((double) t.freq) - std::log ((double) c.freq)) * glideFactor));
    c.q = static_cast<float> (std::exp (std::log ((double) c.q)
                                        + (std::log ((double) t.q) - std::log ((double) c.q)) * glideFactor));
    c.gain = c.gain + (t.gain - c.gain) * glideFactor;
    c.type = t.type;
    c.slope = t.slope;
    c.range = t.range;
    c.thresh = t.thresh;
    c.attack = t.attack;
    c.release = t.release;
}

void clearFilterState (BandState& band) noexcept
{
    for (auto& stage : band.svfStateA)
        stage[0] = stage[1] = 0.0;
    for (auto& stage : band.svfStateB)
        stage[0] = stage[1] = 0.0;
}

const eq::Cascade& designFor (BandState& band, float gainDb) noexcept
{
    const auto& c = band.current;
    const auto& d = band.designedSettings;

    // Exact comparisons on purpose: reuse only when the design would be the very same.
    const auto same = band.designValid && c.type == d.type && c.slope == d.slope && c.freq == d.freq
                      && c.q == d.q && gainDb == band.designedGainDb;

    if (!same)
    {
        band.cascade = eq::design (c, gainDb, band.sampleRate);
        band.designedSettings = c;
        band.designedGainDb = gainDb;
        band.designValid = true;
    }

    return band.cascade;
}
} // namespace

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
    band.designValid = false;
    clearBandState (band);
    band.target = readTarget (params);
}

float dynamicStep (BandState& band, int rawType, const float* left, const float* right,
                   int numSamples) noexcept
{
    const auto& s = band.current;

    if (rawType > eq::highShelf || std::abs (s.range) < 0.01f)
    {
        // Static: a leftover offset decays, and only kinds with a gain keep designing with it.
        band.dynamicDb = band.dynamicDb + (0.0f - band.dynamicDb) * glideFactor;
        band.envelopeDb = -120.0f;
        return rawType <= eq::highShelf ? band.dynamicDb : 0.0f;
    }

    const auto fs = band.sampleRate;
    const auto detector = detectorSection (s, fs);

    // The envelope coefficients are constant over the chunk.
    const auto attackCoeff = std::exp (-1.0 / (std::max ((double) s.attack, 0.1) * 0.001 * fs));
    const auto releaseCoeff = std::exp (-1.0 / (std::max ((double) s.release, 1.0) * 0.001 * fs));

    auto envelope = band.envelope;
    auto& a = band.detectorStateA;
    auto& b = band.detectorStateB;

    auto follow = [&envelope, attackCoeff, releaseCoeff] (double y) noexcept
    {
        const auto c = y > envelope ? attackCoeff : releaseCoeff;
        envelope = c * (envelope - y) + y;
    };

    if (s.place == eq::stereo && right != nullptr)
    {
        Pair ic1{ a[0], b[0] };
        Pair ic2{ a[1], b[1] };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = runSection (detector, ic1, ic2, Pair{ left[i], right[i] });
            follow (std::max (std::abs (y[0]), std::abs (y[1])));
        }

        a[0] = ic1[0];
        b[0] = ic1[1];
        a[1] = ic2[0];
        b[1] = ic2[1];
    }
    else
    {
        auto ic1 = a[0];
        auto ic2 = a[1];
        const auto* r = right != nullptr ? right : left;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = (double) left[i];
            const auto rr = (double) r[i];
            double x = l;

            switch (s.place)
            {
                case eq::right:
                    x = rr;
                    break;
                case eq::mid:
                    x = (l + rr) / 2.0;
                    break;
                case eq::side:
                    x = (l - rr) / 2.0;
                    break;
                default:
                    break;
            }

            follow (std::abs (runSection (detector, ic1, ic2, x)));
        }

        a[0] = ic1;
        a[1] = ic2;
    }

    band.envelope = envelope;
    band.envelopeDb = static_cast<float> (20.0 * std::log10 (std::max (envelope, 1.0e-7)));

    const auto over = std::max (band.envelopeDb - s.thresh, 0.0f);
    const auto magnitude = std::min (0.75f * over, std::abs (s.range));
    band.dynamicDb = s.range < 0.0f ? -magnitude : magnitude;
    return band.dynamicDb;
}

void processBand (BandState& band, const BandParams& params, float* left, float* right,
                  int numSamples) noexcept
{
    const auto rawType = static_cast<int> (load (params.type));
    band.target = readTarget (params);

    if (!band.currentValid)
    {
        band.current = band.target;
        band.currentValid = true;
    }

    if (!band.target.active && !band.current.active)
    {
        clearBandState (band);

        // An idle band has no share of the signal. Without this, a band that went idle across a
        // prepareToPlay would come back at full strength with cleared filters: a click.
        band.mix = 0.0f;
        return;
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto len = std::min (chunkSize, numSamples - start);

        glide (band);

        // A new placement feeds the filters another signal: their state would be meaningless.
        if (band.current.place != band.target.place)
        {
            clearFilterState (band);
            band.current.place = band.target.place;
        }

        auto* chunkLeft = left + start;
        auto* chunkRight = right != nullptr ? right + start : nullptr;

        const auto offset = dynamicStep (band, rawType, chunkLeft, chunkRight, len);
        const auto& cascade = designFor (band, band.current.gain + offset);

        const auto oldMix = band.mix;
        const auto newMix =
            band.target.active ? std::min (oldMix + fadeStep, 1.0f) : std::max (oldMix - fadeStep, 0.0f);
        band.mix = newMix;

        if (newMix <= 0.0f && oldMix <= 0.0f)
        {
            band.current.active = false;
            continue;
        }

        band.current.active = true;
        filterChunk (band, cascade, chunkLeft, chunkRight, len, oldMix, newMix);
    }
}
} // namespace engine
