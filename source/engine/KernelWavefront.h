#pragma once

// The wavefront: bands fully in on their channels, whatever else changes, one step of a chunk at a time, with
// each band's lanes kept where the kernels want them from one step to the next. See BandKernels::wavefront.

#include "engine/KernelPrimitives.h"

namespace engine::kernel_body
{
/** One wavefront step; see BandKernels::wavefront. Every vector's filters read their input from the delay
    rows, so the recursions of all vectors (and the detectors beside them) are independent within the step;
    only the hand-over to the next step's input shuffles. */
template <typename Isa, unsigned NV, unsigned S, bool anyMixed, bool detects, bool plain, bool keyed = false>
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
    M hearsKey[NV];
    static_assert (!keyed || (detects && !plain));

    for (unsigned p = 0; p < NV; ++p)
    {
        passes[p] = mask (w.passes, p);
        isMid[p] = mask (w.isMid, p);
        isSide[p] = mask (w.isSide, p);
        if constexpr (keyed)
            hearsKey[p] = mask (w.keyed, p);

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

        // The side-chain takes the same way through the lanes, a band on from one step to the next.
        V key[NV];
        if constexpr (keyed)
        {
            key[0] = Isa::enter (Isa::frame (w.keyFrames + 2 * i), vec (w.keyDelay[i], NV - 1));
            for (unsigned p = 1; p < NV; ++p)
                key[p] = vec (w.keyDelay[i], p - 1);
            for (unsigned p = 0; p < NV; ++p)
                store<Isa> (w.keyDelay[i] + p * W, key[p]);
        }

        if constexpr (detects)
            for (unsigned p = 0; p < NV; ++p)
            {
                auto heard = next[p];
                if constexpr (keyed)
                    heard = select<Isa> (hearsKey[p], key[p], heard);

                auto signal = heard;
                if constexpr (!plain)
                    signal =
                        select<Isa> (isMid[p] | isSide[p], rebuiltSignal<Isa> (isMid[p], isSide[p], heard),
                                     select<Isa> (swapsInput[p], Isa::swapPairs (heard), heard));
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

    // The envelopes in dB for the dynamic step after this one, once per band: both lanes of a pair hold the
    // same envelope, so two vectors' even lanes go into one.
    if constexpr (detects)
        for (unsigned p = 0; p < NV; p += 2)
        {
            const auto a = vec (w.envelope, p);
            const auto b = p + 1 < NV ? vec (w.envelope, p + 1) : a;
            const auto evens = Isa::make ([&] (unsigned j) { return j < W / 2 ? a[2 * j] : b[2 * j - W]; });
            const auto floored = select<Isa> (evens > 1.0e-7, evens, V{} + 1.0e-7);
            store<Isa> (w.pairEnvelopeDb + p * W / 2, decibelsOf<Isa> (floored));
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

/** A step of the wavefront for NV vectors, of one of the variants below. */
using WaveStep = bool (*) (Wavefront& w, bool holding, const double* frames, float* left, float* right,
                           int outputLane) noexcept;

/** The variants of the step that are built for NV vectors: the stages every vector runs (1, 2 or 4; three
    run as four, the fourth kept by every lane), whether some lane runs a first-order section or fewer stages
    (mixed), whether any band detects, and whether every lane filters its own signal and every detector
    listens to it (plain); then those where some detector hears the side-chain. waveVariant() gives the
    index. */
template <typename Isa, unsigned NV>
constexpr WaveStep waveSteps[] = {
    //                        stages  mixed  detects  plain
    &wavefrontPacks<Isa, NV, 1, false, false, false>,
    &wavefrontPacks<Isa, NV, 1, false, false, true>,
    &wavefrontPacks<Isa, NV, 1, false, true, false>,
    &wavefrontPacks<Isa, NV, 1, false, true, true>,
    &wavefrontPacks<Isa, NV, 1, true, false, false>,
    &wavefrontPacks<Isa, NV, 1, true, false, true>,
    &wavefrontPacks<Isa, NV, 1, true, true, false>,
    &wavefrontPacks<Isa, NV, 1, true, true, true>,
    &wavefrontPacks<Isa, NV, 2, false, false, false>,
    &wavefrontPacks<Isa, NV, 2, false, false, true>,
    &wavefrontPacks<Isa, NV, 2, false, true, false>,
    &wavefrontPacks<Isa, NV, 2, false, true, true>,
    &wavefrontPacks<Isa, NV, 2, true, false, false>,
    &wavefrontPacks<Isa, NV, 2, true, false, true>,
    &wavefrontPacks<Isa, NV, 2, true, true, false>,
    &wavefrontPacks<Isa, NV, 2, true, true, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, false, false, false>,
    &wavefrontPacks<Isa, NV, eq::maxStages, false, false, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, false, true, false>,
    &wavefrontPacks<Isa, NV, eq::maxStages, false, true, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, true, false, false>,
    &wavefrontPacks<Isa, NV, eq::maxStages, true, false, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, true, true, false>,
    &wavefrontPacks<Isa, NV, eq::maxStages, true, true, true>,
    // Some detector keyed by the side-chain (detects, never plain):
    &wavefrontPacks<Isa, NV, 1, false, true, false, true>,
    &wavefrontPacks<Isa, NV, 1, true, true, false, true>,
    &wavefrontPacks<Isa, NV, 2, false, true, false, true>,
    &wavefrontPacks<Isa, NV, 2, true, true, false, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, false, true, false, true>,
    &wavefrontPacks<Isa, NV, eq::maxStages, true, true, false, true>,
};

/** The index into waveSteps of the variant a shape takes. */
constexpr int waveVariant (const WavefrontShape& shape) noexcept
{
    const auto stages = shape.numStages <= 1 ? 0 : shape.numStages == 2 ? 1 : 2;
    const auto mixed = shape.mixed || shape.numStages == 3;
    if (shape.keyed)
        return 24 + stages * 2 + (mixed ? 1 : 0);
    return ((stages * 2 + (mixed ? 1 : 0)) * 2 + (shape.detects ? 1 : 0)) * 2 + (shape.plain ? 1 : 0);
}

/** Runs the step on the fewest vectors the shape needs; see BandKernels::wavefront. */
template <typename Isa, unsigned NV = 1>
bool wavefront (Wavefront& w, const WavefrontShape& shape, bool holding, const double* frames, float* left,
                float* right, int outputLane) noexcept
{
    if constexpr (NV * Isa::width < maxLanes)
    {
        if (shape.numVectors > (int) NV)
            return wavefront<Isa, NV + 1> (w, shape, holding, frames, left, right, outputLane);
    }

    return waveSteps<Isa, NV>[waveVariant (shape)](w, holding, frames, left, right, outputLane);
}
} // namespace engine::kernel_body
