#include "engine/BandEngine.h"

#include "engine/BandAlone.h"
#include "engine/LaneLayout.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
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

/** Whether some stage of a design is first order, from the stage kinds writeWaveDesign keeps. */
constexpr bool hasFirstOrder (unsigned stageKinds) noexcept
{
    return (stageKinds & (2u | (2u << 3) | (2u << 6) | (2u << 9))) != 0;
}

/** In at full strength from the first chunk to the last, on a placement that stays. */
bool fullyInThroughout (const BandState& band) noexcept
{
    return band.target.active && band.current.active && band.mix == 1.0f
           && band.current.place == band.target.place;
}
} // namespace

void BandEngine::prepare (KernelPath path) noexcept { kernels = &kernelsFor (path); }

void BandEngine::process (BandState* bands, const BandParams* params, int numBands, float* left, float* right,
                          int numSamples, const KeyInput& key) noexcept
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
        band.keyed = isKeyed (p);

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

    const auto route = chooseRoute (planBlock (numSamples));
    ++routeCounts[(int) route];

    if (route == Route::bandAlone)
    {
        runEachBandAlone (left, right, numSamples, key);
        return;
    }

    // The whole chunks run as spans of the route; the chunks fall where they would in one pass over the
    // block. A shorter last chunk then runs band after band: each band's next chunk, in the same order.
    const auto whole = numSamples - numSamples % chunkSize;

    for (int start = 0; start < whole; start += spanFrames)
    {
        const auto length = std::min (spanFrames, whole - start);
        auto* r = twoChannels ? right + start : nullptr;

        if (route == Route::pipeline)
            runSteadySpan (left + start, r, length, key.from (start));
        else
            runWave (left + start, r, length, key.from (start));
    }

    if (whole < numSamples)
        runEachBandAlone (left + whole, twoChannels ? right + whole : nullptr, numSamples - whole,
                          key.from (whole));
}

BlockPlan BandEngine::planBlock (int numSamples) const noexcept
{
    BlockPlan plan;
    plan.numBands = numRunning;
    plan.wholeChunks = numSamples / chunkSize;
    plan.sideBySide = kernels->changingBandsSideBySide;
    plan.everyBandStays = plan.everyBandFullyIn = true;

    for (int r = 0; r < numRunning; ++r)
    {
        plan.everyBandStays = plan.everyBandStays && staysAsItIs (*running[r], rawTypes[r]);
        plan.everyBandFullyIn = plan.everyBandFullyIn && fullyInThroughout (*running[r]);
    }

    return plan;
}

void BandEngine::runEachBandAlone (float* left, float* right, int numSamples,
                                   const KeyInput& blockKey) noexcept
{
    for (int r = 0; r < numRunning; ++r)
        runBandAlone (*running[r], rawTypes[r], left, right, numSamples, blockKey);
}

void BandEngine::interleave (const float* left, const float* right, int numSamples, bool mirrorMono) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right != nullptr ? right[i] : (mirrorMono ? left[i] : 0.0f);
    }
}

bool BandEngine::collectSteadyBands() noexcept
{
    numSteadyBands = 0;

    for (int r = 0; r < numRunning; ++r)
    {
        auto& band = *running[r];
        const auto routing = routingOf (band.current.place, twoChannels);
        if (!routing.filtersAny())
            continue;

        // The design every chunk would reuse; the offset of a static band without leftover is zero.
        const auto& cascade = designFor (band, band.current.gain + 0.0f);

        auto& s = steadyBands[numSteadyBands];
        s.stages = cascade.stages.data();
        s.numStages = cascade.numStages;
        s.stateA = band.svfStateA;
        s.stateB = band.svfStateB;
        s.left = routing.filtersLeft;
        s.right = routing.filtersRight;
        s.mid = routing.onMid();
        s.side = routing.onSide();
        ++numSteadyBands;
    }

    return numSteadyBands > 0;
}

void BandEngine::runSteadySpan (float* left, float* right, int numSamples, const KeyInput& spanKey) noexcept
{
    // Bands that leave no channel changed (the right or the side of one channel) leave the span as it is.
    if (!collectSteadyBands())
        return;

    interleave (left, right, numSamples, false);

    if (kernels->pipeline (steadyBands, numSteadyBands, frames, left, right, numSamples))
        return;

    // A filter state turned non-finite somewhere in the span: again, band after band, where a band starts
    // afresh after the chunk that let the value in. The frames still hold the span's input as it came.
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = static_cast<float> (frames[2 * i]);
        if (right != nullptr)
            right[i] = static_cast<float> (frames[2 * i + 1]);
    }

    runEachBandAlone (left, right, numSamples, spanKey);
}

void BandEngine::collectWaveBands() noexcept
{
    const auto layout = LaneLayout::forBands (numRunning, kernels->width);
    waveShape = {};
    waveShape.numVectors = layout.numVectors;

    for (int r = 0; r < numRunning; ++r)
    {
        const auto& band = *running[r];
        auto& wb = waveBands[r];
        wb = {};
        wb.laneA = layout.leftLane (r);
        wb.laneB = wb.laneA + 1;
        wb.routing = routingOf (band.target.place, twoChannels);

        // Lane B runs lane A's filter again where both carry one signal: the mid or the side of two channels
        // (turned over for the side), or the one channel, which lane B carries too so that the bands after
        // see it there.
        wb.filtersA = wb.routing.filtersLeft;
        wb.filtersB = twoChannels ? wb.routing.filtersRight : wb.routing.filtersLeft;
        if (wb.filtersA)
            wb.filterLanes[wb.numFilterLanes++] = wb.laneA;
        if (wb.filtersB)
            wb.filterLanes[wb.numFilterLanes++] = wb.laneB;
        wb.mirrored = wb.routing.rebuilt || (!twoChannels && wb.filtersA);
        wb.negatedB = wb.routing.onSide();

        // The glide of the first chunk takes over the target's range, which the block keeps.
        wb.dynamic = isDynamic (band.target.range, rawTypes[r]);
        wb.keyed = wb.dynamic && band.keyed;
        wb.steady = staysAsItIs (band, rawTypes[r]);
        waveShape.detects = waveShape.detects || wb.dynamic;
        waveShape.keyed = waveShape.keyed || wb.keyed;
    }

    waveShape.plain = 2 * numRunning == layout.numVectors * layout.width && !waveShape.keyed;
    for (int r = 0; r < numRunning; ++r)
        waveShape.plain = waveShape.plain && waveBands[r].filtersA && waveBands[r].filtersB
                          && (!twoChannels || waveBands[r].routing.detector == DetectorInput::pair);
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
        // side rebuilds its signal in both (the side of one channel is silence).
        const auto detector = wb.routing.detector;
        const auto stereoDetector = detector == DetectorInput::pair;
        w.swapsInput[a] = twoChannels && detector == DetectorInput::right ? -1 : 0;
        w.swapsInput[b] = twoChannels && detector == DetectorInput::left ? -1 : 0;
        w.isMid[a] = w.isMid[b] = detector == DetectorInput::mid ? -1 : 0;
        w.isSide[a] = w.isSide[b] = detector == DetectorInput::side ? -1 : 0;
        w.keyed[a] = w.keyed[b] = wb.keyed ? -1 : 0;

        const auto& detectorB = stereoDetector ? band.detectorStateB : band.detectorStateA;
        w.detState1[a] = band.detectorStateA[0];
        w.detState2[a] = band.detectorStateA[1];
        w.detState1[b] = (stereoDetector ? 1.0 : signB) * detectorB[0];
        w.detState2[b] = (stereoDetector ? 1.0 : signB) * detectorB[1];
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
            if (wb.routing.detector == DetectorInput::pair)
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

    const auto* lanes = wb.filterLanes;
    const auto numLanes = wb.numFilterLanes;

    // Which kind each stage is; the lanes' masks change only with it.
    unsigned kinds = 0;
    for (int s = 0; s < cascade.numStages; ++s)
    {
        const auto& st = cascade.stages[(size_t) s];
        kinds |= (1u + (st.firstOrder ? 2u : 0u) + (st.highpass ? 4u : 0u)) << (3 * s);
    }

    const auto first = !wb.designWritten;

    // The stages in use, and those the last design used and this one does not. A moving dynamic band
    // designs every chunk: one section of the kind it had, whose coefficients are all there is to write.
    const auto numToWrite = first ? eq::maxStages : std::max (cascade.numStages, wb.numStages);
    const auto kindsChanged = first || kinds != wb.stageKinds;

    for (int s = 0; s < numToWrite; ++s)
    {
        const auto has = s < cascade.numStages;
        const auto& st = has ? cascade.stages[(size_t) s] : spareStage;
        for (int k = 0; k < numLanes; ++k)
        {
            const auto lane = lanes[k];
            w.a1[s][lane] = st.a1;
            w.a2[s][lane] = st.a2;
            w.a3[s][lane] = st.a3;
            w.m0[s][lane] = st.m0;
            w.m1[s][lane] = st.m1;
            w.m2[s][lane] = st.m2;
            w.onePoleG[s][lane] = st.onePoleG;

            if (kindsChanged)
            {
                w.isSection[s][lane] = has && !st.firstOrder ? -1 : 0;
                w.isFirstOrder[s][lane] = has && st.firstOrder ? -1 : 0;
                w.isHighpass[s][lane] = has && st.highpass ? -1 : 0;
            }
        }
    }

    wb.stageKinds = kinds;
    wb.numStages = cascade.numStages;
    wb.designSeen = running[r]->cache.designCount;
    wb.designWritten = true;

    // The kinds say how many stages are in use and which are first order: the shape changes only with them.
    if (!kindsChanged)
        return;

    // Every vector runs the longest cascade; shorter ones, and first-order sections, take the mixed step.
    auto numStages = 1;
    for (int k = 0; k < numRunning; ++k)
        if (waveBands[k].filtersA || waveBands[k].filtersB)
            numStages = std::max (numStages, waveBands[k].numStages);

    auto mixed = false;
    for (int k = 0; k < numRunning; ++k)
        if (waveBands[k].filtersA || waveBands[k].filtersB)
            mixed = mixed || hasFirstOrder (waveBands[k].stageKinds) || waveBands[k].numStages < numStages;

    waveShape.numStages = numStages;
    waveShape.mixed = mixed;
}

DetectorReading BandEngine::readWaveDetector (int r) noexcept
{
    const auto& band = *running[r];
    const auto& wb = waveBands[r];
    DetectorReading reading;
    if (!wb.dynamic)
        return reading;

    // The detector's values stay in the lanes; the band's own copy is brought up to date at the end of the
    // span. A detector on one signal leaves the band's second state as it is, and checks it too.
    auto& w = wave;
    const auto a = wb.laneA;
    const auto b = wb.laneB;
    const auto& other = band.detectorStateB;
    reading.envelope = w.envelope[a];
    reading.estimate = w.pairEnvelopeDb[a / 2];
    reading.finite =
        wb.routing.detector == DetectorInput::pair
            ? allFinite ({ w.detState1[a], w.detState2[a], w.detState1[b], w.detState2[b], reading.envelope })
            : allFinite ({ w.detState1[a], w.detState2[a], other[0], other[1], reading.envelope });

    if (!reading.finite)
        for (const auto lane : { a, b })
            w.detState1[lane] = w.detState2[lane] = w.envelope[lane] = 0.0;

    return reading;
}

void BandEngine::finishWaveChunks (const int* which, int count) noexcept
{
    BandState* bands[maxBands]{};
    int types[maxBands]{};
    DetectorReading readings[maxBands];
    Fade fades[maxBands];

    for (int i = 0; i < count; ++i)
    {
        bands[i] = running[which[i]];
        types[i] = rawTypes[which[i]];
        readings[i] = readWaveDetector (which[i]);
    }

    // Fully in, every band stays so through the fade step.
    finishChunks (bands, types, readings, count, fades);

    for (int i = 0; i < count; ++i)
    {
        const auto& wb = waveBands[which[i]];
        if (!wb.designWritten || wb.designSeen != bands[i]->cache.designCount)
            writeWaveDesign (which[i], bands[i]->cache.cascade);
    }
}

void BandEngine::beginWaveChunk (int r) noexcept
{
    auto& band = *running[r];
    auto& wb = waveBands[r];

    beginChunk (band);
    wb.begunSettled = band.cache.glideSettled;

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

void BandEngine::runWave (float* left, float* right, int numSamples, const KeyInput& spanKey) noexcept
{
    collectWaveBands();
    interleave (left, right, numSamples, true);
    loadWave();

    // A keyed band's detector measures the side-chain where it would measure its input: laid out as the
    // frames are, the one channel in both lanes.
    if (waveShape.keyed)
        for (int i = 0; i < numSamples; ++i)
        {
            keyFrames[2 * i] = spanKey.left[i];
            keyFrames[2 * i + 1] = spanKey.right != nullptr ? spanKey.right[i] : spanKey.left[i];
        }

    static constexpr double silence[2 * chunkSize]{};
    const auto numChunks = numSamples / chunkSize;
    const auto lastBand = numRunning - 1;
    const auto outputLane = waveBands[lastBand].laneA;

    // Step s: band r filters chunk s - r and its detector measures chunk s - r + 1. Between two steps each
    // band finishes the chunk it has measured (dynamic step, design, fade) and starts the next (glide).
    for (int step = -1; step < numChunks + lastBand; ++step)
    {
        const auto holding = step < lastBand || step + 1 >= numChunks;

        // The bands that finish a chunk now, all at once (their designs are made side by side). A band that
        // stays as it is needs its design written once; its other chunks change nothing.
        int finishing[maxBands];
        auto numFinishing = 0;
        for (int r = 0; r <= lastBand; ++r)
        {
            const auto chunk = step - r;
            const auto& wb = waveBands[r];
            if (chunk >= 0 && chunk < numChunks && !(wb.steady && wb.designWritten))
                finishing[numFinishing++] = r;
        }

        finishWaveChunks (finishing, numFinishing);

        for (int r = 0; r <= lastBand; ++r)
        {
            const auto chunk = step - r;
            const auto filters = chunk >= 0 && chunk < numChunks;
            const auto detects = chunk + 1 >= 0 && chunk + 1 < numChunks;

            const auto& wb = waveBands[r];
            if (detects && !wb.steady && !wb.begunSettled)
                beginWaveChunk (r);

            if (holding)
                for (const auto lane : { wb.laneA, wb.laneB })
                {
                    wave.filtering[lane] = filters ? -1 : 0;
                    wave.detecting[lane] = detects ? -1 : 0;
                }
        }

        const auto* next = step + 1 < numChunks ? frames + 2 * (step + 1) * chunkSize : silence;
        if (waveShape.keyed)
            wave.keyFrames = step + 1 < numChunks ? keyFrames + 2 * (step + 1) * chunkSize : silence;
        const auto out = step - lastBand;
        auto* l = out >= 0 ? left + out * chunkSize : nullptr;
        auto* r = out >= 0 && right != nullptr ? right + out * chunkSize : nullptr;

        // While the wavefront fills, only bands 0 to step + 1 work, and they sit in the first vectors: the
        // step runs only those. The vectors after them keep their states; what the last vector run hands into
        // the first vector's later slots reaches no band before every vector runs again.
        auto shape = waveShape;
        shape.numVectors = std::min (waveShape.numVectors, std::min (step + 1, lastBand) + 1);

        if (!kernels->wavefront (wave, shape, holding, next, l, r, outputLane))
            recoverWave (step, numChunks);
    }

    storeWave();
}

} // namespace engine
