#include "engine/BandEngine.h"

#include "engine/BandAlone.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
/** The sample as the buffer between two bands holds it: every band hands on float samples, so the work
    buffer keeps them rounded to float and the next band sees exactly what it would see in the buffer. */
inline double asStored (double x) noexcept { return (double) static_cast<float> (x); }

/** A band's share of the signal: dry + (wet - dry) * mix, rounded as the buffer stores it. While the band
    is fully in, the multiply by one is left out; the sum stays, since dry + (wet - dry) is not always wet. */
inline double crossfade (double dry, double wet, double mix, bool fullyIn) noexcept
{
    return asStored (fullyIn ? dry + (wet - dry) : dry + (wet - dry) * mix);
}

void blendInto (double* out, const double* wet, const double* mix, bool fullyIn, int len) noexcept
{
    if (fullyIn)
    {
        for (int i = 0; i < len; ++i)
            out[i] = asStored (out[i] + (wet[i] - out[i]));
    }
    else
    {
        for (int i = 0; i < len; ++i)
            out[i] = asStored (out[i] + (wet[i] - out[i]) * mix[i]);
    }
}

/** The detector of a band for one chunk; right is the left channel again on a one-channel buffer. A
    single detector signal is given to the kernel twice, the second time with a copy of its state. */
DetectorLane detectorLaneFor (BandState& band, const double* left, const double* right, bool twoChannels,
                              double* signal, double* spareState, int len) noexcept
{
    updateEnvelopeCoefficients (band);

    DetectorLane lane;
    lane.section = &detectorSection (band);
    lane.stateA = band.detectorStateA;
    lane.envelope = &band.envelope;
    lane.attackCoeff = band.cache.attackCoeff;
    lane.releaseCoeff = band.cache.releaseCoeff;

    const auto place = band.current.place;

    if (place == eq::stereo && twoChannels)
    {
        lane.signalA = left;
        lane.signalB = right;
        lane.stateB = band.detectorStateB;
        return lane;
    }

    const double* x = left;

    if (place == eq::right)
    {
        x = right;
    }
    else if (place == eq::mid)
    {
        for (int i = 0; i < len; ++i)
            signal[i] = (left[i] + right[i]) / 2.0;
        x = signal;
    }
    else if (place == eq::side)
    {
        for (int i = 0; i < len; ++i)
            signal[i] = (left[i] - right[i]) / 2.0;
        x = signal;
    }

    lane.signalA = lane.signalB = x;
    spareState[0] = band.detectorStateA[0];
    spareState[1] = band.detectorStateA[1];
    lane.stateB = spareState;
    return lane;
}
} // namespace

void BandEngine::prepare (KernelPath path) noexcept { kernels = &kernelsFor (path); }

void BandEngine::process (BandState* bands, const BandParams* params, int numBands, float* left, float* right,
                          int numSamples) noexcept
{
    numRunning = 0;

    for (int b = 0; b < std::min (numBands, maxBands); ++b)
    {
        auto& band = bands[b];
        const auto& p = params[b];

        // An idle band that stays switched off needs nothing but its switches read.
        if (band.currentValid && !band.current.active && !isSwitchedOn (p))
        {
            band.target.active = false;
            goIdle (band);
            continue;
        }

        const auto rawType = rawTypeOf (p);
        band.target = readTarget (p);

        if (!band.currentValid)
        {
            band.current = band.target;
            band.currentValid = true;
        }

        if (!band.target.active && !band.current.active)
        {
            goIdle (band);
            continue;
        }

        band.idleCleared = false;
        running[numRunning] = &band;
        rawTypes[numRunning] = rawType;
        ++numRunning;
    }

    if (numRunning == 0 || numSamples <= 0)
        return;

    twoChannels = right != nullptr;

    // A band alone has nothing to run beside: its own order, with its detector a chunk ahead of its
    // filter, is the faster one.
    if (numRunning == 1)
    {
        runBandAlone (*running[0], rawTypes[0], left, right, numSamples);
        return;
    }

    // Bands that stay as they are for the whole block need no work per chunk: the kernels run them as a
    // pipeline on their own. It fills and drains over numRunning - 1 steps in which some bands have nothing
    // to do, and pays only when the block is long enough for that to be small beside the steps in which
    // every band works. The factors follow the benchmarks: settled bands gain more from running side by side
    // than changing ones.
    const auto numChunks = (numSamples + chunkSize - 1) / chunkSize;
    const auto fillSteps = numRunning - 1;

    if (numSamples % chunkSize == 0 && numChunks >= 2 * fillSteps && collectSteadyBands())
    {
        for (int start = 0; start < numSamples; start += spanFrames)
            runSteadySpan (left + start, twoChannels ? right + start : nullptr,
                           std::min (spanFrames, numSamples - start));
        return;
    }

    // Band after band, each over the whole block, in its own order.
    if (!kernels->changingBandsSideBySide || numChunks < 4 * fillSteps)
    {
        for (int r = 0; r < numRunning; ++r)
            runBandAlone (*running[r], rawTypes[r], left, right, numSamples);
        return;
    }

    // Spans are whole numbers of chunks, so the chunks fall where they would in one pass over the block.
    for (int start = 0; start < numSamples; start += spanFrames)
        runSpan (left + start, twoChannels ? right + start : nullptr,
                 std::min (spanFrames, numSamples - start));
}

bool BandEngine::collectSteadyBands() noexcept
{
    numSteadyBands = 0;

    for (int r = 0; r < numRunning; ++r)
    {
        auto& band = *running[r];
        const auto& c = band.current;
        const auto& t = band.target;
        const auto& cache = band.cache;

        // Every chunk of the block would leave the band as it is: the glide has settled on this very target,
        // no setting changes, the fade is complete, no leftover dynamic offset decays.
        const auto steady =
            t.active && c.active && band.mix == 1.0f && cache.glideSettled && cache.settledFreq == t.freq
            && cache.settledQ == t.q && cache.settledGain == t.gain && c.type == t.type && c.slope == t.slope
            && c.range == t.range && c.thresh == t.thresh && c.attack == t.attack && c.release == t.release
            && c.place == t.place && !isDynamic (band, rawTypes[r]) && band.dynamicDb == 0.0f
            && !std::signbit (band.dynamicDb) && band.envelopeDb == -120.0f;

        // Mid and side are rebuilt from both channels; they take the general way.
        const auto place = c.place;
        if (!steady || (twoChannels && (place == eq::mid || place == eq::side)))
            return false;

        // On one channel right and side have nothing to work on; mid acts like left.
        const auto left = place == eq::stereo || place == eq::left || place == eq::mid;
        const auto right = twoChannels && (place == eq::stereo || place == eq::right);
        if (!left && !right)
            continue;

        // The design every chunk would reuse; the offset of a static band without leftover is zero.
        const auto& cascade = designFor (band, c.gain + 0.0f);

        auto& s = steadyBands[numSteadyBands];
        s.stages = cascade.stages.data();
        s.numStages = cascade.numStages;
        s.stateA = band.svfStateA;
        s.stateB = band.svfStateB;
        s.left = left;
        s.right = right;
        ++numSteadyBands;
    }

    return true;
}

void BandEngine::runSteadySpan (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = twoChannels ? right[i] : 0.0;
    }

    if (kernels->pipeline (steadyBands, numSteadyBands, frames, left, twoChannels ? right : nullptr,
                           numSamples))
        return;

    // A filter state turned non-finite somewhere in the span: again, band after band, where a band starts
    // afresh after the chunk that let the value in. The frames still hold the span's input as it came.
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = static_cast<float> (frames[2 * i]);
        if (twoChannels)
            right[i] = static_cast<float> (frames[2 * i + 1]);
    }

    for (int r = 0; r < numRunning; ++r)
        runBandAlone (*running[r], rawTypes[r], left, right, numSamples);
}

void BandEngine::runSpan (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        workLeft[i] = left[i];

    if (twoChannels)
        for (int i = 0; i < numSamples; ++i)
            workRight[i] = right[i];

    const auto numChunks = (numSamples + chunkSize - 1) / chunkSize;
    const auto lastLength = numSamples - (numChunks - 1) * chunkSize;
    Job jobs[maxBands];

    // Step s: running band r works on chunk s - r, whose input band r - 1 finished in step s - 1.
    for (int step = 0; step < numChunks + numRunning - 1; ++step)
    {
        const auto first = std::max (0, step - numChunks + 1);
        const auto last = std::min (numRunning - 1, step);

        numDetectorLanes = 0;
        shortDetector = false;

        for (int r = first; r <= last; ++r)
        {
            auto& job = jobs[r];
            job.band = running[r];
            job.rawType = rawTypes[r];
            job.start = (step - r) * chunkSize;
            job.length = std::min (chunkSize, numSamples - job.start);
            startChunk (job, r);
        }

        if (numDetectorLanes > 0)
            kernels->detect (detectorLanes, numDetectorLanes, chunkSize);
        if (shortDetector)
            kernels->detect (&shortDetectorLane, 1, lastLength);

        numFilterLanes = 0;
        numShortFilterLanes = 0;

        for (int r = first; r <= last; ++r)
            designChunk (jobs[r], r);

        if (numFilterLanes > 0)
            kernels->filter (filterLanes, numFilterLanes, chunkSize);
        if (numShortFilterLanes > 0)
            kernels->filter (shortFilterLanes, numShortFilterLanes, lastLength);

        for (int r = first; r <= last; ++r)
            if (jobs[r].filtered)
                writeChunk (jobs[r], r);
    }

    for (int i = 0; i < numSamples; ++i)
        left[i] = static_cast<float> (workLeft[i]);

    if (twoChannels)
        for (int i = 0; i < numSamples; ++i)
            right[i] = static_cast<float> (workRight[i]);
}

void BandEngine::startChunk (Job& job, int slot) noexcept
{
    auto& band = *job.band;
    glide (band);
    followPlacement (band);

    job.dynamic = isDynamic (band, job.rawType);
    if (!job.dynamic)
        return;

    const auto* l = workLeft + job.start;
    const auto* r = twoChannels ? workRight + job.start : l;
    const auto lane = detectorLaneFor (band, l, r, twoChannels, detectorSignals[slot],
                                       detectorSpareState[slot], job.length);

    if (job.length < chunkSize)
    {
        shortDetectorLane = lane;
        shortDetector = true;
    }
    else
    {
        detectorLanes[numDetectorLanes++] = lane;
    }
}

void BandEngine::designChunk (Job& job, int slot) noexcept
{
    auto& band = *job.band;
    const auto offset = job.dynamic ? finishDynamicStep (band) : staticStep (band, job.rawType);
    job.cascade = &designFor (band, band.current.gain + offset);
    job.fade = stepFade (band);
    job.filtered = band.current.active;

    if (!job.filtered)
        return;

    const auto place = band.current.place;
    auto* l = workLeft + job.start;
    auto* r = workRight + job.start;
    const auto len = job.length;

    // A band fully in that works on the channels themselves (not on mid or side) filters them where they
    // lie, and the kernel blends it there. The kernels read and write whole chunks, so a short last chunk
    // takes a copy.
    const auto onChannels = twoChannels ? place == eq::stereo || place == eq::left || place == eq::right
                                        : place != eq::right && place != eq::side;
    job.blendedInPlace = onChannels && job.fade.fullyIn() && len == chunkSize;

    auto addLane = [&] (double (*state)[2], int signal) -> double*
    {
        const FilterLane lane{ job.cascade->stages.data(), job.cascade->numStages, state,
                               laneSignals[slot][signal] };
        if (len < chunkSize)
            shortFilterLanes[numShortFilterLanes++] = lane;
        else
            filterLanes[numFilterLanes++] = lane;
        return lane.signal;
    };

    auto addChannelLane = [&] (double (*state)[2], double* channel, int signal)
    {
        if (job.blendedInPlace)
            filterLanes[numFilterLanes++] = { job.cascade->stages.data(), job.cascade->numStages, state,
                                              channel, true };
        else
            std::copy (channel, channel + len, addLane (state, signal));
    };

    if (!twoChannels)
    {
        // One channel: right and side have nothing to work on; mid acts like left.
        if (place != eq::right && place != eq::side)
            addChannelLane (band.svfStateA, l, 0);
        return;
    }

    switch (place)
    {
        case eq::stereo:
            addChannelLane (band.svfStateA, l, 0);
            addChannelLane (band.svfStateB, r, 1);
            break;
        case eq::left:
            addChannelLane (band.svfStateA, l, 0);
            break;
        case eq::right:
            addChannelLane (band.svfStateB, r, 1);
            break;
        case eq::mid:
        {
            auto* x = addLane (band.svfStateA, 0);
            for (int i = 0; i < len; ++i)
                x[i] = (l[i] + r[i]) / 2.0;
            break;
        }
        case eq::side:
        {
            auto* x = addLane (band.svfStateA, 0);
            for (int i = 0; i < len; ++i)
                x[i] = (l[i] - r[i]) / 2.0;
            break;
        }
        default:
            break;
    }
}

void BandEngine::writeChunk (const Job& job, int slot) noexcept
{
    // Where the kernel has blended the band into its channels already, only the state is left to look at.
    if (!job.blendedInPlace)
        blendChunk (job, slot);

    recoverFilterState (*job.band);
}

void BandEngine::blendChunk (const Job& job, int slot) noexcept
{
    const auto& band = *job.band;
    const auto len = job.length;
    const auto place = band.current.place;
    const auto fullyIn = job.fade.fullyIn();

    double mix[chunkSize];
    if (!fullyIn)
        fillMix (mix, job.fade.oldMix, job.fade.newMix, len);

    auto* l = workLeft + job.start;
    auto* r = workRight + job.start;
    const auto* a = laneSignals[slot][0];
    const auto* b = laneSignals[slot][1];

    if (!twoChannels)
    {
        if (place != eq::right && place != eq::side)
            blendInto (l, a, mix, fullyIn, len);
    }
    else
    {
        switch (place)
        {
            case eq::stereo:
                blendInto (l, a, mix, fullyIn, len);
                blendInto (r, b, mix, fullyIn, len);
                break;
            case eq::left:
                blendInto (l, a, mix, fullyIn, len);
                break;
            case eq::right:
                blendInto (r, b, mix, fullyIn, len);
                break;
            case eq::mid:
            case eq::side:
                for (int i = 0; i < len; ++i)
                {
                    const auto dryL = l[i];
                    const auto dryR = r[i];
                    const auto m = (dryL + dryR) / 2.0;
                    const auto s = (dryL - dryR) / 2.0;

                    // mid: L' = M' + S, R' = M' - S; side: L' = M + S', R' = M - S'.
                    const auto wetL = place == eq::mid ? a[i] + s : m + a[i];
                    const auto wetR = place == eq::mid ? a[i] - s : m - a[i];
                    const auto share = fullyIn ? 1.0 : mix[i];
                    l[i] = crossfade (dryL, wetL, share, fullyIn);
                    r[i] = crossfade (dryR, wetR, share, fullyIn);
                }
                break;
            default:
                break;
        }
    }
}

float dynamicStep (BandState& band, int rawType, const float* left, const float* right, int numSamples,
                   const BandKernels& kernels) noexcept
{
    if (!isDynamic (band, rawType))
        return staticStep (band, rawType);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto len = std::min (chunkSize, numSamples - start);
        double l[chunkSize]{}, r[chunkSize]{}, signal[chunkSize]{}, spareState[2]{};

        for (int i = 0; i < len; ++i)
        {
            l[i] = left[start + i];
            // Without a right channel the detector reads the left one where the right is asked for.
            r[i] = right != nullptr ? right[start + i] : left[start + i];
        }

        const auto lane = detectorLaneFor (band, l, r, right != nullptr, signal, spareState, len);
        kernels.detect (&lane, 1, len);
    }

    return finishDynamicStep (band);
}
} // namespace engine
