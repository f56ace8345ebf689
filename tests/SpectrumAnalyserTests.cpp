// The analyser behind a shown spectrum, on its own: levels per column, ballistics, the columns above
// half the sample rate, and settling.

#include "display/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float width = 1026.0f; // the plot of a 1100 px wide editor
constexpr double rate = 48000.0;

std::vector<float> sine (double hz, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) SpectrumAnalyser::fftSize);

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);

    return v;
}

/** The column whose frequencies include hz (10 Hz to 30 kHz, logarithmic). */
size_t columnOf (double hz) { return (size_t) (std::log (hz / 10.0) / std::log (3000.0) * (double) width); }

TEST (SpectrumAnalyser, ASettledToneShowsItsLevelWithTheTilt)
{
    struct Case
    {
        double hz;
        float amplitude;
        float expectedDb; // level plus 4.5 dB per octave from 1 kHz
    };

    for (auto c : { Case{ 1000.0, 1.0f, 0.0f }, Case{ 1000.0, 0.1f, -20.0f },
                    Case{ 4000.0, 0.5f, -6.02f + 9.0f }, Case{ 250.0, 1.0f, -9.0f } })
    {
        SCOPED_TRACE (c.hz);
        SpectrumAnalyser analyser;
        const auto samples = sine (c.hz, c.amplitude);

        for (int i = 0; i < 40; ++i)
            analyser.update (samples, rate, width);

        const auto& levels = analyser.getSpectrum();
        ASSERT_EQ (levels.size(), (size_t) width);

        // The peak near the tone's column; the window's main lobe spreads it over a few columns.
        auto peak = -1000.0f;

        for (auto i = columnOf (c.hz) - 3; i <= columnOf (c.hz) + 3; ++i)
            peak = std::max (peak, levels[i]);

        // Within the window's scalloping loss (1.42 dB for Hann) of the tone's level.
        EXPECT_NEAR (peak, c.expectedDb - 0.7f, 0.75f);
    }
}

TEST (SpectrumAnalyser, RisesQuicklyFallsByFixedStepsAndShowsNothingAboveHalfTheRate)
{
    SpectrumAnalyser analyser;
    const auto tone = sine (1000.0);
    const std::vector<float> silence ((size_t) SpectrumAnalyser::fftSize, 0.0f);
    const auto column = columnOf (1000.0);
    std::vector<float> levels;

    // From the floor, each analysis closes 70 % of the distance to the level.
    analyser.analyse (tone, rate, width, levels);
    const auto first = levels[column];
    analyser.analyse (tone, rate, width, levels);
    const auto second = levels[column];
    const auto target = first + (first - SpectrumAnalyser::floorDb) * 0.3f / 0.7f;
    EXPECT_NEAR (second, first + (target - first) * 0.7f, 0.01f);

    for (int i = 0; i < 30; ++i)
        analyser.analyse (tone, rate, width, levels);

    // Then silence: down by 1.6 dB per analysis, never straight to the floor.
    const auto settled = levels[column];

    for (int i = 1; i <= 5; ++i)
    {
        analyser.analyse (silence, rate, width, levels);
        EXPECT_NEAR (levels[column], settled - 1.6f * (float) i, 1.0e-3f);
    }

    // Above 24 kHz there is nothing at 48 kHz.
    EXPECT_EQ (levels[columnOf (26000.0)], SpectrumAnalyser::floorDb);
    EXPECT_GT (levels[columnOf (20000.0)], SpectrumAnalyser::floorDb);

    // Broken input does not hold a column at infinity.
    auto broken = tone;
    broken[100] = std::numeric_limits<float>::quiet_NaN();

    for (int i = 0; i < 3; ++i)
        analyser.analyse (broken, rate, width, levels);

    for (auto level : levels)
        EXPECT_TRUE (std::isfinite (level));

    // Another width starts again from the floor.
    analyser.analyse (tone, rate, 500.0f, levels);
    EXPECT_EQ (levels.size(), (size_t) 500);
}

TEST (SpectrumAnalyser, SettlesOnAWindowThatNoLongerChangesAnything)
{
    SpectrumAnalyser analyser;
    const std::vector<float> silence ((size_t) SpectrumAnalyser::fftSize, 0.0f);

    // Silence: the levels fall below the floor towards the tilted floor, then stop changing; from
    // then on the same window is no longer analysed.
    auto analyses = 0;

    while (analyser.update (silence, rate, width) && analyses < 1000)
        ++analyses;

    EXPECT_GT (analyses, 1);
    EXPECT_LT (analyses, 1000);
    EXPECT_EQ (analyser.getPrevious(), analyser.getSpectrum());
    EXPECT_FALSE (analyser.update (silence, rate, width));

    // Any other input, rate or width is analysed again.
    EXPECT_TRUE (analyser.update (sine (440.0), rate, width));
    EXPECT_NE (analyser.getPrevious(), analyser.getSpectrum());
    EXPECT_TRUE (analyser.update (sine (440.0), rate, width)); // still rising: not settled
    EXPECT_TRUE (analyser.update (silence, 44100.0, width));
    EXPECT_TRUE (analyser.update (silence, 44100.0, 800.0f));

    // A cleared analyser shows nothing and analyses the next window.
    analyser.clear();
    EXPECT_TRUE (analyser.getSpectrum().empty());
    EXPECT_TRUE (analyser.update (silence, rate, width));
    EXPECT_EQ (analyser.getSpectrum().size(), (size_t) width);
}
} // namespace
