#pragma once

#include "engine/EqDesign.h"

namespace engine
{
/** One signal of one band (a channel, mid or side) through the band's cascade over a chunk, in place. */
struct FilterLane
{
    const eq::Stage* stages = nullptr;
    int numStages = 0;
    double (*state)[2] = nullptr; // ic1, ic2 of each stage
    double* signal = nullptr;

    /** The signal is the band's own channel of the buffer between bands and the band is fully in: it is
        replaced by dry + (wet - dry), rounded as that buffer stores it, rather than by the wet signal. */
    bool blend = false;
};

/** The detector of one dynamic band over a chunk: one or two signals through the detector section, the
    louder output into the envelope. A single signal is given twice, the second time with a copy of the
    state, so that both give the same output. */
struct DetectorLane
{
    const eq::Stage* section = nullptr;
    double* stateA = nullptr; // ic1, ic2
    double* stateB = nullptr;
    const double* signalA = nullptr;
    const double* signalB = nullptr;
    double* envelope = nullptr;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
};

/** A band that runs through a whole span as it is: settled, static, fully in, on the left channel, the right
    or both. Its chunks need no control work, so the kernel runs the span's whole pipeline on its own. */
struct SteadyBand
{
    const eq::Stage* stages = nullptr;
    int numStages = 0;
    double (*stateA)[2] = nullptr; // the left channel's
    double (*stateB)[2] = nullptr; // the right channel's
    bool left = false, right = false;
};

/** The most lanes a kernel call takes: two signals for each of the eight bands. */
constexpr int maxLanes = 16;

/** The per-sample recursions of the bands, and the scans over whole blocks around them, for one instruction
    set. Each band call runs every lane it is given side by side over the same number of samples, so that the
    recursions of several bands are in flight at once; each lane's samples are exactly those of running it
    alone. */
struct BandKernels
{
    const char* name;

    /** Whether bands whose settings change from chunk to chunk (gliding, fading, dynamic) are worth running
        side by side. With two lanes per vector the gathering per chunk costs more than the overlap gains;
        such blocks then run band after band. */
    bool changingBandsSideBySide;

    void (*filter) (const FilterLane* lanes, int numLanes, int numSamples) noexcept;
    void (*detect) (const DetectorLane* lanes, int numLanes, int numSamples) noexcept;

    /** Runs steady bands over a span (a whole number of pipelineLag frames) as a pipeline: band b works on
        frame n - b * pipelineLag while band 0 works on frame n, each band's input in registers, straight from
        the band before. frames holds the span's input, left and right channel interleaved (right zero on a
        one-channel buffer); the output goes to left and right (null for one channel), rounded to float.
        Returns false, and leaves the band states as they were, when a filter state turned non-finite: a band
        would then have had to start afresh after one of its chunks, and the caller runs the span again band
        after band. */
    bool (*pipeline) (const SteadyBand* bands, int numBands, const double* frames, float* left, float* right,
                      int numSamples) noexcept;

    /** The analyser's mixdown of a stereo block: dest[i] = (left[i] + right[i]) * 0.5. */
    void (*mixToMono) (float* dest, const float* left, const float* right, int numSamples) noexcept;

    /** The meter's peak: the largest absolute value of left and right (null for one channel) that is finite;
        0 when there is none. */
    float (*peak) (const float* left, const float* right, int numSamples) noexcept;
};

/** Frames between one band and the next in BandKernels::pipeline. */
constexpr int pipelineLag = 4;

/** Which kernels run: the widest the processor has, or one forced for tests and benchmarks. */
enum class KernelPath
{
    automatic,
    baseline,
    avx2,
    avx512
};

/** True when this processor runs AVX2 code. */
bool hasAvx2() noexcept;

/** True when this processor (and its operating system) runs AVX-512 code with double-word and quad-word
    instructions. */
bool hasAvx512() noexcept;

/** The kernels of a path; automatic takes the widest the processor has. A forced path the processor lacks
    gets the next narrower one it has. */
const BandKernels& kernelsFor (KernelPath path) noexcept;

/** Two doubles per vector: SSE2, which every x86-64 processor has. */
extern const BandKernels baselineKernels;

/** Four doubles per vector; only to be run where hasAvx2() says so. */
extern const BandKernels avx2Kernels;

/** Eight doubles per vector; only to be run where hasAvx512() says so. */
extern const BandKernels avx512Kernels;
} // namespace engine
