#pragma once

#include "engine/EqDesign.h"

#include <cstdint>

namespace engine
{
/** A band that runs through a whole span as it is: settled, static, fully in, on the left channel, the right
    or both. Its chunks need no control work, so the kernel runs the span's whole pipeline on its own. */
struct SteadyBand
{
    const eq::Stage* stages = nullptr;
    int numStages = 0;
    double (*stateA)[2] = nullptr; // the left channel's
    double (*stateB)[2] = nullptr; // the right channel's
    bool left = false, right = false;

    /** On the mid or the side of two channels: both lanes filter, rebuilt as in BandKernels::wavefront, from
        stateA alone (the right lane from a copy, turned over for the side); stateB is left as it is. */
    bool mid = false, side = false;
};

/** The most lanes a kernel call takes: two signals for each of the eight bands, laid out as LaneLayout
    draws them. */
constexpr int maxLanes = 16;

/** Number of samples over which settings glide, fades step and the dynamic gain is re-designed: the chunk
    the band kernels and each step of the wavefront work on. */
constexpr int chunkSize = 16;

/** What a slot without a lane, or a lane past its last stage, is given: a section of zeros. */
constexpr eq::Stage spareStage{ false, false, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };

/** The bands of a wavefront as the kernels read and update them, kept by the engine from one step to the
    next in the lane order of LaneLayout, so that each vector's input is the previous vector's output. Masks
    hold -1 where true and 0 where false. */
struct alignas (64) Wavefront
{
    // Each lane's cascade. Per stage: a second-order section, a first-order one (high-pass or not), or
    // neither, where the lane keeps its sample.
    double a1[eq::maxStages][maxLanes]{}, a2[eq::maxStages][maxLanes]{}, a3[eq::maxStages][maxLanes]{};
    double m0[eq::maxStages][maxLanes]{}, m1[eq::maxStages][maxLanes]{}, m2[eq::maxStages][maxLanes]{};
    double onePoleG[eq::maxStages][maxLanes]{};
    std::int64_t isSection[eq::maxStages][maxLanes]{}, isFirstOrder[eq::maxStages][maxLanes]{};
    std::int64_t isHighpass[eq::maxStages][maxLanes]{};
    double state1[eq::maxStages][maxLanes]{}, state2[eq::maxStages][maxLanes]{};

    /** Lanes whose band does not work on their signal: they hand their input on as it is. */
    std::int64_t passes[maxLanes]{};

    // Each lane's detector: its section, state and envelope; each lane of a pair takes the louder of the
    // pair's two section outputs into its envelope.
    double detA1[maxLanes]{}, detA2[maxLanes]{}, detA3[maxLanes]{};
    double detM0[maxLanes]{}, detM1[maxLanes]{}, detM2[maxLanes]{};
    double detState1[maxLanes]{}, detState2[maxLanes]{};
    double envelope[maxLanes]{}, attack[maxLanes]{}, release[maxLanes]{};

    /** Each band's envelope in dB after the step, as BandKernels::decibelEstimates estimates it (of the
        envelope floored at 1e-7; anything where the envelope is not finite), by pair of lanes: entry k for
        lanes 2k and 2k + 1, which hold the same envelope. Written where a band detects. */
    double pairEnvelopeDb[maxLanes]{};

    /** Detector lanes that listen to the other signal of their pair (a band on one channel of two). */
    std::int64_t swapsInput[maxLanes]{};

    /** Lanes of bands on the mid or the side of their pair of channels, filters and detectors alike. */
    std::int64_t isMid[maxLanes]{}, isSide[maxLanes]{};

    /** Detector lanes of bands keyed by the side-chain: they measure the key instead of the band's input. */
    std::int64_t keyed[maxLanes]{};

    /** Where a band is keyed: the side-chain each band's detector measured in the step. It travels through
        the lanes as the signal does, untouched, so that each band hears the key of the chunk it measures. */
    double keyDelay[chunkSize][maxLanes]{};

    /** Where a band is keyed: the next chunk of the span's side-chain, left and right interleaved (as frames
        in BandKernels::wavefront), for the step to come. */
    const double* keyFrames = nullptr;

    /** While the wavefront fills and drains: lanes whose band filters, or detects, a chunk of the span in
        this step. The others keep their state. */
    std::int64_t filtering[maxLanes]{}, detecting[maxLanes]{};

    /** Each band's input for the next step, which the band before it gave out in this one. */
    double delay[chunkSize][maxLanes]{};

    /** Each band's output of the step. */
    double outputs[chunkSize][maxLanes]{};
};

/** What a wavefront step runs: the vectors in use, the stages of the longest cascade, whether some lane runs
    a first-order section or fewer stages, whether any band detects, and whether any lane passes or listens to
    the other signal of its pair. */
struct WavefrontShape
{
    int numVectors = 1;
    int numStages = 1;
    bool mixed = false;
    bool detects = false;
    bool plain = false; // every lane filters its own channel, and every detector lane listens to it
    bool keyed = false; // some detector lane measures the side-chain (Wavefront::keyed); never plain
};

/** The per-sample recursions of the bands, and the scans over whole blocks around them, for one instruction
    set. Each band call runs the bands side by side, so that the recursions of several bands are in flight at
    once; each band's samples are exactly those of running it alone. */
struct BandKernels
{
    const char* name;

    /** Doubles per vector. */
    int width;

    /** Whether bands whose settings change from chunk to chunk (gliding, dynamic) are worth running side by
        side in the wavefront. With two lanes per vector the control work between its steps costs more than
        the overlap gains; such blocks then run band after band. */
    bool changingBandsSideBySide;

    /** Runs steady bands over a span (a whole number of chunks) as a pipeline: each band works a few frames
        behind the band before, its input straight from that band's output. frames holds the span's input,
        left and right channel interleaved (right zero on a one-channel buffer); the output goes to left and
        right (null for one channel), rounded to float. Returns false, and leaves the band states as they
        were, when a filter state turned non-finite: a band would then have had to start afresh after one of
        its chunks, and the caller runs the span again band after band. */
    bool (*pipeline) (const SteadyBand* bands, int numBands, const double* frames, float* left, float* right,
                      int numSamples) noexcept;

    /** One step of a wavefront of bands whose settings may change from chunk to chunk: every band filters
        the chunk in its delay row (its cascade, then dry + (wet - dry) rounded to float; lanes that pass
        hand the input on), and the detector of each band measures the next chunk of its input as the band
        before gives it out. frames holds the next chunk of the span's input, left and right interleaved;
        left and right (null when not wanted) take the output of the lanes from outputLane on, rounded to
        float. While holding, lanes outside filtering and detecting keep their state. Returns false when a
        filter state turned non-finite. */
    bool (*wavefront) (Wavefront& wave, const WavefrontShape& shape, bool holding, const double* frames,
                       float* left, float* right, int outputLane) noexcept;

    /** 20 log10 of each of n positive, finite values, within a relative decibelEstimateError of the exact
        result; several at once, where the standard library's logarithm takes one at a time. The wavefront
        estimates its envelopes the same way inside its step (Wavefront::pairEnvelopeDb). */
    void (*decibelEstimates) (const double* values, double* estimates, int n) noexcept;

    /** The analyser's mixdown of a stereo block: dest[i] = (left[i] + right[i]) * 0.5. */
    void (*mixToMono) (float* dest, const float* left, const float* right, int numSamples) noexcept;

    /** The meter's peak: the largest absolute value of left and right (null for one channel) that is finite;
        0 when there is none. */
    float (*peak) (const float* left, const float* right, int numSamples) noexcept;
};

/** The relative error within which BandKernels::decibelEstimates stays (the kernels are far closer). */
constexpr double decibelEstimateError = 0x1p-44;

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
