#include "engine/EqDesign.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

eq::BandSettings band (int type, float freq, float q = 0.707f, int slope = 3)
{
    eq::BandSettings s;
    s.type = type;
    s.freq = freq;
    s.q = q;
    s.slope = slope;
    return s;
}

double responseDb (const eq::Cascade& c, double hz)
{
    return 10.0 * std::log10 (eq::magnitudeSquared (c, hz, fs));
}

/** Butterworth magnitude of order n in the warped frequency variable the sections use. */
double butterworthDb (int order, bool highpass, double hz, double fc)
{
    const auto w = std::tan (pi * hz / fs) / std::tan (pi * fc / fs);
    const auto wn = std::pow (highpass ? 1.0 / w : w, 2.0 * order);
    return -10.0 * std::log10 (1.0 + wn);
}
} // namespace

TEST (Design, MagnitudeAgainstClosedForm)
{
    struct Case
    {
        const char* name;
        eq::BandSettings settings;
        float gainDb;
        double hz;
        double expectedDb;
        double tolerance;
    };

    const Case cases[] = {
        { "bell +12 at fc", band (eq::bell, 1000.0f, 1.0f), 12.0f, 1000.0, 12.0, 1e-9 },
        { "bell -9 at fc", band (eq::bell, 250.0f, 4.0f), -9.0f, 250.0, -9.0, 1e-9 },
        { "bell far below", band (eq::bell, 1000.0f, 1.0f), 12.0f, 10.0, 0.0, 0.01 },
        { "low shelf -6 asymptote", band (eq::lowShelf, 1000.0f), -6.0f, 10.0, -6.0, 0.01 },
        { "low shelf -6 at fc", band (eq::lowShelf, 1000.0f), -6.0f, 1000.0, -3.0, 1e-9 },
        { "low shelf -6 far above", band (eq::lowShelf, 1000.0f), -6.0f, 20000.0, 0.0, 0.01 },
        { "high shelf +9 asymptote", band (eq::highShelf, 200.0f), 9.0f, 20000.0, 9.0, 0.02 },
        { "high shelf +9 at fc", band (eq::highShelf, 200.0f), 9.0f, 200.0, 4.5, 1e-9 },
        { "high shelf +9 far below", band (eq::highShelf, 200.0f), 9.0f, 10.0, 0.0, 0.01 },
        { "low cut 24 at fc, default Q", band (eq::lowCut, 1000.0f, 0.707f, 3), 0.0f, 1000.0, -3.012, 0.001 },
        { "high cut 12 at fc, default Q", band (eq::highCut, 1000.0f, 0.707f, 1), 0.0f, 1000.0, -3.012,
          0.001 },
        { "low cut 6 at fc", band (eq::lowCut, 1000.0f, 5.0f, 0), 0.0f, 1000.0, -3.0103, 0.0001 },
        { "bandpass at fc", band (eq::bandpass, 3000.0f, 2.0f), 0.0f, 3000.0, 0.0, 1e-9 },
        { "gain ignored by cuts", band (eq::highCut, 1000.0f, 0.707f, 3), 18.0f, 1000.0, -3.012, 0.001 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (responseDb (eq::design (c.settings, c.gainDb, fs), c.hz), c.expectedDb, c.tolerance)
            << c.name;
}

TEST (Design, NotchHasANullAtItsCentre)
{
    const auto c = eq::design (band (eq::notch, 1500.0f, 3.0f), 0.0f, fs);
    EXPECT_LT (eq::magnitudeSquared (c, 1500.0, fs), 1e-20);
    EXPECT_NEAR (responseDb (c, 20.0), 0.0, 0.001);
}

TEST (Design, CutsFollowButterworthAtDefaultQ)
{
    // Every slope of both cut kinds is Butterworth at the default Q, across the audible range.
    for (int slope = 0; slope < eq::numSlopes; ++slope)
        for (auto type : { eq::lowCut, eq::highCut })
        {
            const auto c = eq::design (band (type, 800.0f, 0.70710678f, slope), 0.0f, fs);
            const auto order = eq::kSlopes[(size_t) slope] / 6;

            for (double hz : { 20.0, 100.0, 400.0, 800.0, 1600.0, 5000.0, 20000.0 })
            {
                const auto expected = butterworthDb (order, type == eq::lowCut, hz, 800.0);
                if (expected > -150.0)
                {
                    EXPECT_NEAR (responseDb (c, hz), expected, 0.001)
                        << "type " << type << " slope " << slope << " at " << hz;
                }
            }
        }
}

TEST (Design, CutCascadeStructure)
{
    struct Case
    {
        int slope;
        int numStages;
        bool firstOrder;
        std::vector<double> qs; // second-order sections, before the user's scaling of the last
    };

    const Case cases[] = {
        { 0, 1, true, {} },
        { 1, 1, false, { 0.70710678 } },
        { 2, 2, true, { 1.0 } },
        { 3, 2, false, { 0.5411961, 1.30656296 } },
        { 4, 3, false, { 0.51763809, 0.70710678, 1.93185165 } },
        { 5, 4, false, { 0.50979558, 0.60134489, 0.89997622, 2.56291545 } },
    };

    const auto userQ = 2.0f;
    const auto qScale = (double) userQ / 0.70710678;

    for (const auto& c : cases)
        for (auto type : { eq::lowCut, eq::highCut })
        {
            const auto cascade = eq::design (band (type, 1000.0f, userQ, c.slope), 0.0f, fs);
            ASSERT_EQ (cascade.numStages, c.numStages) << c.slope;

            const auto first = c.firstOrder ? 1 : 0;
            if (c.firstOrder)
            {
                const auto& st = cascade.stages[0];
                EXPECT_TRUE (st.firstOrder);
                EXPECT_EQ (st.highpass, type == eq::lowCut);
                EXPECT_DOUBLE_EQ (st.onePoleG, st.g / (1.0 + st.g));
            }

            for (size_t i = 0; i < c.qs.size(); ++i)
            {
                const auto& st = cascade.stages[(size_t) first + i];
                const auto last = i + 1 == c.qs.size();
                EXPECT_FALSE (st.firstOrder);
                EXPECT_DOUBLE_EQ (st.k, 1.0 / (last ? c.qs[i] * qScale : c.qs[i]))
                    << c.slope << " section " << i;
                EXPECT_DOUBLE_EQ (st.m0, type == eq::lowCut ? 1.0 : 0.0);
                EXPECT_DOUBLE_EQ (st.m2, type == eq::lowCut ? -1.0 : 1.0);
            }

            // Unused stages stay neutral.
            for (int s = cascade.numStages; s < eq::maxStages; ++s)
            {
                EXPECT_EQ (cascade.stages[(size_t) s].m0, 1.0);
                EXPECT_EQ (cascade.stages[(size_t) s].m1, 0.0);
                EXPECT_EQ (cascade.stages[(size_t) s].m2, 0.0);
            }
        }
}

TEST (Design, FrequencyAndQAreClamped)
{
    struct Case
    {
        float freq, q;
        double sampleRate;
        double expectedFc, expectedQ;
    };

    const Case cases[] = {
        { 5.0f, 1.0f, 48000.0, 10.0, 1.0 },         { 30000.0f, 1.0f, 44100.0, 0.49 * 44100.0, 1.0 },
        { 1000.0f, 0.01f, 48000.0, 1000.0, 0.025 }, { 1000.0f, 100.0f, 48000.0, 1000.0, 40.0 },
        { 25000.0f, 3.0f, 96000.0, 25000.0, 3.0 },
    };

    for (const auto& c : cases)
    {
        const auto cascade = eq::design (band (eq::notch, c.freq, c.q), 0.0f, c.sampleRate);
        EXPECT_DOUBLE_EQ (cascade.stages[0].g, std::tan (pi * c.expectedFc / c.sampleRate)) << c.freq;
        EXPECT_DOUBLE_EQ (cascade.stages[0].k, 1.0 / c.expectedQ) << c.q;
    }
}

TEST (Design, ZeroGainPassesUnchanged)
{
    for (auto type : { eq::bell, eq::lowShelf, eq::highShelf })
    {
        const auto c = eq::design (band (type, 700.0f, 3.0f), 0.0f, fs);
        ASSERT_EQ (c.numStages, 1);
        EXPECT_EQ (c.stages[0].m0, 1.0) << type;
        EXPECT_EQ (c.stages[0].m1, 0.0) << type;
        EXPECT_EQ (c.stages[0].m2, 0.0) << type;
    }
}

TEST (Design, UnknownTypeIsNeutral)
{
    for (auto type : { -1, 7, 100 })
    {
        const auto c = eq::design (band (type, 700.0f), 6.0f, fs);
        EXPECT_EQ (c.numStages, 0);
        EXPECT_EQ (eq::magnitudeSquared (c, 700.0, fs), 1.0);
    }
}
