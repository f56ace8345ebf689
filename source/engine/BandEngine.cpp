#include "engine/BandEngine.h"

#include "engine/BandAlone.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

/** Every chunk of the block would leave the band as it is: the glide has settled on this very target, no
    setting changes, the fade is complete, no leftover dynamic offset decays. */
bool staysAsItIs (const BandState& band, int rawType) noexcept
{
    const auto& c = band.current;
    const auto& t = band.target;
    const auto& cache = band.cache;
    return t.active && c.active && band.mix == 1.0f && cache.glideSettled && cache.settledFreq == t.freq
           && cache.settledQ == t.q && cache.settledGain == t.gain && c.type == t.type && c.slope == t.slope
           && c.range == t.range && c.thresh == t.thresh && c.attack == t.attack && c.release == t.release
           && c.place == t.place && !isDynamic (band, rawType) && band.dynamicDb == 0.0f
           && !std::signbit (band.dynamicDb) && band.envelopeDb == -120.0f;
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

    if (numSamples % chunkSize == 0 && collectSteadyBands())
    {
        for (int start = 0; start < numSamples; start += spanFrames)
            runSteadySpan (left + start, twoChannels ? right + start : nullptr,
                           std::min (spanFrames, numSamples - start));
        return;
    }

    // Bands fully in on their channels run as the kernels' own wavefront, whatever else changes, where the
    // kernels are wide enough for that to pay.
    if (kernels->changingBandsSideBySide && numSamples % chunkSize == 0 && numChunks >= fillSteps
        && collectWaveBands())
    {
        for (int start = 0; start < numSamples; start += spanFrames)
            runWave (left + start, twoChannels ? right + start : nullptr,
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

        if (!staysAsItIs (band, rawTypes[r]))
            return false;

        // On two channels mid and side are rebuilt in both lanes; on one channel right and side have nothing
        // to work on, and mid acts like left.
        const auto place = c.place;
        const auto rebuilt = twoChannels && (place == eq::mid || place == eq::side);
        const auto left = place == eq::stereo || place == eq::left || place == eq::mid || rebuilt;
        const auto right = twoChannels && (place == eq::stereo || place == eq::right || rebuilt);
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
        s.mid = rebuilt && place == eq::mid;
        s.side = rebuilt && place == eq::side;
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

bool BandEngine::collectWaveBands() noexcept
{
    for (int r = 0; r < numRunning; ++r)
    {
        const auto& band = *running[r];
        const auto place = band.target.place;

        // In at full strength from the first chunk to the last, on a placement that stays.
        if (!band.target.active || !band.current.active || band.mix != 1.0f || band.current.place != place)
            return false;
    }

    const auto width = kernels->width;
    const auto numVectors = (2 * numRunning + width - 1) / width;
    waveShape = {};
    waveShape.numVectors = numVectors;

    for (int r = 0; r < numRunning; ++r)
    {
        const auto& band = *running[r];
        const auto place = band.target.place;
        auto& wb = waveBands[r];
        wb = {};
        wb.laneA = (r % numVectors) * width + 2 * (r / numVectors);
        wb.laneB = wb.laneA + 1;

        if (twoChannels)
        {
            // Mid and side are rebuilt in both lanes; lane B runs lane A's filter again (see the kernels).
            wb.filtersA = place != eq::right;
            wb.filtersB = place != eq::left;
            wb.stereoDetector = place == eq::stereo;
            wb.mirrored = place == eq::mid || place == eq::side;
            wb.negatedB = place == eq::side;
        }
        else
        {
            // One channel: right and side have nothing to work on, mid acts like left. Lane B carries the
            // same signal as lane A, so that the bands after see it there too.
            wb.filtersA = wb.filtersB = wb.mirrored = place != eq::right && place != eq::side;
        }

        // The glide of the first chunk takes over the target's range, which the block keeps.
        wb.dynamic = isDynamic (band.target.range, rawTypes[r]);
        wb.steady = staysAsItIs (band, rawTypes[r]);
        waveShape.detects = waveShape.detects || wb.dynamic;
    }

    waveShape.plain = 2 * numRunning == numVectors * width;
    for (int r = 0; r < numRunning; ++r)
        waveShape.plain = waveShape.plain && waveBands[r].filtersA && waveBands[r].filtersB
                          && (!twoChannels || waveBands[r].stereoDetector);

    return true;
}

void BandEngine::loadWave() noexcept
{
    auto& w = wave;
    const auto numLanes = waveShape.numVectors * kernels->width;

    // Lanes that no band claims hand their input on.
    for (int k = 0; k < numLanes; ++k)
    {
        w.passes[k] = -1;
        w.swapsInput[k] = w.isMid[k] = w.isSide[k] = 0;
        for (int s = 0; s < eq::maxStages; ++s)
            w.state1[s][k] = w.state2[s][k] = 0.0;
    }

    for (int r = 0; r < numRunning; ++r)
    {
        const auto& band = *running[r];
        auto& wb = waveBands[r];
        const auto a = wb.laneA;
        const auto b = wb.laneB;

        w.passes[a] = wb.filtersA ? 0 : -1;
        w.passes[b] = wb.filtersB ? 0 : -1;

        // A mirrored lane B starts from lane A's state, turned over where it runs the side turned over.
        const auto& stateB = wb.mirrored ? band.svfStateA : band.svfStateB;
        const auto signB = wb.negatedB ? -1.0 : 1.0;
        for (int s = 0; s < eq::maxStages; ++s)
        {
            if (wb.filtersA)
            {
                w.state1[s][a] = band.svfStateA[s][0];
                w.state2[s][a] = band.svfStateA[s][1];
            }
            if (wb.filtersB)
            {
                w.state1[s][b] = signB * stateB[s][0];
                w.state2[s][b] = signB * stateB[s][1];
            }
        }

        // A band on one of two channels listens to that channel in both of its detector lanes; one on mid or
        // side rebuilds its signal in both.
        const auto place = band.current.place;
        w.swapsInput[a] = twoChannels && place == eq::right ? -1 : 0;
        w.swapsInput[b] = twoChannels && place == eq::left ? -1 : 0;
        w.isMid[a] = w.isMid[b] = twoChannels && place == eq::mid ? -1 : 0;
        w.isSide[a] = w.isSide[b] = place == eq::side ? -1 : 0;

        const auto& detectorB = wb.stereoDetector ? band.detectorStateB : band.detectorStateA;
        w.detState1[a] = band.detectorStateA[0];
        w.detState2[a] = band.detectorStateA[1];
        w.detState1[b] = (wb.stereoDetector ? 1.0 : signB) * detectorB[0];
        w.detState2[b] = (wb.stereoDetector ? 1.0 : signB) * detectorB[1];
        w.envelope[a] = w.envelope[b] = band.envelope;
    }
}

void BandEngine::storeWave() noexcept
{
    for (int r = 0; r < numRunning; ++r)
    {
        auto& band = *running[r];
        const auto& wb = waveBands[r];

        if (wb.dynamic)
        {
            band.detectorStateA[0] = wave.detState1[wb.laneA];
            band.detectorStateA[1] = wave.detState2[wb.laneA];
            if (wb.stereoDetector)
            {
                band.detectorStateB[0] = wave.detState1[wb.laneB];
                band.detectorStateB[1] = wave.detState2[wb.laneB];
            }
        }

        for (int s = 0; s < eq::maxStages; ++s)
        {
            if (wb.filtersA)
            {
                band.svfStateA[s][0] = wave.state1[s][wb.laneA];
                band.svfStateA[s][1] = wave.state2[s][wb.laneA];
            }
            if (wb.filtersB && !wb.mirrored)
            {
                band.svfStateB[s][0] = wave.state1[s][wb.laneB];
                band.svfStateB[s][1] = wave.state2[s][wb.laneB];
            }
        }
    }
}

void BandEngine::writeWaveDesign (int r, const eq::Cascade& cascade) noexcept
{
    auto& wb = waveBands[r];
    auto& w = wave;

    for (int s = 0; s < eq::maxStages; ++s)
    {
        const auto has = s < cascade.numStages;
        const auto& st = has ? cascade.stages[(size_t) s] : spareStage;
        for (const auto& [lane, filters] :
             { std::pair{ wb.laneA, wb.filtersA }, std::pair{ wb.laneB, wb.filtersB } })
        {
            if (!filters)
                continue;

            w.a1[s][lane] = st.a1;
            w.a2[s][lane] = st.a2;
            w.a3[s][lane] = st.a3;
            w.m0[s][lane] = st.m0;
            w.m1[s][lane] = st.m1;
            w.m2[s][lane] = st.m2;
            w.onePoleG[s][lane] = st.onePoleG;
            w.isSection[s][lane] = has && !st.firstOrder ? -1 : 0;
            w.isFirstOrder[s][lane] = has && st.firstOrder ? -1 : 0;
            w.isHighpass[s][lane] = has && st.highpass ? -1 : 0;
        }
    }

    wb.numStages = cascade.numStages;
    wb.firstOrder = false;
    for (int s = 0; s < cascade.numStages; ++s)
        wb.firstOrder = wb.firstOrder || cascade.stages[(size_t) s].firstOrder;
    wb.designSeen = running[r]->cache.designCount;
    wb.designWritten = true;

    // Every vector runs the longest cascade; shorter ones, and first-order sections, take the mixed step.
    auto numStages = 1;
    for (int k = 0; k < numRunning; ++k)
        if (waveBands[k].filtersA || waveBands[k].filtersB)
            numStages = std::max (numStages, waveBands[k].numStages);

    auto mixed = false;
    for (int k = 0; k < numRunning; ++k)
        if (waveBands[k].filtersA || waveBands[k].filtersB)
            mixed = mixed || waveBands[k].firstOrder || waveBands[k].numStages < numStages;

    waveShape.numStages = numStages;
    waveShape.mixed = mixed;
}

void BandEngine::designWaveChunk (int r, double estimate) noexcept
{
    auto& band = *running[r];
    const auto& wb = waveBands[r];

    auto offset = 0.0f;
    if (wb.dynamic)
    {
        // The detector's values stay in the lanes; the band's own copy is brought up to date at the end of
        // the span. A detector on one signal leaves the band's second state as it is, and checks it too.
        auto& w = wave;
        const auto a = wb.laneA;
        const auto b = wb.laneB;
        const auto envelope = w.envelope[a];
        const auto& other = band.detectorStateB;
        const auto finite =
            wb.stereoDetector
                ? allFinite ({ w.detState1[a], w.detState2[a], w.detState1[b], w.detState2[b], envelope })
                : allFinite ({ w.detState1[a], w.detState2[a], other[0], other[1], envelope });

        offset = finishDynamicStep (band, envelope, finite, estimate);

        if (!finite)
            for (const auto lane : { a, b })
                w.detState1[lane] = w.detState2[lane] = w.envelope[lane] = 0.0;
    }
    else
    {
        offset = staticStep (band, rawTypes[r]);
    }

    const auto& cascade = designFor (band, band.current.gain + offset);
    if (!wb.designWritten || wb.designSeen != band.cache.designCount)
        writeWaveDesign (r, cascade);

    // Fully in, it stays so.
    stepFade (band);
}

void BandEngine::startWaveChunk (int r) noexcept
{
    auto& band = *running[r];
    auto& wb = waveBands[r];
    glide (band);
    followPlacement (band);

    if (!wb.dynamic)
        return;

    updateEnvelopeCoefficients (band);
    const auto& section = detectorSection (band);
    auto& w = wave;

    for (const auto lane : { wb.laneA, wb.laneB })
    {
        if (!wb.detectorWritten || wb.detectorSeen != band.cache.detectorCount)
        {
            w.detA1[lane] = section.a1;
            w.detA2[lane] = section.a2;
            w.detA3[lane] = section.a3;
            w.detM0[lane] = section.m0;
            w.detM1[lane] = section.m1;
            w.detM2[lane] = section.m2;
        }
        w.attack[lane] = band.cache.attackCoeff;
        w.release[lane] = band.cache.releaseCoeff;
    }

    wb.detectorSeen = band.cache.detectorCount;
    wb.detectorWritten = true;
}

void BandEngine::recoverWave (int step, int numChunks) noexcept
{
    for (int r = 0; r < numRunning; ++r)
    {
        const auto chunk = step - r;
        if (chunk < 0 || chunk >= numChunks)
            continue;

        const auto& wb = waveBands[r];
        auto sum = 0.0;
        for (int s = 0; s < eq::maxStages; ++s)
            for (const auto lane : { wb.laneA, wb.laneB })
                sum += poison (wave.state1[s][lane]) + poison (wave.state2[s][lane]);

        // A NaN or infinity reached the band's filters in this chunk: it starts from silence again.
        if (sum != 0.0)
        {
            for (int s = 0; s < eq::maxStages; ++s)
                for (const auto lane : { wb.laneA, wb.laneB })
                    wave.state1[s][lane] = wave.state2[s][lane] = 0.0;
            clearFilterState (*running[r]);
        }
    }
}

void BandEngine::runWave (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = twoChannels ? right[i] : left[i];
    }

    loadWave();

    static constexpr double silence[2 * chunkSize]{};
    const auto numChunks = numSamples / chunkSize;
    const auto lastBand = numRunning - 1;
    const auto outputLane = waveBands[lastBand].laneA;

    // Step s: band r filters chunk s - r and its detector measures chunk s - r + 1. Between two steps each
    // band finishes the chunk it has measured (dynamic step, design, fade) and starts the next (glide).
    for (int step = -1; step < numChunks + lastBand; ++step)
    {
        const auto holding = step < lastBand || step + 1 >= numChunks;

        // The envelopes in dB, all bands' at once; a band that has nothing to finish gives an estimate it
        // does not use.
        double levels[maxBands], estimates[maxBands]{};
        if (waveShape.detects)
        {
            for (int r = 0; r <= lastBand; ++r)
                levels[r] = std::max (wave.envelope[waveBands[r].laneA], 1.0e-7);
            kernels->decibelEstimates (levels, estimates, numRunning);
        }

        for (int r = 0; r <= lastBand; ++r)
        {
            const auto chunk = step - r;
            const auto filters = chunk >= 0 && chunk < numChunks;
            const auto detects = chunk + 1 >= 0 && chunk + 1 < numChunks;

            // A band that stays as it is needs its design written once; its other chunks change nothing.
            const auto& wb = waveBands[r];
            if (filters && !(wb.steady && wb.designWritten))
                designWaveChunk (r, estimates[r]);
            if (detects && !wb.steady)
                startWaveChunk (r);

            if (holding)
                for (const auto lane : { wb.laneA, wb.laneB })
                {
                    wave.filtering[lane] = filters ? -1 : 0;
                    wave.detecting[lane] = detects ? -1 : 0;
                }
        }

        const auto* next = step + 1 < numChunks ? frames + 2 * (step + 1) * chunkSize : silence;
        const auto out = step - lastBand;
        auto* l = out >= 0 ? left + out * chunkSize : nullptr;
        auto* r = out >= 0 && twoChannels ? right + out * chunkSize : nullptr;

        if (!kernels->wavefront (wave, waveShape, holding, next, l, r, outputLane))
            recoverWave (step, numChunks);
    }

    storeWave();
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
