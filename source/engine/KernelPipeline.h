#pragma once

// The steady pipeline: bands that stay as they are run through a span with each band a few frames behind
// the band before it, its input straight from that band's output in registers. See BandKernels::pipeline.

#include "engine/KernelPrimitives.h"
#include "engine/LaneLayout.h"

namespace engine::kernel_body
{
/** Samples between one steady band and the next in the pipeline, for NV vectors of W doubles. Each step a
    vector filters that many samples in a row and hands them on. Where a vector holds more than one band, the
    last vector's output comes back into the first one step later, and a step cannot start before that: a
    single vector, which waits on itself, needs the longest steps. Chosen by measurement, as a divisor of the
    chunk size. */
template <unsigned W, unsigned NV>
constexpr int lagFor = W == 2             ? 1
                       : W == 4 && NV > 1 ? 2
                                          : 4;

/** The kinds of pipeline step that are built; each is compiled for one to four stages. */
enum class PipelineStep
{
    everyLaneFilters, // every lane runs second-order sections on its own channel, nothing else
    somePass,         // as above, but some lanes hand their input on (a band on one channel, a free slot)
    mixed,            // some lane runs a first-order section or has fewer stages; lanes may pass
    rebuilt,          // some band works on mid or side, rebuilt in both lanes of its pair
    rebuiltMixed      // both of the last two
};

/** What a kind of step computes besides the plain sections. */
constexpr bool stepIsMixed (PipelineStep step) noexcept
{
    return step == PipelineStep::mixed || step == PipelineStep::rebuiltMixed;
}

constexpr bool stepRebuilds (PipelineStep step) noexcept
{
    return step == PipelineStep::rebuilt || step == PipelineStep::rebuiltMixed;
}

constexpr bool stepPasses (PipelineStep step) noexcept { return step != PipelineStep::everyLaneFilters; }

/** Steady bands through a span as a pipeline, on NV vectors laid out as LaneLayout draws them: a vector's
    input is the previous vector's output of the step before; only the first vector takes a shuffle,
    bringing in the new frames beside the last vector's output one slot up. */
template <typename Isa, unsigned NV>
class Pipeline
{
public:
    using V = typename Isa::V;
    using M = Mask<Isa>;
    static constexpr auto W = static_cast<unsigned> (Isa::width);
    static constexpr auto lag = lagFor<W, NV>;
    static_assert (chunkSize % lag == 0);

    /** Looks every lane's band, stages and states up once, so that building a vector from them is a row of
        loads. */
    Pipeline (const SteadyBand* bandsToRun, int numBandsToRun, const double* spanFrames, float* leftOut,
              float* rightOut, int numSamplesToRun) noexcept
        : bands (bandsToRun)
        , numBands (numBandsToRun)
        , frames (spanFrames)
        , left (leftOut)
        , right (rightOut)
        , numSamples (numSamplesToRun)
    {
        // Every vector runs as many stages as the longest; a vector with fewer hands its samples on past its
        // last stage. At least one, so that even a span in which no lane filters has a step to run.
        for (unsigned p = 0; p < NV; ++p)
        {
            for (unsigned j = 0; j < W; ++j)
                if (filters (p, j))
                    stagesOf[p] =
                        bandAt (p, j).numStages > stagesOf[p] ? bandAt (p, j).numStages : stagesOf[p];
            numStages = stagesOf[p] > numStages ? stagesOf[p] : numStages;
        }

        const double noState[2]{};
        auto everyLaneFilters = true;
        auto anyRebuilt = false;
        auto anyMixed = false;

        for (unsigned p = 0; p < NV; ++p)
        {
            bool laneFilters[W];
            const SteadyBand* laneBand[W];
            for (unsigned j = 0; j < W; ++j)
            {
                laneFilters[j] = filters (p, j);
                laneBand[j] = laneFilters[j] ? &bandAt (p, j) : nullptr;
                everyLaneFilters = everyLaneFilters && laneFilters[j];
                anyRebuilt = anyRebuilt || (laneFilters[j] && (laneBand[j]->mid || laneBand[j]->side));
            }

            passes[p] = Isa::make ([&] (unsigned j) { return laneFilters[j] ? 0.0 : 1.0; }) > V{};
            isMid[p] =
                Isa::make ([&] (unsigned j) { return laneFilters[j] && laneBand[j]->mid ? 1.0 : 0.0; }) > V{};
            isSide[p] =
                Isa::make ([&] (unsigned j) { return laneFilters[j] && laneBand[j]->side ? 1.0 : 0.0; })
                > V{};

            for (int s = 0; s < numStages; ++s)
            {
                // A lane that does not filter runs a section of zeros and is handed on unchanged; a lane past
                // its band's last stage keeps its sample. The right lane of a mid or side band starts from
                // the left lane's state, turned over for the side.
                bool has[W];
                const eq::Stage* stage[W];
                const double* state[W];
                double sign[W];
                for (unsigned j = 0; j < W; ++j)
                {
                    has[j] = laneFilters[j] && s < laneBand[j]->numStages;
                    stage[j] = has[j] ? &laneBand[j]->stages[s] : &spareStage;
                    const auto fromA = j % 2 == 0 || (has[j] && (laneBand[j]->mid || laneBand[j]->side));
                    state[j] = has[j] ? (fromA ? laneBand[j]->stateA : laneBand[j]->stateB)[s] : noState;
                    sign[j] = has[j] && j % 2 == 1 && laneBand[j]->side ? -1.0 : 1.0;
                }

                ic1[s][p] = Isa::make ([&] (unsigned j) { return sign[j] * state[j][0]; });
                ic2[s][p] = Isa::make ([&] (unsigned j) { return sign[j] * state[j][1]; });
                auto& c = coeffs[s][p];
                c.a1 = Isa::make ([&] (unsigned j) { return stage[j]->a1; });
                c.a2 = Isa::make ([&] (unsigned j) { return stage[j]->a2; });
                c.a3 = Isa::make ([&] (unsigned j) { return stage[j]->a3; });
                c.m0 = Isa::make ([&] (unsigned j) { return stage[j]->m0; });
                c.m1 = Isa::make ([&] (unsigned j) { return stage[j]->m1; });
                c.m2 = Isa::make ([&] (unsigned j) { return stage[j]->m2; });
                c.onePoleG = Isa::make ([&] (unsigned j) { return stage[j]->onePoleG; });

                for (unsigned j = 0; j < W; ++j)
                {
                    isSection[s][p][j] = !laneFilters[j] || (has[j] && !stage[j]->firstOrder) ? -1 : 0;
                    isFirstOrder[s][p][j] = has[j] && stage[j]->firstOrder ? -1 : 0;
                    isHighpass[s][p][j] = has[j] && stage[j]->highpass ? -1 : 0;
                    mixed[s][p] = mixed[s][p] || (laneFilters[j] && (!has[j] || stage[j]->firstOrder));
                }
                anyMixed = anyMixed || mixed[s][p];
            }

            bandOfLane[p] =
                Isa::make ([&] (unsigned j) { return (double) layout.bandAt ((int) p, (int) j); });
        }

        // Mid and side rebuilt only where some band works on them; every other span runs the plainer steps.
        if (anyRebuilt)
            kind = anyMixed ? PipelineStep::rebuiltMixed : PipelineStep::rebuilt;
        else if (anyMixed)
            kind = PipelineStep::mixed;
        else
            kind = everyLaneFilters ? PipelineStep::everyLaneFilters : PipelineStep::somePass;

        numGroups = numSamples / lag;
        lastBand = numBands - 1;
        outVector = static_cast<unsigned> (layout.vectorOf (lastBand));
        outLane = 2 * static_cast<unsigned> (layout.slotOf (lastBand));
    }

    /** Runs the span with the kind of step and the number of stages it needs. */
    void run() noexcept
    {
        switch (numStages)
        {
            case 1:
                runWithStages<1>();
                break;
            case 2:
                runWithStages<2>();
                break;
            case 3:
                runWithStages<3>();
                break;
            default:
                runWithStages<eq::maxStages>();
                break;
        }
    }

    /** After run(): false, with the bands' states left as they were, when a filter state turned non-finite;
        otherwise stores the states and returns true. */
    bool finish() noexcept
    {
        // A state that turned non-finite stays so to the end; then some band had to start afresh after one of
        // its chunks, and the caller runs the span again chunk by chunk from the states as they were.
        V poison{};
        for (unsigned p = 0; p < NV; ++p)
            for (int s = 0; s < stagesOf[p]; ++s)
                poison = poison + ic1[s][p] * 0.0 + ic2[s][p] * 0.0;
        for (unsigned j = 0; j < W; ++j)
            if (poison[j] != 0.0)
                return false;

        // A mid or side band's right lane is a copy; its own state is the left lane's.
        for (unsigned p = 0; p < NV; ++p)
            for (unsigned j = 0; j < W; ++j)
                if (filters (p, j) && !(j % 2 == 1 && (bandAt (p, j).mid || bandAt (p, j).side)))
                {
                    const auto& band = bandAt (p, j);
                    auto* state = j % 2 == 0 ? band.stateA : band.stateB;
                    for (int s = 0; s < band.numStages; ++s)
                    {
                        state[s][0] = ic1[s][p][j];
                        state[s][1] = ic2[s][p][j];
                    }
                }

        return true;
    }

private:
    template <unsigned S>
    void runWithStages() noexcept
    {
        switch (kind)
        {
            case PipelineStep::everyLaneFilters:
                runSteps<S, PipelineStep::everyLaneFilters>();
                break;
            case PipelineStep::somePass:
                runSteps<S, PipelineStep::somePass>();
                break;
            case PipelineStep::mixed:
                runSteps<S, PipelineStep::mixed>();
                break;
            case PipelineStep::rebuilt:
                runSteps<S, PipelineStep::rebuilt>();
                break;
            case PipelineStep::rebuiltMixed:
                runSteps<S, PipelineStep::rebuiltMixed>();
                break;
        }
    }

    /** Fills, runs and drains: step t holds while t < lastBand (filling) or t >= numGroups (draining). */
    template <unsigned S, PipelineStep step>
    void runSteps() noexcept
    {
        const auto numSteps = numGroups + lastBand;
        const auto fillEnd = lastBand < numSteps ? lastBand : numSteps;
        const auto drainStart = numGroups > fillEnd ? numGroups : fillEnd;
        steps<S, step, true> (0, fillEnd);
        steps<S, step, false> (fillEnd, drainStart);
        steps<S, step, true> (drainStart, numSteps);
    }

    /** The steps from to to, for a number of stages known at compile time: states and coefficients are
        copied into locals that only constants index, so that they stay in registers from the first step to
        the last. Holding steps (while the pipeline fills and drains) keep the state of every band before its
        first group or past its last. */
    template <unsigned S, PipelineStep step, bool holding>
    [[gnu::always_inline]] inline void steps (int from, int to) noexcept
    {
        constexpr auto anyMixed = stepIsMixed (step);
        constexpr auto rebuild = stepRebuilds (step);

        V state1[S][NV], state2[S][NV], out[NV][lag];
        Coefficients<Isa> c[S][NV];
        for (unsigned p = 0; p < NV; ++p)
            for (int i = 0; i < lag; ++i)
                out[p][i] = lastOut[p][i];
        for (unsigned s = 0; s < S; ++s)
            for (unsigned p = 0; p < NV; ++p)
            {
                state1[s][p] = ic1[s][p];
                state2[s][p] = ic2[s][p];
                c[s][p] = coeffs[s][p];
            }

        for (int t = from; t < to; ++t)
        {
            V held1[S][NV], held2[S][NV];
            if constexpr (holding)
                for (unsigned s = 0; s < S; ++s)
                    for (unsigned p = 0; p < NV; ++p)
                    {
                        held1[s][p] = state1[s][p];
                        held2[s][p] = state2[s][p];
                    }

            // Step t: band b works on the samples of group t - b, which band b - 1 finished in step t - 1.
            // The first vector takes the new frames beside the last vector's output, one slot up. Past the
            // span's end (while the pipeline drains) the first band holds and reads silence.
            V first[lag];
            for (int i = 0; i < lag; ++i)
            {
                const auto n = t * lag + i;
                V frame{};
                if (!holding || n < numSamples)
                    frame = Isa::frame (frames + 2 * n);
                first[i] = Isa::enter (frame, out[NV - 1][i]);
            }

            // Each vector takes what the one before it gave out in the previous step. Going from the last
            // vector to the first, each overwrites its output only after the next one has read it, so the
            // samples pass on in place. The vectors' recursions are independent: written side by side they
            // keep the processor's schedulers fed.
            auto dryOf = [&] (unsigned q, int i) { return q > 0 ? out[q - 1][i] : first[i]; };

            auto runStage = [&](unsigned s, unsigned q, V x) __attribute__ ((always_inline))
            {
                if (anyMixed && mixed[s][q])
                    return mixedSection<Isa> (c[s][q], isSection[s][q], isFirstOrder[s][q], isHighpass[s][q],
                                              state1[s][q], state2[s][q], x);
                return eq::runSection (c[s][q], state1[s][q], state2[s][q], x);
            };

            if constexpr (S == 1 && !rebuild)
            {
                // One section per lane: each sample goes through a vector and on in one piece.
                for (int i = 0; i < lag; ++i)
                    for (unsigned q = NV; q-- > 0;)
                    {
                        const auto d = dryOf (q, i);
                        const auto x = anyMixed && stagesOf[q] == 0 ? d : runStage (0, q, d);
                        out[q][i] = output<step> (q, d, x);
                    }
            }
            else
            {
                // A cascade runs stage by stage over the step: one sample's whole cascade in every vector
                // would be more than the processor can look ahead over.
                V x[NV][lag];
                for (unsigned q = 0; q < NV; ++q)
                    for (int i = 0; i < lag; ++i)
                    {
                        x[q][i] = dryOf (q, i);
                        if constexpr (rebuild)
                            x[q][i] = rebuiltSignal<Isa> (isMid[q], isSide[q], x[q][i]);
                    }

                for (unsigned s = 0; s < S; ++s)
                    for (int i = 0; i < lag; ++i)
                        for (unsigned q = 0; q < NV; ++q)
                            // Past a vector's last stage every lane hands its sample on as it is.
                            if (!anyMixed || (int) s < stagesOf[q])
                                x[q][i] = runStage (s, q, x[q][i]);

                for (unsigned q = NV; q-- > 0;)
                    for (int i = 0; i < lag; ++i)
                        out[q][i] = output<step> (q, dryOf (q, i), x[q][i]);
            }

            if constexpr (holding)
                for (unsigned p = 0; p < NV; ++p)
                {
                    const auto group = (V{} + (double) t) - bandOfLane[p];
                    const M active = (group >= 0.0) & (group < (double) numGroups);
                    for (unsigned s = 0; s < S; ++s)
                    {
                        state1[s][p] = select<Isa> (active, state1[s][p], held1[s][p]);
                        state2[s][p] = select<Isa> (active, state2[s][p], held2[s][p]);
                    }
                }

            emit (t, out);
        }

        for (unsigned p = 0; p < NV; ++p)
            for (int i = 0; i < lag; ++i)
                lastOut[p][i] = out[p][i];
        for (unsigned s = 0; s < S; ++s)
            for (unsigned p = 0; p < NV; ++p)
            {
                ic1[s][p] = state1[s][p];
                ic2[s][p] = state2[s][p];
            }
    }

    /** A vector's output: the blend of its dry input and its filters' output, mid and side rebuilt and
        passing lanes handed on only where the kind of step has them. */
    template <PipelineStep step>
    [[gnu::always_inline]] inline V output (unsigned p, V d, V x) const noexcept
    {
        return fullyInOutput<Isa, stepRebuilds (step), stepPasses (step)> (isMid[p], isSide[p], passes[p], d,
                                                                           x);
    }

    /** Writes the output of the last band's group of step t, once the pipeline has filled. */
    [[gnu::always_inline]] inline void emit (int t, const V (&out)[NV][lag]) noexcept
    {
        const auto group = t - lastBand;
        if (group >= 0 && group < numGroups)
            for (int i = 0; i < lag; ++i)
            {
                const auto n = group * lag + i;
                left[n] = static_cast<float> (out[outVector][i][outLane]);
                if (right != nullptr)
                    right[n] = static_cast<float> (out[outVector][i][outLane + 1]);
            }
    }

    const SteadyBand& bandAt (unsigned p, unsigned j) const noexcept
    {
        return bands[layout.bandAt ((int) p, (int) j)];
    }

    /** A lane filters when its band works on its channel; any other lane hands its input on unchanged. */
    bool filters (unsigned p, unsigned j) const noexcept
    {
        if (layout.bandAt ((int) p, (int) j) >= numBands)
            return false;
        const auto& band = bandAt (p, j);
        return j % 2 == 0 ? band.left : band.right && right != nullptr;
    }

    static constexpr LaneLayout layout{ (int) W, (int) NV };

    const SteadyBand* bands;
    int numBands;
    const double* frames;
    float* left;
    float* right;
    int numSamples;

    Coefficients<Isa> coeffs[eq::maxStages][NV];
    V ic1[eq::maxStages][NV], ic2[eq::maxStages][NV];
    M isSection[eq::maxStages][NV], isFirstOrder[eq::maxStages][NV], isHighpass[eq::maxStages][NV];
    bool mixed[eq::maxStages][NV]{};
    M passes[NV]{}, isMid[NV]{}, isSide[NV]{};
    int stagesOf[NV]{};
    int numStages = 1;
    V bandOfLane[NV];
    PipelineStep kind = PipelineStep::somePass;

    int numGroups = 0, lastBand = 0;
    unsigned outVector = 0, outLane = 0;
    V lastOut[NV][lag]{}; // each vector's output of the last step, carried from one run of steps to the next
};

/** Runs the pipeline on the fewest vectors that hold the bands; see BandKernels::pipeline. */
template <typename Isa, unsigned NV = 1>
bool pipeline (const SteadyBand* bands, int numBands, const double* frames, float* left, float* right,
               int numSamples) noexcept
{
    constexpr auto bandsHere = static_cast<int> (NV) * Isa::width / 2;

    if constexpr (bandsHere < maxLanes / 2)
    {
        if (numBands > bandsHere)
            return pipeline<Isa, NV + 1> (bands, numBands, frames, left, right, numSamples);
    }

    if (numBands <= 0)
        return true;

    Pipeline<Isa, NV> span (bands, numBands, frames, left, right, numSamples);
    span.run();
    return span.finish();
}
} // namespace engine::kernel_body
