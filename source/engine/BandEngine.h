#pragma once

#include "engine/BandControl.h"
#include "engine/BandKernels.h"
#include "engine/BandState.h"

namespace engine
{
/** Runs the bands over a block, in place, band after band in effect: each band filters what the bands
    before it gave out, chunk by chunk, in the order glide, placement, dynamic step, design, fade and
    filtering. Every sample is the same as in that plain order; only the order of the work differs:

    - a block in which every band stays as it is (settled, static, fully in) runs as a pipeline inside the
      kernels: while band r filters frames n .. n + 3, band r + 1 filters the four frames before, which band
      r has just handed on in registers, so the recursions of all bands are in flight at once, with no work
      per chunk. Should a filter state turn non-finite, the span runs again band after band, so that the
      band starts afresh after the chunk that let the value in;
    - a block in which every band is fully in on a placement that stays, whatever else changes, runs as a
      wavefront inside the kernels: in step s band r filters chunk s - r, which band
      r - 1 gave out in step s - 1, while its detector measures chunk s - r + 1 as band r - 1 gives it out;
      each band's lanes stay where the kernels want them from one step to the next, and the control work of
      each chunk (glide, dynamic step, design) runs between the steps;
    - other blocks run as a wavefront of chunks with the bands' signals gathered for every kernel call:
      while band r filters chunk c, band r + 1 filters chunk c - 1, where the kernels are wide enough for
      that to pay (AVX2 and wider);
    - otherwise, and for a band alone, each band runs over the whole block on its own, its detector a chunk
      ahead of its filter. */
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
        parameters once. */
    void process (BandState* bands, const BandParams* params, int numBands, float* left, float* right,
                  int numSamples) noexcept;

    /** The most bands process() takes. */
    static constexpr int maxBands = 8;

private:
    /** Frames converted to double and run as one wavefront; a longer block is run in several. */
    static constexpr int spanFrames = 1024;

    struct Job
    {
        BandState* band;
        int rawType;
        int start, length;
        bool dynamic, filtered;
        bool blendedInPlace = false; // see designChunk
        Fade fade;
        const eq::Cascade* cascade;
    };

    /** Where a band of the kernel wavefront lives and what it does there. */
    struct WaveBand
    {
        int laneA = 0, laneB = 0; // lanes of the band's left (or only) and right signal
        bool filtersA = false, filtersB = false;
        bool mirrored = false; // lane B runs lane A's filter again (one channel, mid, side), its state a copy
        bool negatedB = false; // a side band's lane B runs the side turned over, its states turned over too
        bool dynamic = false;
        bool steady = false;         // every chunk leaves the band as it is (see collectSteadyBands)
        bool stereoDetector = false; // two detector signals, each with a state of its own
        int numStages = 1;
        bool firstOrder = false;
        std::uint32_t designSeen = 0, detectorSeen = 0;
        bool designWritten = false, detectorWritten = false;
    };

    bool collectWaveBands() noexcept;
    void runWave (float* left, float* right, int numSamples) noexcept;
    void loadWave() noexcept;
    void storeWave() noexcept;
    void designWaveChunk (int r, double estimate) noexcept;
    void startWaveChunk (int r) noexcept;
    void writeWaveDesign (int r, const eq::Cascade& cascade) noexcept;
    void recoverWave (int step, int numChunks) noexcept;

    void runSpan (float* left, float* right, int numSamples) noexcept;
    bool collectSteadyBands() noexcept;
    void runSteadySpan (float* left, float* right, int numSamples) noexcept;
    void startChunk (Job& job, int slot) noexcept;
    void designChunk (Job& job, int slot) noexcept;
    void writeChunk (const Job& job, int slot) noexcept;
    void blendChunk (const Job& job, int slot) noexcept;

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

    double workLeft[spanFrames]{};
    double workRight[spanFrames]{};
    double frames[2 * spanFrames]{};

    // Per step of the wavefront: the lanes of the kernels and the signals they work on. The one chunk that
    // is shorter than the rest (the last of the block) runs in its own kernel call.
    FilterLane filterLanes[maxLanes]{};
    FilterLane shortFilterLanes[2]{};
    int numFilterLanes = 0, numShortFilterLanes = 0;
    DetectorLane detectorLanes[maxBands]{};
    DetectorLane shortDetectorLane{};
    int numDetectorLanes = 0;
    bool shortDetector = false;

    double laneSignals[maxBands][2][chunkSize]{};
    double detectorSignals[maxBands][chunkSize]{};
    double detectorSpareState[maxBands][2]{};
};

/** The dynamic step for one chunk of a band's input (at most 16 samples): updates the envelope and the
    dynamic offset and returns the offset in dB to design with. right is null for a one-channel buffer. */
float dynamicStep (BandState& band, int rawType, const float* left, const float* right, int numSamples,
                   const BandKernels& kernels = kernelsFor (KernelPath::automatic)) noexcept;
} // namespace engine
