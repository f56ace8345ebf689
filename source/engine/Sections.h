#pragma once

#include "engine/EqDesign.h"

namespace eq
{
/** One sample through a second-order section, updating its state. The equations are written exactly once,
    so that every path (one signal in a double, two channels side by side in a vector, the lanes of the band
    kernels) rounds the same way. Always inlined: a call per sample would cost more than the section. C is a
    Stage or anything with its six coefficients, per lane if need be. */
template <typename C, typename T>
[[gnu::always_inline]] inline T runSection (const C& st, T& ic1, T& ic2, T x) noexcept
{
    const T u = x - ic2;
    const T band = st.a1 * ic1 + st.a2 * u;
    const T low = ic2 + st.a2 * ic1 + st.a3 * u;
    ic1 = 2.0 * band - ic1;
    ic2 = 2.0 * low - ic2;
    return st.m0 * x + st.m1 * band + st.m2 * low;
}

/** One sample through a first-order section; s is its single state value. */
template <typename T>
[[gnu::always_inline]] inline T runFirstOrder (const Stage& st, T& s, T x) noexcept
{
    const T v = (x - s) * st.onePoleG;
    const T lp = s + v;
    s = lp + v;
    return st.highpass ? x - lp : lp;
}
} // namespace eq
