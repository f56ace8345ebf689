#pragma once

// The per-sample recursions, written once for any vector width. Each instruction set's kernel file
// instantiates them with a tag type of its own (in an unnamed namespace), so no function is shared between
// files compiled for different processors: the linker could otherwise keep the AVX2 copy of a shared
// inline function for every caller. For the same reason nothing here calls the standard library.
//
// A tag provides V, a vector of doubles, and Floats, a vector of floats of the same size; width, the number
// of doubles in V (even); make (f), the vector of f (j) for
// each lane j, built in registers; transpose (rows), which turns width vectors of width samples around;
// roundToFloat (v), each lane rounded to float and back; optionally blend (m, a, b), a where the mask m is
// set and b elsewhere, in one instruction; swapPairs (v), lanes 2k and 2k + 1 swapped; frame (p), the two
// doubles at p in lanes 0 and 1 (the other lanes may hold anything); enter (frame, last), the first vector of
// a pipeline step (see pipelinePacks); and finish (), run at the end of every kernel entry (see kernelsOf).

#include "engine/BandKernels.h"
#include "engine/Sections.h"

#include <type_traits>

namespace engine::kernel_body
{
template <typename Isa>
using Mask = decltype (typename Isa::V{} < typename Isa::V{});

/** Whether a tag has a blend instruction of its own. */
template <typename Isa, typename = void>
struct HasBlend : std::false_type
{
};

template <typename Isa>
struct HasBlend<Isa, std::void_t<decltype (Isa::blend (Mask<Isa>{}, typename Isa::V{}, typename Isa::V{}))>>
    : std::true_type
{
};

/** a where m is set, else b: the tag's blend where it has one, logic operations elsewhere. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V select (Mask<Isa> m, typename Isa::V a,
                                                      typename Isa::V b) noexcept
{
    using V = typename Isa::V;
    if constexpr (HasBlend<Isa>::value)
        return Isa::blend (m, a, b);
    else
        return (V) ((m & (Mask<Isa>) a) | (~m & (Mask<Isa>) b));
}

template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V absolute (typename Isa::V x) noexcept
{
    using V = typename Isa::V;
    const auto signBit = (Mask<Isa>) (-V{});
    return (V) ((Mask<Isa>) x & ~signBit);
}

/** The signal a lane of a pair of channels (left, right) works on: where isMid is set the mid,
    (x + other) / 2, in both lanes; where isSide is set the side, (x - other) / 2, which the right lane has
    turned over; elsewhere its own channel. A side band's right lane runs the left lane's filter with its
    state turned over too: the section equations are odd, so it gives the left lane's output turned over, to
    the bit. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V rebuiltSignal (Mask<Isa> isMid, Mask<Isa> isSide,
                                                             typename Isa::V x) noexcept
{
    const auto other = Isa::swapPairs (x);
    return select<Isa> (isSide, (x - other) * 0.5, select<Isa> (isMid, (x + other) * 0.5, x));
}

/** A lane's wet signal from its filter's output y, for the pair of channels x that rebuiltSignal took:
    mid' + side and mid' - side for the mid, mid + side' and mid - side' for the side (one sum in both lanes,
    the right lane's side being turned over), y itself elsewhere. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V rebuiltWet (Mask<Isa> isMid, Mask<Isa> isSide,
                                                          typename Isa::V x, typename Isa::V y) noexcept
{
    const auto other = Isa::swapPairs (x);
    return select<Isa> (isMid, y + (x - other) * 0.5, select<Isa> (isSide, (x + other) * 0.5 + y, y));
}

/** A fully-in band's output from its dry input d and its filters' output y: dry + (wet - dry), rounded as
    the buffer between two bands stores it. With rebuild, wet is rebuilt for the lanes on mid or side (see
    rebuiltWet); with somePass, the lanes in passes hand d on as it is. */
template <typename Isa, bool rebuild, bool somePass>
[[gnu::always_inline]] inline typename Isa::V fullyInOutput (Mask<Isa> isMid, Mask<Isa> isSide,
                                                             Mask<Isa> passes, typename Isa::V d,
                                                             typename Isa::V y) noexcept
{
    auto wet = y;
    if constexpr (rebuild)
        wet = rebuiltWet<Isa> (isMid, isSide, d, y);

    const auto out = Isa::roundToFloat (d + (wet - d));
    if constexpr (somePass)
        return select<Isa> (passes, d, out);
    else
        return out;
}

/** Coefficients of one stage for the lanes of one vector. */
template <typename Isa>
struct Coefficients
{
    typename Isa::V a1{}, a2{}, a3{}, m0{}, m1{}, m2{}, onePoleG{};
};

/** One sample of a vector whose lanes differ in kind: each lane takes the output and the state of its own
    second-order section, of its first-order section, or, with no stage left, passes its input on. The
    section equations are the plain ones, lane by lane, so every lane rounds exactly as it would alone; the
    kernel files are built with -ffp-contract=off so the compiler may not fuse them. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V
mixedSection (const Coefficients<Isa>& c, Mask<Isa> isSection, Mask<Isa> isFirstOrder, Mask<Isa> isHighpass,
              typename Isa::V& ic1, typename Isa::V& ic2, typename Isa::V in) noexcept
{
    using V = typename Isa::V;
    auto n1 = ic1;
    auto n2 = ic2;
    const auto y = eq::runSection (c, n1, n2, in);

    const auto state = ic1;
    const V v = (in - state) * c.onePoleG;
    const V lp = state + v;
    const V next = lp + v;
    const V firstOrder = select<Isa> (isHighpass, in - lp, lp);

    ic1 = select<Isa> (isFirstOrder, next, select<Isa> (isSection, n1, state));
    ic2 = select<Isa> (isSection, n2, ic2);
    return select<Isa> (isFirstOrder, firstOrder, select<Isa> (isSection, y, in));
}

/** A vector read from p, of doubles unless another vector type is asked for. */
template <typename Isa, typename Vector = typename Isa::V, typename Scalar>
[[gnu::always_inline]] inline Vector load (const Scalar* p) noexcept
{
    Vector v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

template <typename Isa>
[[gnu::always_inline]] inline void store (double* p, typename Isa::V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (v));
}

/** Reads width consecutive samples of width signals and turns them around, so that each vector holds one
    sample of every signal; rows[j] for sample i0 + j goes to x[i0 + j][p]. */
template <typename Isa, unsigned P>
inline void loadTransposed (typename Isa::V (&x)[chunkSize][P], unsigned p, const double* const* signals,
                            int n) noexcept
{
    constexpr auto W = static_cast<unsigned> (Isa::width);

    for (int i0 = 0; i0 < n; i0 += (int) W)
    {
        typename Isa::V rows[W];
        for (unsigned j = 0; j < W; ++j)
            rows[j] = load<Isa> (signals[j] + i0);
        Isa::transpose (rows);
        for (unsigned j = 0; j < W; ++j)
            x[(unsigned) i0 + j][p] = rows[j];
    }
}

/** P vectors of lanes through their cascades, stage after stage over the chunk; within a stage the P
    recursions advance together, so their latencies overlap. Free slots run a section of zeros on
    silence. */
template <typename Isa, unsigned P>
void filterPacks (const FilterLane* lanes, int numLanes, int n) noexcept
{
    using V = typename Isa::V;
    using M = Mask<Isa>;
    constexpr auto W = static_cast<unsigned> (Isa::width);

    // Whole vectors are read and written, up to the next multiple of the width; signals hold a full chunk.
    double spare[chunkSize]{};
    double spareState[eq::maxStages][2]{};
    const FilterLane spareLane{ nullptr, 0, spareState, spare };

    const FilterLane* slot[P * W];
    int stages = 0;
    for (unsigned k = 0; k < P * W; ++k)
    {
        slot[k] = (int) k < numLanes ? &lanes[k] : &spareLane;
        stages = slot[k]->numStages > stages ? slot[k]->numStages : stages;
    }

    V x[chunkSize][P];
    for (unsigned p = 0; p < P; ++p)
    {
        const double* signals[W];
        for (unsigned j = 0; j < W; ++j)
            signals[j] = slot[p * W + j]->signal;
        loadTransposed<Isa, P> (x, p, signals, n);
    }

    for (int s = 0; s < stages; ++s)
    {
        Coefficients<Isa> coeffs[P];
        V ic1[P], ic2[P];
        bool mixed = false;

        for (unsigned p = 0; p < P; ++p)
        {
            const auto* const* group = slot + p * W;

            // Vectors built in registers: lanes written one by one into memory and read back as a vector
            // would stall on every read.
            auto stage = [group, s] (unsigned j) -> const eq::Stage&
            { return s < group[j]->numStages ? group[j]->stages[s] : spareStage; };

            ic1[p] = Isa::make ([group, s] (unsigned j) { return group[j]->state[s][0]; });
            ic2[p] = Isa::make ([group, s] (unsigned j) { return group[j]->state[s][1]; });

            auto& c = coeffs[p];
            c.a1 = Isa::make ([&stage] (unsigned j) { return stage (j).a1; });
            c.a2 = Isa::make ([&stage] (unsigned j) { return stage (j).a2; });
            c.a3 = Isa::make ([&stage] (unsigned j) { return stage (j).a3; });
            c.m0 = Isa::make ([&stage] (unsigned j) { return stage (j).m0; });
            c.m1 = Isa::make ([&stage] (unsigned j) { return stage (j).m1; });
            c.m2 = Isa::make ([&stage] (unsigned j) { return stage (j).m2; });
            c.onePoleG = Isa::make ([&stage] (unsigned j) { return stage (j).onePoleG; });

            for (unsigned j = 0; j < W; ++j)
                mixed =
                    mixed || (group[j] != &spareLane && (s >= group[j]->numStages || stage (j).firstOrder));
        }

        if (!mixed)
        {
            for (int i = 0; i < n; ++i)
                for (unsigned p = 0; p < P; ++p)
                    x[i][p] = eq::runSection (coeffs[p], ic1[p], ic2[p], x[i][p]);
        }
        else
        {
            // Some lane runs a first-order section here, or has no stage left: every kind is computed and
            // each lane keeps its own, state included.
            M isSection[P], isFirstOrder[P], isHighpass[P];
            for (unsigned p = 0; p < P; ++p)
            {
                const auto* const* group = slot + p * W;
                for (unsigned j = 0; j < W; ++j)
                {
                    const auto has = s < group[j]->numStages;
                    const auto& st = has ? group[j]->stages[s] : spareStage;
                    isSection[p][j] = has && !st.firstOrder ? -1 : 0;
                    isFirstOrder[p][j] = has && st.firstOrder ? -1 : 0;
                    isHighpass[p][j] = has && st.highpass ? -1 : 0;
                }
            }

            for (int i = 0; i < n; ++i)
                for (unsigned p = 0; p < P; ++p)
                    x[i][p] = mixedSection<Isa> (coeffs[p], isSection[p], isFirstOrder[p], isHighpass[p],
                                                 ic1[p], ic2[p], x[i][p]);
        }

        for (unsigned k = 0; k < P * W && (int) k < numLanes; ++k)
        {
            const auto& lane = lanes[k];
            if (s < lane.numStages)
            {
                lane.state[s][0] = ic1[k / W][k % W];
                lane.state[s][1] = ic2[k / W][k % W];
            }
        }
    }

    for (unsigned p = 0; p < P; ++p)
        for (int i0 = 0; i0 < n; i0 += (int) W)
        {
            V rows[W];
            for (unsigned j = 0; j < W; ++j)
                rows[j] = x[(unsigned) i0 + j][p];
            Isa::transpose (rows);
            for (unsigned j = 0; j < W; ++j)
            {
                auto* signal = slot[p * W + j]->signal + i0;
                if (slot[p * W + j]->blend)
                {
                    const auto dry = load<Isa> (signal);
                    rows[j] = Isa::roundToFloat (dry + (rows[j] - dry));
                }
                store<Isa> (signal, rows[j]);
            }
        }
}

/** P vectors of dynamic bands through their detectors and envelopes, side by side. */
template <typename Isa, unsigned P>
void detectPacks (const DetectorLane* lanes, int numLanes, int n) noexcept
{
    using V = typename Isa::V;
    constexpr auto W = static_cast<unsigned> (Isa::width);

    const double silence[chunkSize]{};
    double spareState[2][2]{};
    double spareEnvelope = 0.0;
    const DetectorLane spareLane{ &spareStage, spareState[0],  spareState[1], silence,
                                  silence,     &spareEnvelope, 0.0,           0.0 };

    const DetectorLane* slot[P * W];
    for (unsigned k = 0; k < P * W; ++k)
        slot[k] = (int) k < numLanes ? &lanes[k] : &spareLane;

    V xA[chunkSize][P], xB[chunkSize][P];
    V ic1A[P], ic2A[P], ic1B[P], ic2B[P], envelope[P], attack[P], release[P];
    Coefficients<Isa> coeffs[P];

    for (unsigned p = 0; p < P; ++p)
    {
        const double* signalsA[W];
        const double* signalsB[W];

        const auto* const* group = slot + p * W;
        auto& c = coeffs[p];
        c.a1 = Isa::make ([group] (unsigned j) { return group[j]->section->a1; });
        c.a2 = Isa::make ([group] (unsigned j) { return group[j]->section->a2; });
        c.a3 = Isa::make ([group] (unsigned j) { return group[j]->section->a3; });
        c.m0 = Isa::make ([group] (unsigned j) { return group[j]->section->m0; });
        c.m1 = Isa::make ([group] (unsigned j) { return group[j]->section->m1; });
        c.m2 = Isa::make ([group] (unsigned j) { return group[j]->section->m2; });
        ic1A[p] = Isa::make ([group] (unsigned j) { return group[j]->stateA[0]; });
        ic2A[p] = Isa::make ([group] (unsigned j) { return group[j]->stateA[1]; });
        ic1B[p] = Isa::make ([group] (unsigned j) { return group[j]->stateB[0]; });
        ic2B[p] = Isa::make ([group] (unsigned j) { return group[j]->stateB[1]; });
        envelope[p] = Isa::make ([group] (unsigned j) { return *group[j]->envelope; });
        attack[p] = Isa::make ([group] (unsigned j) { return group[j]->attackCoeff; });
        release[p] = Isa::make ([group] (unsigned j) { return group[j]->releaseCoeff; });

        for (unsigned j = 0; j < W; ++j)
        {
            signalsA[j] = group[j]->signalA;
            signalsB[j] = group[j]->signalB;
        }

        loadTransposed<Isa, P> (xA, p, signalsA, n);
        loadTransposed<Isa, P> (xB, p, signalsB, n);
    }

    for (int i = 0; i < n; ++i)
        for (unsigned p = 0; p < P; ++p)
        {
            const auto a = absolute<Isa> (eq::runSection (coeffs[p], ic1A[p], ic2A[p], xA[i][p]));
            const auto b = absolute<Isa> (eq::runSection (coeffs[p], ic1B[p], ic2B[p], xB[i][p]));
            const auto y = select<Isa> (a < b, b, a);
            const auto c = select<Isa> (y > envelope[p], attack[p], release[p]);
            envelope[p] = c * (envelope[p] - y) + y;
        }

    for (unsigned k = 0; k < P * W && (int) k < numLanes; ++k)
    {
        const auto p = k / W;
        const auto j = k % W;
        const auto& lane = lanes[k];
        lane.stateA[0] = ic1A[p][j];
        lane.stateA[1] = ic2A[p][j];
        lane.stateB[0] = ic1B[p][j];
        lane.stateB[1] = ic2B[p][j];
        *lane.envelope = envelope[p][j];
    }
}

/** A loop bound known at compile time, so that loops over all vectors are unrolled. */
template <unsigned N>
struct Bound
{
    constexpr operator unsigned() const noexcept { return N; }
};

/** Samples between one steady band and the next in the pipeline, for NV vectors of W doubles. Each step a
    vector filters that many samples in a row and hands them on. Where a vector holds more than one band, the
    last vector's output comes back into the first one step later, and a step cannot start before that: a
    single vector, which waits on itself, needs the longest steps. Chosen by measurement, as a divisor of the
    chunk size. */
template <unsigned W, unsigned NV>
constexpr int lagFor = W == 2             ? 1
                       : W == 4 && NV > 1 ? 2
                                          : 4;

/** Steady bands through a span as a pipeline; see BandKernels::pipeline. Band b sits in vector b % NV, slot
    b / NV (lanes 2 * slot for the left channel, 2 * slot + 1 for the right), so that a vector's input is
    the previous vector's output of the step before; only the first vector takes a shuffle, bringing in the
    new frames beside the last vector's output one slot up. */
template <typename Isa, unsigned NV, bool anyRebuilt>
bool pipelinePacks (const SteadyBand* bands, int numBands, const double* frames, float* left, float* right,
                    int numSamples) noexcept
{
    using V = typename Isa::V;
    using M = Mask<Isa>;
    constexpr auto W = static_cast<unsigned> (Isa::width);
    constexpr auto lag = lagFor<W, NV>;
    static_assert (chunkSize % lag == 0);

    auto bandAt = [] (unsigned p, unsigned j) { return static_cast<int> (p + (j / 2) * NV); };

    // A lane filters when its band works on its channel; any other lane hands its input on unchanged.
    auto filters = [&] (unsigned p, unsigned j)
    {
        const auto b = bandAt (p, j);
        return b < numBands && (j % 2 == 0 ? bands[b].left : bands[b].right && right != nullptr);
    };

    auto rebuilt = [&] (int b) { return bands[b].mid || bands[b].side; };

    Coefficients<Isa> coeffs[eq::maxStages][NV];
    V ic1[eq::maxStages][NV], ic2[eq::maxStages][NV];
    M isSection[eq::maxStages][NV], isFirstOrder[eq::maxStages][NV], isHighpass[eq::maxStages][NV];
    bool mixed[eq::maxStages][NV]{};
    M passes[NV]{}, isMid[NV]{}, isSide[NV]{};
    int stagesOf[NV]{};

    // Every vector runs as many stages as the longest; a vector with fewer hands its samples on past its last
    // stage. At least one, so that even a span in which no lane filters has a step to run.
    auto numStages = 1;
    for (unsigned p = 0; p < NV; ++p)
    {
        for (unsigned j = 0; j < W; ++j)
            if (filters (p, j))
                stagesOf[p] = bands[bandAt (p, j)].numStages > stagesOf[p] ? bands[bandAt (p, j)].numStages
                                                                           : stagesOf[p];
        numStages = stagesOf[p] > numStages ? stagesOf[p] : numStages;
    }

    // Each lane's band, stages and states are looked up once into plain arrays, so that building a vector
    // from them is a row of loads.
    const double noState[2]{};
    auto everyLaneFilters = true;
    for (unsigned p = 0; p < NV; ++p)
    {
        bool laneFilters[W];
        const SteadyBand* laneBand[W];
        for (unsigned j = 0; j < W; ++j)
        {
            laneFilters[j] = filters (p, j);
            laneBand[j] = laneFilters[j] ? &bands[bandAt (p, j)] : nullptr;
            everyLaneFilters = everyLaneFilters && laneFilters[j];
        }

        passes[p] = Isa::make ([&] (unsigned j) { return laneFilters[j] ? 0.0 : 1.0; }) > V{};
        if constexpr (anyRebuilt)
        {
            isMid[p] =
                Isa::make ([&] (unsigned j) { return laneFilters[j] && laneBand[j]->mid ? 1.0 : 0.0; }) > V{};
            isSide[p] =
                Isa::make ([&] (unsigned j) { return laneFilters[j] && laneBand[j]->side ? 1.0 : 0.0; })
                > V{};
        }

        for (int s = 0; s < numStages; ++s)
        {
            // A lane that does not filter runs a section of zeros and is handed on unchanged; a lane past its
            // band's last stage keeps its sample.
            // The right lane of a mid or side band starts from the left lane's state, turned over for the
            // side.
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
        }
    }

    // Rebuilding mid and side takes the general step.
    everyLaneFilters = everyLaneFilters && !anyRebuilt;

    const auto numGroups = numSamples / lag;
    const auto lastBand = numBands - 1;
    const auto outVector = static_cast<unsigned> (lastBand) % NV;
    const auto outLane = 2 * (static_cast<unsigned> (lastBand) / NV);

    V out[NV][lag];
    for (unsigned p = 0; p < NV; ++p)
        for (int i = 0; i < lag; ++i)
            out[p][i] = V{};

    // Where every lane filters its own channel, no lane needs its input handed on or rebuilt.
    auto blended = [&](unsigned p, V d, V x, auto allFilter, auto rebuild) __attribute__ ((always_inline))
    {
        return fullyInOutput<Isa, rebuild, !allFilter> (isMid[p], isSide[p], passes[p], d, x);
    };

    auto emit = [&](int t) __attribute__ ((always_inline))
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
    };

    // The steps, for a number of stages known at compile time: states and coefficients are copied into
    // locals that only constants index, so that they stay in registers from the first step to the last.
    // Where every vector runs the same number of plain second-order sections (bells, or cuts of one even
    // slope), nothing else is compiled in; otherwise a stage in which some lane runs a first-order section
    // or has no stage left computes every kind and each lane keeps its own. Holding steps (while the
    // pipeline fills and drains) keep the state of every band before its first group or past its last.
    V bandOfLane[NV];
    for (unsigned p = 0; p < NV; ++p)
        bandOfLane[p] = Isa::make ([&] (unsigned j) { return (double) bandAt (p, j); });

    auto runSteps =
        [&] (auto stageCount, auto anyMixed, auto allFilter, auto rebuild, auto holding, int from, int to)
    {
        constexpr unsigned S = decltype (stageCount){};
        V state1[S][NV], state2[S][NV];
        Coefficients<Isa> c[S][NV];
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
                        out[q][i] = blended (q, d, x, allFilter, rebuild);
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
                        out[q][i] = blended (q, dryOf (q, i), x[q][i], allFilter, rebuild);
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

            emit (t);
        }

        for (unsigned s = 0; s < S; ++s)
            for (unsigned p = 0; p < NV; ++p)
            {
                ic1[s][p] = state1[s][p];
                ic2[s][p] = state2[s][p];
            }
    };

    // Step t holds while t < lastBand (filling) or t >= numGroups (draining).
    const auto numSteps = numGroups + lastBand;
    const auto fillEnd = lastBand < numSteps ? lastBand : numSteps;
    const auto drainStart = numGroups > fillEnd ? numGroups : fillEnd;

    auto anyMixed = false;
    for (unsigned p = 0; p < NV; ++p)
        for (int s = 0; s < numStages; ++s)
            anyMixed = anyMixed || mixed[s][p];

    auto runAll = [&] (auto stageCount)
    {
        auto steps = [&] (auto withMixed, auto everyFilters, auto rebuild)
        {
            runSteps (stageCount, withMixed, everyFilters, rebuild, std::bool_constant<true>{}, 0, fillEnd);
            runSteps (stageCount, withMixed, everyFilters, rebuild, std::bool_constant<false>{}, fillEnd,
                      drainStart);
            runSteps (stageCount, withMixed, everyFilters, rebuild, std::bool_constant<true>{}, drainStart,
                      numSteps);
        };

        // Mid and side rebuilt only where some band works on them; every other span runs the steps as they
        // were before mid and side came in.
        if constexpr (anyRebuilt)
        {
            if (anyMixed)
                steps (std::bool_constant<true>{}, std::bool_constant<false>{}, std::bool_constant<true>{});
            else
                steps (std::bool_constant<false>{}, std::bool_constant<false>{}, std::bool_constant<true>{});
        }
        else
        {
            if (anyMixed)
                steps (std::bool_constant<true>{}, std::bool_constant<false>{}, std::bool_constant<false>{});
            else if (everyLaneFilters)
                steps (std::bool_constant<false>{}, std::bool_constant<true>{}, std::bool_constant<false>{});
            else
                steps (std::bool_constant<false>{}, std::bool_constant<false>{}, std::bool_constant<false>{});
        }
    };

    switch (numStages)
    {
        case 1:
            runAll (Bound<1>{});
            break;
        case 2:
            runAll (Bound<2>{});
            break;
        case 3:
            runAll (Bound<3>{});
            break;
        default:
            runAll (Bound<eq::maxStages>{});
            break;
    }

    // A state that turned non-finite stays so to the end; then some band had to start afresh after one of its
    // chunks, and the caller runs the span again chunk by chunk from the states as they were.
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
            if (filters (p, j) && !(j % 2 == 1 && rebuilt (bandAt (p, j))))
            {
                const auto b = bandAt (p, j);
                auto* state = j % 2 == 0 ? bands[b].stateA : bands[b].stateB;
                for (int s = 0; s < bands[b].numStages; ++s)
                {
                    state[s][0] = ic1[s][p][j];
                    state[s][1] = ic2[s][p][j];
                }
            }

    return true;
}

/** One wavefront step; see BandKernels::wavefront. Every vector's filters read their input from the delay
    rows, so the recursions of all vectors (and the detectors beside them) are independent within the step;
    only the hand-over to the next step's input shuffles. */
template <typename Isa, unsigned NV, unsigned S, bool anyMixed, bool detects, bool plain>
bool wavefrontPacks (Wavefront& w, bool holding, const double* frames, float* left, float* right,
                     int outputLane) noexcept
{
    using V = typename Isa::V;
    using M = Mask<Isa>;
    constexpr auto W = static_cast<unsigned> (Isa::width);

    auto vec = [] (const double* row, unsigned p) { return load<Isa> (row + p * W); };
    auto mask = [] (const std::int64_t* row, unsigned p) { return load<Isa, M> (row + p * W); };

    Coefficients<Isa> c[S][NV];
    V ic1[S][NV], ic2[S][NV];
    M isSection[S][NV], isFirstOrder[S][NV], isHighpass[S][NV], passes[NV], isMid[NV], isSide[NV];

    for (unsigned p = 0; p < NV; ++p)
    {
        passes[p] = mask (w.passes, p);
        isMid[p] = mask (w.isMid, p);
        isSide[p] = mask (w.isSide, p);

        for (unsigned s = 0; s < S; ++s)
        {
            c[s][p].a1 = vec (w.a1[s], p);
            c[s][p].a2 = vec (w.a2[s], p);
            c[s][p].a3 = vec (w.a3[s], p);
            c[s][p].m0 = vec (w.m0[s], p);
            c[s][p].m1 = vec (w.m1[s], p);
            c[s][p].m2 = vec (w.m2[s], p);
            ic1[s][p] = vec (w.state1[s], p);
            ic2[s][p] = vec (w.state2[s], p);

            if constexpr (anyMixed)
            {
                c[s][p].onePoleG = vec (w.onePoleG[s], p);
                isSection[s][p] = mask (w.isSection[s], p);
                isFirstOrder[s][p] = mask (w.isFirstOrder[s], p);
                isHighpass[s][p] = mask (w.isHighpass[s], p);
            }
        }
    }

    Coefficients<Isa> dc[NV];
    V d1[NV], d2[NV], envelope[NV], attack[NV], release[NV];
    M swapsInput[NV];

    if constexpr (detects)
        for (unsigned p = 0; p < NV; ++p)
        {
            dc[p].a1 = vec (w.detA1, p);
            dc[p].a2 = vec (w.detA2, p);
            dc[p].a3 = vec (w.detA3, p);
            dc[p].m0 = vec (w.detM0, p);
            dc[p].m1 = vec (w.detM1, p);
            dc[p].m2 = vec (w.detM2, p);
            d1[p] = vec (w.detState1, p);
            d2[p] = vec (w.detState2, p);
            envelope[p] = vec (w.envelope, p);
            attack[p] = vec (w.attack, p);
            release[p] = vec (w.release, p);
            swapsInput[p] = mask (w.swapsInput, p);
        }

    for (int i = 0; i < chunkSize; ++i)
    {
        V in[NV], x[NV];
        for (unsigned p = 0; p < NV; ++p)
        {
            in[p] = x[p] = vec (w.delay[i], p);
            if constexpr (!plain)
                x[p] = rebuiltSignal<Isa> (isMid[p], isSide[p], in[p]);
        }

        for (unsigned s = 0; s < S; ++s)
            for (unsigned p = 0; p < NV; ++p)
            {
                if constexpr (anyMixed)
                    x[p] = mixedSection<Isa> (c[s][p], isSection[s][p], isFirstOrder[s][p], isHighpass[s][p],
                                              ic1[s][p], ic2[s][p], x[p]);
                else
                    x[p] = eq::runSection (c[s][p], ic1[s][p], ic2[s][p], x[p]);
            }

        for (unsigned p = 0; p < NV; ++p)
            store<Isa> (w.outputs[i] + p * W,
                        fullyInOutput<Isa, !plain, !plain> (isMid[p], isSide[p], passes[p], in[p], x[p]));
    }

    // The detectors run over the step after the filters, each pass with only its own recursions to hold.
    // Each band's output is the next band's input: one vector on, or from the last vector one slot up into
    // the first, where the new frame takes the first slot.
    for (int i = 0; i < chunkSize; ++i)
    {
        V next[NV];
        next[0] = Isa::enter (Isa::frame (frames + 2 * i), vec (w.outputs[i], NV - 1));
        for (unsigned p = 1; p < NV; ++p)
            next[p] = vec (w.outputs[i], p - 1);

        if constexpr (detects)
            for (unsigned p = 0; p < NV; ++p)
            {
                auto signal = next[p];
                if constexpr (!plain)
                    signal =
                        select<Isa> (isMid[p] | isSide[p], rebuiltSignal<Isa> (isMid[p], isSide[p], next[p]),
                                     select<Isa> (swapsInput[p], Isa::swapPairs (next[p]), next[p]));
                const auto a = absolute<Isa> (eq::runSection (dc[p], d1[p], d2[p], signal));
                const auto b = Isa::swapPairs (a);
                const auto y = select<Isa> (a < b, b, a);
                const auto k = select<Isa> (y > envelope[p], attack[p], release[p]);
                envelope[p] = k * (envelope[p] - y) + y;
            }

        for (unsigned p = 0; p < NV; ++p)
            store<Isa> (w.delay[i] + p * W, next[p]);
    }

    // Lanes that pass run a section of zeros on their input; their state is dropped, so that a non-finite
    // input leaves nothing behind. Outside filling and draining every band works on a chunk of the span.
    V poison{};
    for (unsigned p = 0; p < NV; ++p)
    {
        auto filtering = ~M{};
        if (holding)
            filtering = mask (w.filtering, p);

        for (unsigned s = 0; s < S; ++s)
        {
            auto n1 = select<Isa> (filtering, ic1[s][p], vec (w.state1[s], p));
            auto n2 = select<Isa> (filtering, ic2[s][p], vec (w.state2[s], p));
            n1 = select<Isa> (passes[p], V{}, n1);
            n2 = select<Isa> (passes[p], V{}, n2);
            poison = poison + n1 * 0.0 + n2 * 0.0;
            store<Isa> (w.state1[s] + p * W, n1);
            store<Isa> (w.state2[s] + p * W, n2);
        }

        if constexpr (detects)
        {
            auto detecting = ~M{};
            if (holding)
                detecting = mask (w.detecting, p);
            store<Isa> (w.detState1 + p * W, select<Isa> (detecting, d1[p], vec (w.detState1, p)));
            store<Isa> (w.detState2 + p * W, select<Isa> (detecting, d2[p], vec (w.detState2, p)));
            store<Isa> (w.envelope + p * W, select<Isa> (detecting, envelope[p], vec (w.envelope, p)));
        }
    }

    if (left != nullptr)
        for (int i = 0; i < chunkSize; ++i)
        {
            left[i] = static_cast<float> (w.outputs[i][outputLane]);
            if (right != nullptr)
                right[i] = static_cast<float> (w.outputs[i][outputLane + 1]);
        }

    for (unsigned j = 0; j < W; ++j)
        if (poison[j] != 0.0)
            return false;

    return true;
}

/** The wavefront step for a shape: the vectors in use, and stages 1, 2 or all (with three stages each lane
    past its last keeps its sample). */
template <typename Isa, unsigned NV = 1>
bool wavefront (Wavefront& w, const WavefrontShape& shape, bool holding, const double* frames, float* left,
                float* right, int outputLane) noexcept
{
    if constexpr (NV * Isa::width < maxLanes)
    {
        if (shape.numVectors > (int) NV)
            return wavefront<Isa, NV + 1> (w, shape, holding, frames, left, right, outputLane);
    }

    auto run = [&] (auto stages, auto mixed, auto detects)
    {
        // Where every lane filters its own signal, no lane is handed on or listens to the other of its pair.
        if (shape.plain)
            return wavefrontPacks<Isa, NV, decltype (stages){}, decltype (mixed)::value,
                                  decltype (detects)::value, true> (w, holding, frames, left, right,
                                                                    outputLane);
        return wavefrontPacks<Isa, NV, decltype (stages){}, decltype (mixed)::value,
                              decltype (detects)::value, false> (w, holding, frames, left, right, outputLane);
    };

    auto withStages = [&] (auto mixed, auto detects)
    {
        if (shape.numStages <= 1)
            return run (Bound<1>{}, mixed, detects);
        if (shape.numStages == 2)
            return run (Bound<2>{}, mixed, detects);
        return run (Bound<eq::maxStages>{}, mixed, detects);
    };

    // Three stages run as four, the fourth kept by every lane.
    auto withMixed = [&] (auto detects)
    {
        if (shape.mixed || shape.numStages == 3)
            return withStages (std::bool_constant<true>{}, detects);
        return withStages (std::bool_constant<false>{}, detects);
    };

    return shape.detects ? withMixed (std::bool_constant<true>{}) : withMixed (std::bool_constant<false>{});
}

/** Calls the instantiation for the number of vectors the lanes fill. */
template <typename Isa, unsigned P = 1>
void filter (const FilterLane* lanes, int numLanes, int n) noexcept
{
    constexpr auto lanesHere = static_cast<int> (P) * Isa::width;

    if constexpr (lanesHere < maxLanes)
    {
        if (numLanes > lanesHere)
            return filter<Isa, P + 1> (lanes, numLanes, n);
    }

    if (numLanes > 0)
        filterPacks<Isa, P> (lanes, numLanes, n);
}

template <typename Isa, unsigned P = 1>
void detect (const DetectorLane* lanes, int numLanes, int n) noexcept
{
    constexpr auto lanesHere = static_cast<int> (P) * Isa::width;

    if constexpr (lanesHere < maxLanes / 2)
    {
        if (numLanes > lanesHere)
            return detect<Isa, P + 1> (lanes, numLanes, n);
    }

    if (numLanes > 0)
        detectPacks<Isa, P> (lanes, numLanes, n);
}
} // namespace engine::kernel_body

namespace engine::kernel_body
{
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

    for (int b = 0; b < numBands; ++b)
        if (bands[b].mid || bands[b].side)
            return pipelinePacks<Isa, NV, true> (bands, numBands, frames, left, right, numSamples);

    return pipelinePacks<Isa, NV, false> (bands, numBands, frames, left, right, numSamples);
}

template <typename Isa>
void mixToMono (float* dest, const float* left, const float* right, int numSamples) noexcept
{
    using F = typename Isa::Floats;
    constexpr int w = sizeof (F) / sizeof (float);
    const F half = F{} + 0.5f;
    int i = 0;

    for (; i + w <= numSamples; i += w)
    {
        const F mono = (load<Isa, F> (left + i) + load<Isa, F> (right + i)) * half;
        __builtin_memcpy (dest + i, &mono, sizeof (mono));
    }

    for (; i < numSamples; ++i)
        dest[i] = (left[i] + right[i]) * 0.5f;
}

/** 20 log10 (x) for a vector of positive, finite x: x = 2^e m with m within a factor of the square root of
   two from one, and ln m = 2 atanh t with t = (m - 1) / (m + 1), whose series converges within ten terms to
   well below a relative 1e-15 (|t| < 0.172). m - 1 is exact there, so the result is as close relatively near
    x = 1 as elsewhere. Other lanes may hold anything; they give anything. */
template <typename Isa>
[[gnu::always_inline]] inline typename Isa::V decibelsOf (typename Isa::V x) noexcept
{
    using V = typename Isa::V;
    using M = Mask<Isa>;

    const auto bits = (M) x;
    const auto mantissa = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL); // [1, 2)
    const M aboveRoot = mantissa > 1.4142135623730951;
    const auto m = select<Isa> (aboveRoot, mantissa * 0.5, mantissa);

    // The biased exponent (0 to 2047) as a double, by way of the bits of 2^52 + it.
    const auto biased = (V) ((bits >> 52) | 0x4330000000000000LL) - 4503599627370496.0;
    const auto e = biased - select<Isa> (aboveRoot, V{} + 1022.0, V{} + 1023.0);

    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    constexpr double coefficients[] = { 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                                        1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0 };
    auto series = V{} + 1.0 / 19.0;
    for (const auto c : coefficients)
        series = series * t2 + c;

    constexpr double log10Of2 = 0.30102999566398119521;
    constexpr double twoLog10OfE = 0.86858896380650365530; // 2 / ln 10
    return 20.0 * (e * log10Of2 + (t * series) * twoLog10OfE);
}

template <typename Isa>
void decibelEstimates (const double* values, double* estimates, int n) noexcept
{
    constexpr int W = Isa::width;

    for (int i0 = 0; i0 < n; i0 += W)
    {
        const auto x = Isa::make ([&] (unsigned j) { return i0 + (int) j < n ? values[i0 + (int) j] : 1.0; });
        const auto y = decibelsOf<Isa> (x);
        for (int j = 0; j < W && i0 + j < n; ++j)
            estimates[i0 + j] = y[j];
    }
}

/** a when it is the larger, else b (also when a is NaN); for vectors lane by lane. */
template <typename T>
[[gnu::always_inline]] inline T larger (T a, T b) noexcept
{
    return a > b ? a : b;
}

/** The largest absolute finite value of one signal. */
template <typename Isa>
float peakOf (const float* samples, int numSamples) noexcept
{
    using F = typename Isa::Floats;
    using Bits = decltype (F{} < F{});
    constexpr int w = sizeof (F) / sizeof (float);
    constexpr int step = 4 * w;
    constexpr int magnitudeBits = 0x7fffffff;
    constexpr int infinityBits = 0x7f800000;

    // With the sign bit cleared, a float's bits, read as an integer, order as its magnitude does, and every
    // infinity or NaN lies above every finite value: the integer maximum is the peak, or tells that the
    // block holds a value that is not finite. Integer maxima also run on more of the processor's ports than
    // float ones. SSE2 has no maximum of 32-bit integers; there the float maximum of the magnitudes keeps the
    // same order, a NaN leaving the running value as it is. Four registers side by side, so that no maximum
    // waits for the one before.
    Bits highs[4] = {};
    int i = 0;

    for (; i + step <= numSamples; i += step)
        for (int k = 0; k < 4; ++k)
        {
            const auto magnitude = (Bits) load<Isa, F> (samples + i + k * w) & magnitudeBits;
            if constexpr (sizeof (F) == 16)
                highs[k] = (Bits) larger ((F) magnitude, (F) highs[k]);
            else
                highs[k] = larger (magnitude, highs[k]);
        }

    const auto high = larger (larger (highs[0], highs[1]), larger (highs[2], highs[3]));
    int peakBits = 0;

    for (int j = 0; j < w; ++j)
        peakBits = larger (high[j], peakBits);

    // An infinite sample would hold the meter at infinity for good; broken input is rare, so look again the
    // slow way and leave it out.
    if (peakBits >= infinityBits)
    {
        peakBits = 0;
        i = 0;
    }

    auto peak = __builtin_bit_cast(float, peakBits);

    for (; i < numSamples; ++i)
    {
        const auto x = __builtin_fabsf (samples[i]);
        if (__builtin_isfinite (x))
            peak = larger (x, peak);
    }

    return peak;
}

/** The kernels of an instruction set. Every entry ends with Isa::finish(), which hands back the upper halves
    of the vector registers clean whatever path the kernel took: left dirty, they make the plain SSE code that
    runs after us (the host's, or the baseline kernels) several times slower. */
template <typename Isa>
constexpr BandKernels kernelsOf (const char* name, bool changingBandsSideBySide) noexcept
{
    BandKernels k{};
    k.name = name;
    k.width = Isa::width;
    k.changingBandsSideBySide = changingBandsSideBySide;
    k.filter = [] (const FilterLane* lanes, int numLanes, int numSamples) noexcept
    {
        filter<Isa> (lanes, numLanes, numSamples);
        Isa::finish();
    };
    k.detect = [] (const DetectorLane* lanes, int numLanes, int numSamples) noexcept
    {
        detect<Isa> (lanes, numLanes, numSamples);
        Isa::finish();
    };
    k.pipeline = [] (const SteadyBand* bands, int numSteady, const double* frames, float* left, float* right,
                     int numSamples) noexcept
    {
        const auto done = pipeline<Isa> (bands, numSteady, frames, left, right, numSamples);
        Isa::finish();
        return done;
    };
    k.wavefront = [] (Wavefront& wave, const WavefrontShape& shape, bool holding, const double* frames,
                      float* left, float* right, int outputLane) noexcept
    {
        const auto finite = wavefront<Isa> (wave, shape, holding, frames, left, right, outputLane);
        Isa::finish();
        return finite;
    };
    k.decibelEstimates = [] (const double* values, double* estimates, int n) noexcept
    {
        decibelEstimates<Isa> (values, estimates, n);
        Isa::finish();
    };
    k.mixToMono = [] (float* dest, const float* left, const float* right, int numSamples) noexcept
    {
        mixToMono<Isa> (dest, left, right, numSamples);
        Isa::finish();
    };
    k.peak = [] (const float* left, const float* right, int numSamples) noexcept
    {
        const auto l = peakOf<Isa> (left, numSamples);
        const auto r = right != nullptr ? peakOf<Isa> (right, numSamples) : 0.0f;
        Isa::finish();
        return larger (l, r);
    };
    return k;
}
} // namespace engine::kernel_body
