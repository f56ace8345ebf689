#pragma once

#include "engine/BandControl.h"
#include "engine/BandKernels.h"
#include "engine/BandRouting.h"
#include "engine/BandState.h"

#include <cstdint>

namespace engine
{
/** How a block runs its bands; see chooseRoute. */
enum class Route
{
    bandAlone, // each band over the whole block on its own, one after another
    pipeline,  // bands that stay as they are, as a pipeline inside the kernels
    wavefront  // bands fully in on their channels, as a wavefront inside the kernels
};

constexpr int numRoutes = 3;

/** What the choice of route looks at. */
struct BlockPlan
{
    int numBands = 0;              // bands that play or fade
    int wholeChunks = 0;           // whole chunks in the block
    bool everyBandStays = false;   // every chunk would leave every band as it is (see staysAsItIs)
    bool everyBandFullyIn = false; // every band in at full strength throughout, on a placement that stays
    bool sideBySide = false;       // BandKernels::changingBandsSideBySide
};

/** The route of a block's whole chunks; a shorter last chunk runs each band alone after them.

    - A band alone, and any block shorter than a chunk: the band over the whole block, chunk by chunk, its
      detector a chunk ahead of its filter, so that the two recursions overlap.
    - Bands that stay as they are (settled, static, fully in): a pipeline inside the kernels. While band r
      filters frames n .. n + k, band r + 1 filters the frames before, which band r has just handed on in
      registers; there is no control work per chunk. It pays on every path, even for a few chunks.
    - Bands fully in on placements that stay, whatever else changes (glide, dynamics, kind): a wavefront
      inside the kernels, where they are wide enough for it to pay (AVX2 and wider) and the block is at
      least as many chunks as it takes to fill. In step s band r filters chunk s - r and its detector
      measures chunk s - r + 1; the control work of each chunk runs between the steps.
    - Anything else (a band fading, a placement changing, few chunks): each band alone, one after another. */
constexpr Route chooseRoute (const BlockPlan& plan) noexcept
{
    if (plan.numBands <= 1 || plan.wholeChunks == 0)
        return Route::bandAlone;
    if (plan.everyBandStays)
        return Route::pipeline;
    if (plan.sideBySide && plan.everyBandFullyIn && plan.wholeChunks >= plan.numBands - 1)
        return Route::wavefront;
    return Route::bandAlone;
}

/** Runs the bands over a block, in place, band after band in effect: each band filters what the bands
    before it gave out, chunk by chunk, in the order of beginChunk and finishChunk, then filtering. Every
    sample is the same as in that plain order; the routes (see chooseRoute) only order the work
    differently. */
class BandEngine
{
public:
    /** Chooses the kernels once; the audio thread never asks again. */
    void prepare (KernelPath path) noexcept;

    /** Runs on the given kernels, which the processor must be able to run. */
    void prepare (const BandKernels& kernelsToUse) noexcept { kernels = &kernelsToUse; }

    /** The kernels prepare() chose. */
    const BandKernels& getKernels() const noexcept { return *kernels; }

    /** Runs numBands bands over a block in place; right is null for a one-channel buffer. Reads each band's
        parameters once. A band keyed by the side-chain ("Extern") measures key, laid out like the block
        (key.right null with right); where no band is keyed, key is not read and may be empty. */
    void process (BandState* bands, const BandParams* params, int numBands, float* left, float* right,
                  int numSamples, const KeyInput& key = {}) noexcept;

    /** The most bands process() takes. */
    static constexpr int maxBands = 8;

    /** How many blocks (or their whole chunks) each route has run since construction, for tests that show
        which routes they cover. */
    const std::uint64_t* getRouteCounts() const noexcept { return routeCounts; }

private:
    /** Frames converted to double and run as one pipeline or wavefront; a longer block is run in several. */
    static constexpr int spanFrames = 1024;

    /** Where a band of the wavefront lives and what it does there. */
    struct WaveBand
    {
        int laneA = 0, laneB = 0; // lanes of the band's left (or only) and right signal
        Routing routing;
        bool filtersA = false, filtersB = false;
        int filterLanes[2]{}; // the lanes that filter, of laneA and laneB
        int numFilterLanes = 0;
        bool mirrored = false; // lane B runs lane A's filter again (one channel, mid, side), its state a copy
        bool negatedB = false; // a side band's lane B runs the side turned over, its states turned over too
        bool dynamic = false;
        bool keyed = false;  // dynamic, its detector on the side-chain
        bool steady = false; // every chunk leaves the band as it is (see staysAsItIs)
        int numStages = 1;
        unsigned stageKinds = 0; // of the design written: per stage, in use, first order, high-pass
        std::uint32_t designSeen = 0, detectorSeen = 0;
        bool designWritten = false, detectorWritten = false;
        // A chunk's start found the band settled on its target with its detector written: every later start
        // in the span would do the same again, since the target stays for the block.
        bool begunSettled = false;
    };

    BlockPlan planBlock (int numSamples) const noexcept;
    void runEachBandAlone (float* left, float* right, int numSamples, const KeyInput& blockKey) noexcept;

    bool collectSteadyBands() noexcept;
    void runSteadySpan (float* left, float* right, int numSamples, const KeyInput& spanKey) noexcept;

    void collectWaveBands() noexcept;
    void runWave (float* left, float* right, int numSamples, const KeyInput& spanKey) noexcept;
    void loadWave() noexcept;
    void storeWave() noexcept;
    DetectorReading readWaveDetector (int r) noexcept;
    void finishWaveChunks (const int* which, int count) noexcept;
    void beginWaveChunk (int r) noexcept;
    void writeWaveDesign (int r, const eq::Cascade& cascade) noexcept;
    void recoverWave (int step, int numChunks) noexcept;

    /** The span's input as the kernels take it, into frames: left and right interleaved; for a one-channel
        buffer the right lane carries the channel again where mirrorMono is set, else zeros. */
    void interleave (const float* left, const float* right, int numSamples, bool mirrorMono) noexcept;

    const BandKernels* kernels = &kernelsFor (KernelPath::automatic);

    BandState* running[maxBands]{};
    int rawTypes[maxBands]{};
    int numRunning = 0;
    bool twoChannels = false;

    SteadyBand steadyBands[maxBands]{};
    int numSteadyBands = 0;

    Wavefront wave;
    WaveBand waveBands[maxBands]{};
    WavefrontShape waveShape;

    double frames[2 * spanFrames]{};

    /** The span's side-chain as the wavefront takes it, laid out as frames, where a band is keyed. */
    double keyFrames[2 * spanFrames]{};

    std::uint64_t routeCounts[numRoutes]{};
};

} // namespace engine
