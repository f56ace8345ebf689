#include "engine/EqDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace eq
{
namespace
{
constexpr double pi = 3.14159265358979323846;

template <size_t N>
void addCutSections (Cascade& c, const std::array<double, N>& qs, double g, double qScale,
                     bool lowCut) noexcept
{
    for (size_t i = 0; i < N; ++i)
    {
        // Only the last, highest-Q section follows the user's Q, so the default Q stays Butterworth
        // and other values add or remove resonance at the corner.
        const auto qi = i + 1 == N ? qs[i] * qScale : qs[i];
        const auto k = 1.0 / qi;
        c.stages[(size_t) c.numStages++] =
            lowCut ? secondOrder (g, k, 1.0, -k, -1.0) : secondOrder (g, k, 0.0, 0.0, 1.0);
    }
}
} // namespace

double warp (float freq, double sampleRate) noexcept
{
    const auto f = (double) freq;
    const auto fc = f < 10.0 ? 10.0 : std::min (f, 0.49 * sampleRate);
    return std::tan (pi * fc / sampleRate);
}

Cascade design (const BandSettings& settings, float gainDb, double sampleRate) noexcept
{
    Cascade c;
    designWarped (c, settings, gainDb, warp (settings.freq, sampleRate));
    return c;
}

// Every kind is an analog prototype in s = j w / wc (wc the corner, pre-warped by warp()), with A = 10^(gain
// / 40), so that A^2 is the gain, and Q; each second-order section realises m0 + (m1 s + m2) / (s^2 + k s +
// 1) as a trapezoidal state-variable filter, each first-order one 1 / (s + 1) or s / (s + 1).
double gainFactor (float gainDb) noexcept { return std::pow (10.0, (double) gainDb / 40.0); }

void designWarped (Cascade& c, const BandSettings& settings, float gainDb, double g) noexcept
{
    designWithFactor (c, settings, hasGain (settings.type) ? gainFactor (gainDb) : 1.0, g);
}

void designWithFactor (Cascade& c, const BandSettings& settings, double a, double g) noexcept
{
    c.numStages = 0;

    const auto q = clampedQ (settings.q);

    switch (settings.type)
    {
        case bell:
        case lowShelf:
        case highShelf:
            designGainKind (c, settings.type, q, a, g);
            break;
        case notch:
        {
            // (s^2 + 1) / (s^2 + s / Q + 1): nothing at the centre, 1 elsewhere.
            const auto k = 1.0 / q;
            c.stages[0] = secondOrder (g, k, 1.0, -k, 0.0);
            c.numStages = 1;
            break;
        }
        case bandpass:
        {
            // (s / Q) / (s^2 + s / Q + 1): 1 at the centre.
            const auto k = 1.0 / q;
            c.stages[0] = secondOrder (g, k, 0.0, k, 0.0);
            c.numStages = 1;
            break;
        }
        case lowCut:
        case highCut:
        {
            // Butterworth of the slope's order (dB per octave / 6): the low cut a high-pass, s / (s + 1) for
            // an odd order times s^2 / (s^2 + s / Qi + 1) per pole pair, the high cut a low-pass, 1 / (s + 1)
            // and 1 / (s^2 + s / Qi + 1); the last pair's Qi scaled by Q / 0.7071.
            const auto lowCutType = settings.type == lowCut;
            const auto order = kSlopes[(size_t) std::clamp (settings.slope, 0, numSlopes - 1)] / 6;
            const auto qScale = q / 0.70710678;

            if (order % 2 == 1)
            {
                auto& s = c.stages[0];
                s = Stage{};
                s.firstOrder = true;
                s.highpass = lowCutType;
                s.g = g;
                s.onePoleG = g / (1.0 + g);
                s.m1 = s.m2 = s.a1 = s.a2 = s.a3 = 0.0;
                c.numStages = 1;
            }

            switch (order)
            {
                case 2:
                    addCutSections (c, q2, g, qScale, lowCutType);
                    break;
                case 3:
                    addCutSections (c, q3, g, qScale, lowCutType);
                    break;
                case 4:
                    addCutSections (c, q4, g, qScale, lowCutType);
                    break;
                case 6:
                    addCutSections (c, q6, g, qScale, lowCutType);
                    break;
                case 8:
                    addCutSections (c, q8, g, qScale, lowCutType);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

double magnitudeSquaredForTan (const Cascade& cascade, double tanW) noexcept
{
    using Complex = std::complex<double>;
    Complex h{ 1.0, 0.0 };

    for (int i = 0; i < cascade.numStages; ++i)
    {
        const auto& st = cascade.stages[(size_t) i];
        const Complex s{ 0.0, tanW / st.g };

        if (st.firstOrder)
            h *= st.highpass ? s / (1.0 + s) : 1.0 / (1.0 + s);
        else
            h *= st.m0 + (st.m1 * s + st.m2) / (s * s + st.k * s + 1.0);
    }

    return std::norm (h);
}

double magnitudeSquared (const Cascade& cascade, double hz, double sampleRate) noexcept
{
    return magnitudeSquaredForTan (cascade, std::tan (pi * hz / sampleRate));
}

} // namespace eq
