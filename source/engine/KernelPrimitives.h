#pragma once

// The pieces every kernel is built from, written once for any vector width. Each instruction set's kernel
// file instantiates the kernels with a tag type of its own (in an unnamed namespace), so no function is
// shared between files compiled for different processors: the linker could otherwise keep the AVX2 copy of a
// shared inline function for every caller. For the same reason nothing here calls the standard library.
//
// A tag provides V, a vector of doubles, and Floats, a vector of floats of the same size; width, the number
// of doubles in V (even); make (f), the vector of f (j) for each lane j, built in registers; roundToFloat
// (v), each lane rounded to float and back; optionally blend (m, a, b), a where the mask m is set and b
// elsewhere, in one instruction; swapPairs (v), lanes 2k and 2k + 1 swapped; frame (p), the two doubles at p
// in lanes 0 and 1 (the other lanes may hold anything); enter (frame, last), the first vector of a pipeline
// step (see Pipeline); and finish (), run at the end of every kernel entry (see kernelsOf).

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

/** a when it is the larger, else b (also when a is NaN); for vectors lane by lane. */
template <typename T>
[[gnu::always_inline]] inline T larger (T a, T b) noexcept
{
    return a > b ? a : b;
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

} // namespace engine::kernel_body
