#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace eq
{

/** Band kinds, in the order of the "type" parameter's choices. Kinds up to highShelf have a gain
    and may act dynamically; the two cut kinds have a slope. */
enum BandType
{
    bell = 0,
    lowShelf,
    highShelf,
    lowCut,
    highCut,
    notch,
    bandpass
};

/** The signal a band works on, in the order of the "place" parameter's choices. */
enum Placement
{
    stereo = 0,
    left,
    right,
    mid,
    side
};

constexpr int numBandTypes = 7;
constexpr int numSlopes = 6;
constexpr int numPlacements = 5;
constexpr int maxStages = 4;

/** dB per octave of each slope index; the filter order is the entry divided by 6. */
constexpr std::array<int, numSlopes> kSlopes{ 6, 12, 18, 24, 36, 48 };

/** Butterworth pole-pair Q values of each order, one per second-order stage, in stage order. */
constexpr std::array<double, 1> q2{ 0.70710678 };
constexpr std::array<double, 1> q3{ 1.0 };
constexpr std::array<double, 2> q4{ 0.5411961, 1.30656296 };
constexpr std::array<double, 3> q6{ 0.51763809, 0.70710678, 1.93185165 };
constexpr std::array<double, 4> q8{ 0.50979558, 0.60134489, 0.89997622, 2.56291545 };

/** The settings of one band as the engine and the display use them. */
struct BandSettings
{
    bool active = false;
    int type = bell;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
    int slope = 1;
    float range = 0.0f;
    float thresh = -24.0f;
    float attack = 10.0f;
    float release = 120.0f;
    int place = stereo;
};

/** One section of a cascade: a trapezoidal state-variable section, or a first-order section. */
struct Stage
{
    bool firstOrder = false;
    bool highpass = false;
    double g = 0.0;
    double k = 1.0;
    double m0 = 1.0;
    double m1 = 0.0;
    double m2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double onePoleG = 0.0;
};

/** Up to four sections run in index order; a default-constructed cascade is neutral. */
struct Cascade
{
    std::array<Stage, maxStages> stages{};
    int numStages = 0;
};

/** Designs the cascade for a band at the given gain (static plus dynamic offset) and sample rate.
    Pure: no state, no allocation, safe on the audio thread. */
Cascade design (const BandSettings& settings, float gainDb, double sampleRate) noexcept;

/** The warped corner g = tan (pi * fc / fs) of a band frequency, with fc held between 10 Hz and 0.49 fs. */
double warp (float freq, double sampleRate) noexcept;

/** design() with the warped corner already computed by warp(), for callers that keep it across calls,
    written into a cascade they keep: its stages in use and its count. Stages past the count are left as they
    were. */
void designWarped (Cascade& cascade, const BandSettings& settings, float gainDb, double g) noexcept;

/** Whether a kind's design depends on its gain: bell and shelves. type is a BandType. */
constexpr bool hasGain (int type) noexcept { return type == bell || type == lowShelf || type == highShelf; }

/** A = 10^(gain / 40) of a kind with a gain; A^2 is its gain at the centre or beyond the corner. The one
    transcendental call of a design whose corner is known. */
double gainFactor (float gainDb) noexcept;

/** designWarped() with A already computed by gainFactor(); A is not used by kinds without a gain. */
void designWithFactor (Cascade& cascade, const BandSettings& settings, double a, double g) noexcept;

/** The user's Q as every design takes it. */
inline double clampedQ (float q) noexcept { return std::clamp ((double) q, 0.025, 40.0); }

/** A trapezoidal state-variable section for m0 + (m1 s + m2) / (s^2 + k s + 1) at the warped corner g. */
inline Stage secondOrder (double g, double k, double m0, double m1, double m2) noexcept
{
    Stage s;
    s.g = g;
    s.k = k;
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    s.a1 = 1.0 / (1.0 + g * (g + k));
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
    return s;
}

/** The design of a kind with a gain (bell, lowShelf, highShelf): one section, from the clamped Q, the gain
    factor A and the warped corner g. Inline, so that a band whose offset moves every chunk designs without a
    call; designWithFactor() takes these kinds from here. */
inline void designGainKind (Cascade& c, int type, double q, double a, double g) noexcept
{
    switch (type)
    {
        case lowShelf:
        {
            // (s^2 + s A / Q + A^2) / (s^2 + s / Q + 1) with s scaled by sqrt A: A^2 below the corner, 1
            // above it, half the gain in dB at the corner.
            const auto k = 1.0 / q;
            c.stages[0] = secondOrder (g / std::sqrt (a), k, 1.0, k * (a - 1.0), a * a - 1.0);
            break;
        }
        case highShelf:
        {
            // (A^2 s^2 + s A / Q + 1) / (s^2 + s / Q + 1) with s scaled by 1 / sqrt A: 1 below the corner,
            // A^2 above it.
            const auto k = 1.0 / q;
            c.stages[0] = secondOrder (g * std::sqrt (a), k, a * a, k * (1.0 - a) * a, 1.0 - a * a);
            break;
        }
        case bell:
        default:
        {
            // (s^2 + s A / Q + 1) / (s^2 + s / (Q A) + 1): A^2 at the centre, 1 far from it.
            const auto k = 1.0 / (q * a);
            c.stages[0] = secondOrder (g, k, 1.0, k * (a * a - 1.0), 0.0);
            break;
        }
    }
    c.numStages = 1;
}

/** Squared magnitude of the cascade's response at frequency hz. */
double magnitudeSquared (const Cascade& cascade, double hz, double sampleRate) noexcept;

/** Squared magnitude from the tangent already computed for the frequency, tanW = tan (pi * hz / fs),
    so that a caller drawing many cascades needs one tangent per point. */
double magnitudeSquaredForTan (const Cascade& cascade, double tanW) noexcept;

} // namespace eq
