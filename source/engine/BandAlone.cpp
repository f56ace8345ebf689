#include "engine/BandAlone.h"

#include "engine/Sections.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
// Two doubles side by side: the left and right channel of a stereo band share one vector register,
// so both channels cost about as much as one.
using Pair = double __attribute__ ((vector_size (16)));

template <typename T>
struct SectionState
{
    T ic1, ic2;
};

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
                x[i] = eq::runFirstOrder (st, ic1, x[i]);
        }
        else
        {
            for (int i = 0; i < len; ++i)
                x[i] = eq::runSection (st, ic1, ic2, x[i]);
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

inline float crossfade (float dry, double wet, double mix) noexcept
{
    return static_cast<float> ((double) dry + (wet - (double) dry) * mix);
}

void filterChunk (BandState& band, const eq::Cascade& c, const Routing& routing, float* left, float* right,
                  int len, const Fade& fade) noexcept
{
    double mix[chunkSize];
    fillMix (mix, fade.oldMix, fade.newMix, len);

    if (routing.rebuilt)
    {
        double x[chunkSize], other[chunkSize];
        for (int i = 0; i < len; ++i)
        {
            const auto l = (double) left[i];
            const auto r = (double) right[i];
            const auto m = (l + r) / 2.0;
            const auto s = (l - r) / 2.0;
            x[i] = routing.side ? s : m;
            other[i] = routing.side ? m : s;
        }

        runCascadeMono (c, band.svfStateA, x, len);

        for (int i = 0; i < len; ++i)
        {
            // mid: L' = M' + S, R' = M' - S; side: L' = M + S', R' = M - S'.
            const auto l = routing.side ? other[i] + x[i] : x[i] + other[i];
            const auto r = routing.side ? other[i] - x[i] : x[i] - other[i];
            left[i] = crossfade (left[i], l, mix[i]);
            right[i] = crossfade (right[i], r, mix[i]);
        }
        return;
    }

    if (routing.filtersLeft && routing.filtersRight)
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
        return;
    }

    if (!routing.filtersAny())
        return;

    auto* channel = routing.filtersLeft ? left : right;
    auto& svf = routing.filtersLeft ? band.svfStateA : band.svfStateB;

    double x[chunkSize];
    for (int i = 0; i < len; ++i)
        x[i] = channel[i];

    runCascadeMono (c, svf, x, len);

    for (int i = 0; i < len; ++i)
        channel[i] = crossfade (channel[i], x[i], mix[i]);
}

enum class Signal
{
    left,
    right,
    mid,
    side
};

template <Signal signal>
inline double pick (double l, double r) noexcept
{
    switch (signal)
    {
        case Signal::left:
            return l;
        case Signal::right:
            return r;
        case Signal::mid:
            return (l + r) / 2.0;
        case Signal::side:
            return (l - r) / 2.0;
    }
    return l;
}

/** Envelope follower shared by the detectors: holds the envelope in a register for a chunk. */
class Envelope
{
public:
    explicit Envelope (BandState& b) noexcept
        : band (b)
        , value{ b.envelope, b.envelope }
    {
        updateEnvelopeCoefficients (b);
        coefficients = Pair{ b.cache.attackCoeff, b.cache.releaseCoeff };
    }

    inline void follow (double y) noexcept
    {
        // Both outcomes at once, attack in one lane and release in the other, then a select: no branch for
        // noise to mispredict, and the choice waits for nothing but a compare.
        const Pair yy{ y, y };
        const Pair candidates = coefficients * (value - yy) + yy;
        const Pair rising = __builtin_shufflevector (candidates, candidates, 0, 0);
        const Pair falling = __builtin_shufflevector (candidates, candidates, 1, 1);
        value = yy > value ? rising : falling;
    }

    /** Stores the envelope; the detector's reading of the chunk just measured is then the band's own. */
    void finish() noexcept { band.envelope = value[0]; }

private:
    BandState& band;
    Pair value; // the envelope, in both lanes
    Pair coefficients;
};

/** Both channels through their own detector section side by side; the louder output wins. */
class StereoDetector
{
public:
    StereoDetector (BandState& b, const float* l, const float* r) noexcept
        : band (b)
        , section (detectorSection (b))
        , envelope (b)
        , ic1{ b.detectorStateA[0], b.detectorStateB[0] }
        , ic2{ b.detectorStateA[1], b.detectorStateB[1] }
        , left (l)
        , right (r)
    {
    }

    inline void operator() (int i) noexcept
    {
        const auto y = eq::runSection (section, ic1, ic2, Pair{ left[i], right[i] });
        envelope.follow (std::max (std::abs (y[0]), std::abs (y[1])));
    }

    DetectorReading finish() noexcept
    {
        band.detectorStateA[0] = ic1[0];
        band.detectorStateB[0] = ic1[1];
        band.detectorStateA[1] = ic2[0];
        band.detectorStateB[1] = ic2[1];
        envelope.finish();
        return readingOf (band);
    }

private:
    BandState& band;
    const eq::Stage section;
    Envelope envelope;
    Pair ic1, ic2;
    const float* left;
    const float* right;
};

/** One signal (a channel, mid or side) through the detector section. */
template <Signal signal>
class SignalDetector
{
public:
    SignalDetector (BandState& b, const float* l, const float* r) noexcept
        : band (b)
        , section (detectorSection (b))
        , envelope (b)
        , ic1 (b.detectorStateA[0])
        , ic2 (b.detectorStateA[1])
        , left (l)
        , right (r)
    {
    }

    inline void operator() (int i) noexcept
    {
        const auto x = pick<signal> ((double) left[i], (double) right[i]);
        envelope.follow (std::abs (eq::runSection (section, ic1, ic2, x)));
    }

    DetectorReading finish() noexcept
    {
        band.detectorStateA[0] = ic1;
        band.detectorStateA[1] = ic2;
        envelope.finish();
        return readingOf (band);
    }

private:
    BandState& band;
    const eq::Stage section;
    Envelope envelope;
    double ic1, ic2;
    const float* left;
    const float* right;
};

template <typename Detector>
DetectorReading detectChunk (Detector detector, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        detector (i);

    return detector.finish();
}

/** A single second-order section on both channels, side by side, written back with the fade. */
class StereoFilter
{
public:
    StereoFilter (BandState& b, const eq::Stage& st, float* l, float* r, const double* m) noexcept
        : band (b)
        , section (st)
        , ic1{ b.svfStateA[0][0], b.svfStateB[0][0] }
        , ic2{ b.svfStateA[0][1], b.svfStateB[0][1] }
        , left (l)
        , right (r)
        , mix (m)
    {
    }

    inline void operator() (int i) noexcept
    {
        const auto y = eq::runSection (section, ic1, ic2, Pair{ left[i], right[i] });
        left[i] = crossfade (left[i], y[0], mix[i]);
        right[i] = crossfade (right[i], y[1], mix[i]);
    }

    void finish() noexcept
    {
        band.svfStateA[0][0] = ic1[0];
        band.svfStateB[0][0] = ic1[1];
        band.svfStateA[0][1] = ic2[0];
        band.svfStateB[0][1] = ic2[1];
    }

private:
    BandState& band;
    const eq::Stage section;
    Pair ic1, ic2;
    float* left;
    float* right;
    const double* mix;
};

/** A single second-order section on one signal: a channel (state A for left, B for right), or mid or
    side (state A), rebuilt into both channels. */
template <Signal signal>
class SignalFilter
{
public:
    SignalFilter (BandState& b, const eq::Stage& st, float* l, float* r, const double* m) noexcept
        : state (signal == Signal::right ? b.svfStateB[0] : b.svfStateA[0])
        , section (st)
        , ic1 (state[0])
        , ic2 (state[1])
        , left (l)
        , right (r)
        , mix (m)
    {
    }

    inline void operator() (int i) noexcept
    {
        if constexpr (signal == Signal::left)
        {
            left[i] = crossfade (left[i], eq::runSection (section, ic1, ic2, (double) left[i]), mix[i]);
        }
        else if constexpr (signal == Signal::right)
        {
            right[i] = crossfade (right[i], eq::runSection (section, ic1, ic2, (double) right[i]), mix[i]);
        }
        else
        {
            const auto l = (double) left[i];
            const auto r = (double) right[i];
            const auto m = (l + r) / 2.0;
            const auto s = (l - r) / 2.0;

            // mid: L' = M' + S, R' = M' - S; side: L' = M + S', R' = M - S'.
            if constexpr (signal == Signal::mid)
            {
                const auto filtered = eq::runSection (section, ic1, ic2, m);
                left[i] = crossfade (left[i], filtered + s, mix[i]);
                right[i] = crossfade (right[i], filtered - s, mix[i]);
            }
            else
            {
                const auto filtered = eq::runSection (section, ic1, ic2, s);
                left[i] = crossfade (left[i], m + filtered, mix[i]);
                right[i] = crossfade (right[i], m - filtered, mix[i]);
            }
        }
    }

    void finish() noexcept
    {
        state[0] = ic1;
        state[1] = ic2;
    }

private:
    double (&state)[2];
    const eq::Stage section;
    double ic1, ic2;
    float* left;
    float* right;
    const double* mix;
};

/** For placements that have nothing to filter on a one-channel buffer. */
struct NoFilter
{
    NoFilter (BandState&, const eq::Stage&, float*, float*, const double*) noexcept {}
    inline void operator() (int) noexcept {}
    void finish() noexcept {}
};

/** A dynamic band over a block, one chunk behind its detector: while chunk c is filtered, the detector
    already measures chunk c + 1, which this band has not touched yet. The two recursions are independent,
    so the processor works on both at once; every value is computed exactly as in the plain order. */
template <typename Filter, typename Detector>
void runDynamicBlock (BandState& band, int rawType, float* left, float* right, const DetectorSignals& detect,
                      int numSamples) noexcept
{
    auto reading =
        detectChunk (Detector{ band, detect.left, detect.right }, std::min (chunkSize, numSamples));

    for (int start = 0; start < numSamples;)
    {
        const auto len = std::min (chunkSize, numSamples - start);
        const auto next = start + len;

        const auto chunk = finishChunk (band, rawType, reading);

        // A copy: designing the next chunk replaces the cached cascade.
        const auto section = chunk.cascade.stages[0];
        const auto skip = !band.current.active;

        double mix[chunkSize];
        fillMix (mix, chunk.fade.oldMix, chunk.fade.newMix, len);

        Filter filter{ band, section, left + start, right != nullptr ? right + start : nullptr, mix };

        if (next < numSamples)
        {
            beginChunk (band);

            const auto nextLen = std::min (chunkSize, numSamples - next);
            Detector detector{ band, detect.left + next, detect.right + next };

            if (skip)
            {
                for (int i = 0; i < nextLen; ++i)
                    detector (i);
            }
            else
            {
                const auto common = std::min (len, nextLen);
                for (int i = 0; i < common; ++i)
                {
                    filter (i);
                    detector (i);
                }
                for (int i = common; i < len; ++i)
                    filter (i);
                for (int i = common; i < nextLen; ++i)
                    detector (i);
            }

            reading = detector.finish();
        }
        else if (!skip)
        {
            for (int i = 0; i < len; ++i)
                filter (i);
        }

        if (!skip)
        {
            filter.finish();
            recoverFilterState (band);
        }

        start = next;
    }
}

template <typename FilterType, typename DetectorType>
struct Kinds
{
    using Filter = FilterType;
    using Detector = DetectorType;
};

/** Calls fn with the filter and detector kinds of the band's routing, so that a whole block runs with the
    per-sample choices made once. */
template <typename Fn>
void withRouting (const Routing& routing, Fn&& fn) noexcept
{
    if (routing.rebuilt)
    {
        if (routing.side)
            fn (Kinds<SignalFilter<Signal::side>, SignalDetector<Signal::side>>{});
        else
            fn (Kinds<SignalFilter<Signal::mid>, SignalDetector<Signal::mid>>{});
    }
    else if (routing.detector == DetectorInput::pair)
    {
        fn (Kinds<StereoFilter, StereoDetector>{});
    }
    else if (routing.filtersRight)
    {
        fn (Kinds<SignalFilter<Signal::right>, SignalDetector<Signal::right>>{});
    }
    else if (routing.filtersLeft)
    {
        fn (Kinds<SignalFilter<Signal::left>, SignalDetector<Signal::left>>{});
    }
    else if (routing.detector == DetectorInput::side)
    {
        fn (Kinds<NoFilter, SignalDetector<Signal::side>>{});
    }
    else
    {
        fn (Kinds<NoFilter, SignalDetector<Signal::left>>{});
    }
}

/** Whether the band's design is one second-order section: every kind but the steeper and the gentlest cuts.
 */
bool isSingleSection (const eq::BandSettings& s) noexcept
{
    return (s.type != eq::lowCut && s.type != eq::highCut) || eq::kSlopes[(size_t) s.slope] == 12;
}

/** A band without dynamics over a block: its design changes only while it glides. */
template <typename Filter>
void runStaticBlock (BandState& band, int rawType, const Routing& routing, float* left, float* right,
                     int numSamples) noexcept
{
    const auto singleSection = isSingleSection (band.current);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto len = std::min (chunkSize, numSamples - start);

        if (start > 0)
            beginChunk (band);

        const auto chunk = finishChunk (band, rawType, {});
        if (!band.current.active)
            continue;

        auto* chunkLeft = left + start;
        auto* chunkRight = right != nullptr ? right + start : nullptr;

        if (singleSection)
        {
            double mix[chunkSize];
            fillMix (mix, chunk.fade.oldMix, chunk.fade.newMix, len);

            Filter filter{ band, chunk.cascade.stages[0], chunkLeft, chunkRight, mix };
            for (int i = 0; i < len; ++i)
                filter (i);
            filter.finish();
        }
        else
        {
            filterChunk (band, chunk.cascade, routing, chunkLeft, chunkRight, len, chunk.fade);
        }

        recoverFilterState (band);
    }
}
} // namespace

void runBandAlone (BandState& band, int rawType, float* left, float* right, int numSamples,
                   const KeyInput& key) noexcept
{
    if (numSamples <= 0)
        return;

    // The first chunk of a block takes over a new placement; the target stays the same for the rest of it.
    beginChunk (band);

    const auto detect = detectorSignals (band.keyed, left, right, key);
    const auto dynamic = isDynamic (band, rawType);
    const auto routing = routingOf (band.current.place, right != nullptr);

    withRouting (routing,
                 [&] (auto kinds)
                 {
                     using K = decltype (kinds);

                     if (dynamic)
                         runDynamicBlock<typename K::Filter, typename K::Detector> (
                             band, rawType, left, right, detect, numSamples);
                     else
                         runStaticBlock<typename K::Filter> (band, rawType, routing, left, right, numSamples);
                 });
}

float dynamicStep (BandState& band, int rawType, const float* left, const float* right,
                   int numSamples) noexcept
{
    if (!isDynamic (band, rawType))
        return staticStep (band, rawType);

    const auto detect = detectorSignals (false, left, right, {});
    auto reading = readingOf (band);

    withRouting (routingOf (band.current.place, right != nullptr),
                 [&] (auto kinds)
                 {
                     using Detector = typename decltype (kinds)::Detector;
                     for (int start = 0; start < numSamples; start += chunkSize)
                         reading = detectChunk (Detector{ band, detect.left + start, detect.right + start },
                                                std::min (chunkSize, numSamples - start));
                 });

    return finishDynamicStep (band, reading);
}
} // namespace engine
