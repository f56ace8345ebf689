/*
 * Filters a mono or stereo block in place through eight equaliser bands in series. For each chunk,
 * process() moves a band's current settings towards their targets, gets a gain offset from
 * dynamics(), designs a cascade with it and runs the samples through run(), blending the result
 * with the dry signal. Filter memory, detector, envelope and blend live in the Band and carry over
 * from block to block. prepare() starts afresh, so the next block takes over its targets without a
 * glide.
 */
#pragma once

#include "engine/EqDesign.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The band processing written the plain way: every band, every 16-sample chunk, every sample, every
    stage, in the documented order, with nothing reused between chunks. The engine must produce exactly
    the same samples. */
class ReferenceEngine
{
public:
    struct Band
    {
        /* target is what the parameters ask for; current is the gliding copy that the filters and
           the detector are built from. */
        eq::BandSettings target, current;
        /* Two memory values for up to four stages. a serves left, mono, mid and side; b serves the
           right channel. */
        double a[4][2]{}, b[4][2]{};
        /* Detector memory. detB is used just for the right channel of a stereo placement. */
        double detA[2]{}, detB[2]{};
        double envelope = 0.0;
        /* mix blends from dry at 0 to filtered at 1, in steps of 0.25 per chunk. */
        float dynamicDb = 0.0f, envelopeDb = -120.0f, mix = 0.0f;
        bool currentValid = false;
    };

    std::array<Band, 8> bands;
    double sampleRate = 48000.0;

    void prepare (double rate, const std::array<eq::BandSettings, 8>& targets)
    {
        sampleRate = rate;
        for (size_t b = 0; b < bands.size(); ++b)
        {
            auto& band = bands[b];
            band.currentValid = false;
            clear (band);
            band.target = targets[b];
        }
    }

    /** targets: the settings the parameters hold for this block; rawTypes: the unclamped type indices;
        keyed: the bands whose detector hears the key instead of their input, keyLeft and keyRight (null for
        one channel) the side-chain as the block's channels are laid out. */
    void process (float* left, float* right, int n, const std::array<eq::BandSettings, 8>& targets,
                  const std::array<int, 8>& rawTypes, const std::array<bool, 8>& keyed = {},
                  const float* keyLeft = nullptr, const float* keyRight = nullptr)
    {
        /* Bands run one after another on the same buffer, so a later band, and its detector unless
           keyed, hears what the earlier ones produced. */
        for (size_t b = 0; b < bands.size(); ++b)
        {
            auto& band = bands[b];
            band.target = targets[b];

            if (!band.currentValid)
            {
                band.current = band.target;
                band.currentValid = true;
            }

            /* Both flags must be off. A band just switched off still has current.active set and
               runs on until its fade has ended. */
            if (!band.target.active && !band.current.active)
            {
                clear (band);
                band.mix = 0.0f;
                continue;
            }

            /* The last chunk may be shorter but still takes a full smoothing step, so the block
               length affects the result: 100 samples make seven steps, the last over 4 samples. */
            for (int start = 0; start < n; start += 16)
            {
                const auto len = std::min (16, n - start);
                auto& c = band.current;
                const auto& t = band.target;

                /* Glides on a logarithmic scale, so frequencies must be above zero: from 100
                   towards 1000 Hz the first step reaches about 199.5. The mix of float and double
                   matters for sample-exact equality. */
                c.freq =
                    (float) std::exp (std::log ((double) c.freq)
                                      + (std::log ((double) t.freq) - std::log ((double) c.freq)) * 0.3f);
                c.q = (float) std::exp (std::log ((double) c.q)
                                        + (std::log ((double) t.q) - std::log ((double) c.q)) * 0.3f);
                /* Linear, because a gain in dB may be zero or negative. */
                c.gain = c.gain + (t.gain - c.gain) * 0.3f;
                c.type = t.type;
                c.slope = t.slope;
                c.range = t.range;
                c.thresh = t.thresh;
                c.attack = t.attack;
                c.release = t.release;

                /* The filter memory belongs to another signal after a change of placement, so it
                   is dropped. The detector and envelope carry on. */
                if (c.place != t.place)
                {
                    for (int s = 0; s < 4; ++s)
                        band.a[s][0] = band.a[s][1] = band.b[s][0] = band.b[s][1] = 0.0;
                    c.place = t.place;
                }

                /* Must run before the filter loop, which overwrites the samples an unkeyed
                   detector reads. A keyed band needs keyLeft, and keyRight too when the block is
                   stereo. */
                const auto offset = keyed[b] ? dynamics (band, rawTypes[b], keyLeft + start,
                                                         right ? keyRight + start : nullptr, len)
                                             : dynamics (band, rawTypes[b], left + start,
                                                         right ? right + start : nullptr, len);
                /* The offset goes into the design alone. Stored in c.gain, it would feed back into
                   the glide. */
                const auto cascade = eq::design (c, c.gain + offset, sampleRate);

                const auto oldMix = band.mix;
                const auto newMix =
                    t.active ? std::min (oldMix + 0.25f, 1.0f) : std::max (oldMix - 0.25f, 0.0f);
                band.mix = newMix;

                /* Ends a fade-out one chunk after the blend reaches 0: 1, 0.75, 0.5, 0.25, 0, then
                   this branch. The next block can then clear and skip the band. */
                if (newMix <= 0.0f && oldMix <= 0.0f)
                {
                    c.active = false;
                    continue;
                }

                c.active = true;

                for (int i = 0; i < len; ++i)
                {
                    /* Uses i + 1 so that the last sample lands on newMix. From 0 to 0.25 over 16
                       samples the first gets 0.015625. */
                    const auto mi = (double) oldMix
                                    + ((double) newMix - (double) oldMix) * (double) (i + 1) / (double) len;
                    auto& l = left[start + i];
                    const double L = l;

                    if (right == nullptr)
                    {
                        /* One channel has no right or side part, so these placements leave it
                           unchanged; mid is filtered like left. */
                        if (c.place == eq::right || c.place == eq::side)
                            continue;
                        l = (float) (L + (run (cascade, band.a, L) - L) * mi);
                        continue;
                    }

                    auto& r = right[start + i];
                    const double R = r;
                    double lOut = L, rOut = R;

                    switch (c.place)
                    {
                        case eq::stereo:
                            lOut = run (cascade, band.a, L);
                            rOut = run (cascade, band.b, R);
                            break;
                        case eq::left:
                            lOut = run (cascade, band.a, L);
                            break;
                        case eq::right:
                            rOut = run (cascade, band.b, R);
                            break;
                        case eq::mid:
                        {
                            /* Halving here lets a plain sum and difference restore the channels: 1
                               and 0.5 give m = 0.75 and s = 0.25, and back to 1 and 0.5. */
                            const auto m = run (cascade, band.a, (L + R) / 2.0);
                            const auto s = (L - R) / 2.0;
                            lOut = m + s;
                            rOut = m - s;
                            break;
                        }
                        case eq::side:
                        {
                            const auto m = (L + R) / 2.0;
                            const auto s = run (cascade, band.a, (L - R) / 2.0);
                            lOut = m + s;
                            rOut = m - s;
                            break;
                        }
                        default:
                            break;
                    }

                    l = (float) (L + (lOut - L) * mi);
                    r = (float) (R + (rOut - R) * mi);
                }
            }
        }
    }

private:
    /* Leaves mix alone; process() resets it when it skips a band. */
    static void clear (Band& band)
    {
        for (int s = 0; s < 4; ++s)
            band.a[s][0] = band.a[s][1] = band.b[s][0] = band.b[s][1] = 0.0;
        band.detA[0] = band.detA[1] = band.detB[0] = band.detB[1] = 0.0;
        band.envelope = 0.0;
        band.dynamicDb = 0.0f;
    }

    /* One step of a state-variable filter with trapezoidal integrators, whose memories are
       state[0] (band) and state[1] (low). Both outputs are computed from the old memories before
       either is updated; m0 to m2 then mix input, band and low. */
    static double section (const eq::Stage& st, double* state, double x)
    {
        const auto u = x - state[1];
        const auto band = st.a1 * state[0] + st.a2 * u;
        const auto low = state[1] + st.a2 * state[0] + st.a3 * u;
        state[0] = 2.0 * band - state[0];
        state[1] = 2.0 * low - state[1];
        return st.m0 * x + st.m1 * band + st.m2 * low;
    }

    static double run (const eq::Cascade& c, double (&state)[4][2], double x)
    {
        for (int s = 0; s < c.numStages; ++s)
        {
            const auto& st = c.stages[(size_t) s];

            if (st.firstOrder)
            {
                /* One-pole low-pass; the high-pass is the input minus that output. Just
                   state[s][0] is used in such a stage. */
                const auto v = (x - state[s][0]) * st.onePoleG;
                const auto lp = state[s][0] + v;
                state[s][0] = lp + v;
                x = st.highpass ? x - lp : lp;
            }
            else
            {
                x = section (st, state[s], x);
            }
        }
        return x;
    }

    /* Advances the detector over one chunk and returns a single gain offset in dB for all of it. */
    float dynamics (Band& band, int rawType, const float* left, const float* right, int len)
    {
        const auto& c = band.current;

        /* Raw types above 2 and a range under 0.01 dB get no detection. Written as a negation so
           that a NaN range lands here as well. The old offset fades by 30 percent per chunk, -6 to
           -4.2 to -2.94, but other types get 0 at once. */
        if (!(rawType <= 2 && std::abs (c.range) >= 0.01f))
        {
            band.dynamicDb = band.dynamicDb + (0.0f - band.dynamicDb) * 0.3f;
            band.envelopeDb = -120.0f;
            return rawType <= 2 ? band.dynamicDb : 0.0f;
        }

        const auto fs = sampleRate;
        /* The upper limit keeps the argument of tan below a quarter turn: at 48 kHz it is 23520
           Hz. */
        const auto fc = c.freq < 10.0f ? 10.0 : std::min ((double) c.freq, 0.49 * fs);
        const auto g = std::tan (3.14159265358979323846 * fc / fs);

        eq::Stage st;
        st.g = g;
        if (c.type == eq::bell)
        {
            /* k is 1 / q with q held between 0.1 and 40. Weighting the band output with k gives a
               gain of one at the centre frequency. */
            st.k = c.q < 0.1f ? 10.0 : 1.0 / std::min ((double) c.q, 40.0);
            st.m0 = 0.0, st.m1 = st.k, st.m2 = 0.0;
        }
        else
        {
            /* A low shelf listens through a low-pass, a high shelf through a high-pass. The
               -1.41421356 is minus k, so the two must change together. */
            st.k = 1.41421356;
            if (c.type == eq::lowShelf)
                st.m0 = 0.0, st.m1 = 0.0, st.m2 = 1.0;
            else
                st.m0 = 1.0, st.m1 = -1.41421356, st.m2 = -1.0;
        }
        st.a1 = 1.0 / (1.0 + g * (g + st.k));
        st.a2 = g * st.a1;
        st.a3 = g * st.a2;

        /* Exponents per sample: 10 ms at 48 kHz is 480 samples, giving a factor of exp (-1 / 480),
           about 0.9979. */
        const auto ea = -1.0 / (std::max ((double) c.attack, 0.1) * 0.001 * fs);
        const auto er = -1.0 / (std::max ((double) c.release, 1.0) * 0.001 * fs);

        for (int i = 0; i < len; ++i)
        {
            const double L = left[i];
            const double R = right != nullptr ? right[i] : L;
            double y = 0.0;

            /* The louder channel drives both, so a stereo band moves left and right by the same
               amount. */
            if (c.place == eq::stereo && right != nullptr)
                y = std::max (std::abs (section (st, band.detA, L)), std::abs (section (st, band.detB, R)));
            else if (c.place == eq::right)
                y = std::abs (section (st, band.detA, R));
            else if (c.place == eq::mid)
                y = std::abs (section (st, band.detA, (L + R) / 2.0));
            else if (c.place == eq::side)
                y = std::abs (section (st, band.detA, (L - R) / 2.0));
            else
                y = std::abs (section (st, band.detA, L));

            /* Attack while the level rises above the envelope, release otherwise. */
            const auto coeff = y > band.envelope ? std::exp (ea) : std::exp (er);
            band.envelope = coeff * (band.envelope - y) + y;
        }

        /* The floor of 1e-7, or -140 dB, avoids the logarithm of zero. */
        band.envelopeDb = (float) (20.0 * std::log10 (std::max (band.envelope, 1e-7)));
        const auto over = std::max (band.envelopeDb - c.thresh, 0.0f);
        /* With an envelope of -12 dB and a threshold of -24, over is 12 and 0.75 of it is 9; a
           range of -6 limits that to 6, so the offset is -6 dB. */
        const auto magnitude = std::min (0.75f * over, std::abs (c.range));
        band.dynamicDb = c.range < 0.0f ? -magnitude : magnitude;
        return band.dynamicDb;
    }
};
