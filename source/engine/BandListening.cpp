#include "engine/BandListening.h"

#include "engine/Sections.h"

#include <algorithm>

namespace engine
{
void designListening (eq::Cascade& cascade, const eq::BandSettings& settings, double g) noexcept
{
    auto region = settings;

    switch (settings.type)
    {
        case eq::bell:
        case eq::lowShelf:
        case eq::highShelf:
            cascade.stages[0] = detectorStage (settings.type, settings.q, g);
            cascade.numStages = 1;
            return;
        case eq::lowCut:
            region.type = eq::highCut;
            break;
        case eq::highCut:
            region.type = eq::lowCut;
            break;
        case eq::notch:
        case eq::bandpass:
        default:
            region.type = eq::bandpass;
            break;
    }

    eq::designWithFactor (cascade, region, 1.0, g);
}

void BandListening::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    heard = -1;
    fadePosition = 0;
    designValid = false;
    clearFilterState (shadow);
}

void BandListening::process (BandEngine& engine, BandState* bands, const BandParams* params, int numBands,
                             int requested, float* left, float* right, int numSamples,
                             const KeyInput& key) noexcept
{
    const auto wanted =
        requested >= 0 && requested < numBands && isSwitchedOn (params[requested]) ? requested : -1;

    if (heard < 0 && wanted < 0)
    {
        engine.process (bands, params, numBands, left, right, numSamples, key);
        return;
    }

    for (int start = 0; start < numSamples;)
    {
        // Another band (or none) starts once the fade away from the one heard is over.
        if (heard != wanted && fadePosition == 0)
        {
            heard = wanted;
            if (heard >= 0)
                begin (bands[heard], params[heard]);
        }

        auto* l = left + start;
        auto* r = right != nullptr ? right + start : nullptr;

        if (heard < 0)
        {
            engine.process (bands, params, numBands, l, r, numSamples - start, key.from (start));
            return;
        }

        const auto towardsRegion = heard == wanted;
        auto length = std::min (numSamples - start, pieceLength);

        // A fade away ends the piece, so that the next band starts without a stretch of the plain output.
        if (!towardsRegion)
            length = std::min (length, (fadePosition + chunkSize - 1) / chunkSize * chunkSize);

        runPiece (engine, bands, params, numBands, l, r, length, key.from (start), towardsRegion);
        start += length;
    }
}

void BandListening::begin (const BandState& band, const BandParams& params) noexcept
{
    shadow = BandState{};
    shadow.sampleRate = sampleRate;
    shadow.current = band.currentValid ? band.current : readTarget (params);
    shadow.target = shadow.current;
    designValid = false;
    fadePosition = 0;
}

void BandListening::runPiece (BandEngine& engine, BandState* bands, const BandParams* params, int numBands,
                              float* left, float* right, int numSamples, const KeyInput& key,
                              bool towardsRegion) noexcept
{
    const auto k = heard;

    if (k > 0)
        engine.process (bands, params, k, left, right, numSamples, key);

    std::copy (left, left + numSamples, regionLeft);
    if (right != nullptr)
        std::copy (right, right + numSamples, regionRight);

    engine.process (bands + k, params + k, numBands - k, left, right, numSamples, key);

    // The engine has read the band's target for this piece; the region glides toward the same one.
    shadow.target = bands[k].target;

    for (int c = 0; c < numSamples; c += chunkSize)
    {
        glide (shadow);
        followPlacement (shadow);

        const auto& s = shadow.current;
        if (!designValid || s.type != designed.type || s.freq != designed.freq || s.q != designed.q
            || s.slope != designed.slope)
        {
            designListening (cascade, s, eq::warp (s.freq, sampleRate));
            designed = s;
            designValid = true;
        }

        filterRegion (c, std::min (chunkSize, numSamples - c), right != nullptr);
    }

    // A NaN or infinity let in would ring in the filter forever; it starts from silence again.
    recoverFilterState (shadow);

    constexpr auto length = (float) fadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        if (towardsRegion)
            fadePosition = std::min (fadePosition + 1, fadeLength);
        else
            fadePosition = std::max (fadePosition - 1, 0);

        // The ends are exact: the region as filtered, the equalised signal as the bands gave it.
        if (fadePosition == fadeLength)
        {
            left[i] = regionLeft[i];
            if (right != nullptr)
                right[i] = regionRight[i];
        }
        else if (fadePosition > 0)
        {
            const auto mix = (float) fadePosition / length;
            left[i] += (regionLeft[i] - left[i]) * mix;
            if (right != nullptr)
                right[i] += (regionRight[i] - right[i]) * mix;
        }
    }
}

double BandListening::filterSample (double x, double (*state)[2]) const noexcept
{
    for (int s = 0; s < cascade.numStages; ++s)
    {
        const auto& st = cascade.stages[(size_t) s];
        x = st.firstOrder ? eq::runFirstOrder (st, state[s][0], x)
                          : eq::runSection (st, state[s][0], state[s][1], x);
    }
    return x;
}

void BandListening::filterRegion (int start, int numSamples, bool twoChannels) noexcept
{
    const auto routing = routingOf (shadow.current.place, twoChannels);
    auto* l = regionLeft + start;
    auto* r = regionRight + start;

    for (int i = 0; i < numSamples; ++i)
    {
        if (!twoChannels)
        {
            l[i] = routing.filtersLeft ? (float) filterSample (l[i], shadow.svfStateA) : 0.0f;
        }
        else if (routing.rebuilt)
        {
            const auto x =
                routing.side ? ((double) l[i] - (double) r[i]) * 0.5 : ((double) l[i] + (double) r[i]) * 0.5;
            const auto y = (float) filterSample (x, shadow.svfStateA);
            l[i] = y;
            r[i] = routing.side ? -y : y;
        }
        else
        {
            l[i] = routing.filtersLeft ? (float) filterSample (l[i], shadow.svfStateA) : 0.0f;
            r[i] = routing.filtersRight ? (float) filterSample (r[i], shadow.svfStateB) : 0.0f;
        }
    }
}
} // namespace engine
