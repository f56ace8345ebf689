/*
 * Checks the levels and smoothing of the analyser's spectrum, which holds one dB value per plot
 * column. Most tests hand a window of samples straight to updateSpectrum, whose second argument is
 * both the previous state and the result: an empty vector starts at the -200 dB floor, and
 * repeated calls move it towards the window's levels. The tests of modes and of a missing plot
 * width go through timerCallback instead. The sample rate is set before the updates because it
 * decides which frequency each FFT bin stands for.
 */
#include "GuiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using gui_testing::DisplayFixture;

namespace
{
constexpr int windowSize = EqDisplay::fftSize;

std::vector<float> sine (double hz, double sampleRate, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) windowSize);

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude
               * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate);

    return v;
}

std::vector<float> noise()
{
    // The fixed seed gives the same samples in every run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<float> v ((size_t) windowSize);

    for (auto& s : v)
        s = random.nextFloat() * 2.0f - 1.0f;

    return v;
}

struct SpectrumTest : ::testing::Test, DisplayFixture
{
    void setSampleRate (double fs) { processor->setRateAndBufferSizeDetails (fs, 512); }

    // Starts from an empty spectrum, so the columns climb from the floor. Each update leaves 30%
    // of the gap: towards 0 dB, three updates reach -5.4 dB, and the default 40 leave nothing
    // measurable.
    std::vector<float> settle (std::vector<float> samples, int updates = 40)
    {
        std::vector<float> spectrum;

        for (int i = 0; i < updates; ++i)
            display->updateSpectrum (samples, spectrum);

        return spectrum;
    }

    /** The column whose frequencies include hz. */
    size_t columnOf (float hz) const { return (size_t) (display->xForFrequency (hz) - 1.0f); }

    /** Centre frequency of a column, as the analyser computes it. */
    double centreOf (size_t column) const
    {
        const auto w = (double) display->plotArea().getWidth();
        // A logarithmic axis from 10 Hz at t = 0 to 30 kHz at t = w. Column i spans t = i to i +
        // 1, and its centre is the arithmetic mean of the two edge frequencies.
        const auto f = [w] (double t) { return 10.0 * std::exp (t / w * std::log (3000.0)); };
        return (f ((double) column) + f ((double) column + 1.0)) * 0.5;
    }

    void pushWindow (AnalyzerFifo& fifo, const std::vector<float>& samples)
    {
        fifo.push (samples.data(), nullptr, (int) samples.size());
    }
};
} // namespace

TEST_F (SpectrumTest, FullScaleSineSettlesNearZeroDbInItsColumn)
{
    // At 40960 Hz, 1 kHz is exactly bin 100.
    setSampleRate (40960.0);
    const auto spectrum = settle (sine (1000.0, 40960.0));

    ASSERT_EQ (spectrum.size(), 1026u);
    // With 1026 columns, one near 1 kHz is about 8 Hz wide, so its centre can lie a few Hz off the
    // bin; the tolerance leaves room for that.
    EXPECT_NEAR (spectrum[columnOf (1000.0f)], 0.0f, 1.5f);
    EXPECT_LT (spectrum[columnOf (250.0f)], -60.0f);
    EXPECT_LT (spectrum[columnOf (4000.0f)], -60.0f);

    // Half the amplitude reads 6 dB lower.
    const auto half = settle (sine (1000.0, 40960.0, 0.5f));
    // Taking the difference cancels the column's offset from the bin, which allows a much tighter
    // tolerance than above.
    EXPECT_NEAR (half[columnOf (1000.0f)] - spectrum[columnOf (1000.0f)], -6.02f, 0.05f);
}

TEST_F (SpectrumTest, ColumnsAboveNyquistHoldTheFloor)
{
    setSampleRate (44100.0);
    const auto spectrum = settle (noise(), 3);

    auto floorColumns = 0;

    for (size_t i = 0; i < spectrum.size(); ++i)
    {
        if (centreOf (i) > 22050.0)
        {
            EXPECT_EQ (spectrum[i], -200.0f) << i;
            ++floorColumns;
        }
        else
        {
            EXPECT_GT (spectrum[i], -150.0f) << i;
        }
    }

    // Guards against a loop that never meets a column above Nyquist; at 1026 columns about 39 of
    // them lie between 22.05 and 30 kHz.
    EXPECT_GT (floorColumns, 10);
}

// For a target of 0 dB, the first update reaches -60 dB and the second -18 dB. Falling is limited
// by a fixed step instead, so one silent window takes a settled column from 0 to just -1.6 dB.
TEST_F (SpectrumTest, RisesBy70PercentOfTheGapAndFallsAtMost1point6DbPerUpdate)
{
    setSampleRate (48000.0);
    auto tone = sine (1000.0, 48000.0);
    const auto target = settle (tone);

    std::vector<float> rising;
    display->updateSpectrum (tone, rising);
    const auto first = rising;
    display->updateSpectrum (tone, rising);

    std::vector<float> silence ((size_t) windowSize, 0.0f);
    // A copy, because updateSpectrum overwrites its state and target is still needed for the
    // comparison.
    auto falling = target;
    display->updateSpectrum (silence, falling);

    for (auto column : { columnOf (1000.0f), columnOf (100.0f), columnOf (10000.0f) })
    {
        const auto t = target[column];
        EXPECT_NEAR (first[column], -200.0f + (t + 200.0f) * 0.7f, 1e-3f) << column;
        EXPECT_NEAR (rising[column], first[column] + (t - first[column]) * 0.7f, 1e-3f) << column;
        EXPECT_FLOAT_EQ (falling[column], t - 1.6f) << column;
    }
}

TEST_F (SpectrumTest, ModeChangesClearAndRestartTheRightSpectra)
{
    setSampleRate (48000.0);
    const auto tone = sine (1000.0, 48000.0);

    std::vector<float> window = tone;
    std::vector<float> fromFloor;
    // One update from an empty vector: the reference for a spectrum that has just restarted.
    display->updateSpectrum (window, fromFloor);

    // Both FIFOs are filled in every mode, off included, so the checks for empty FIFOs have
    // something to prove.
    auto tick = [&] (int mode)
    {
        set ("analyzer", (float) mode);
        pushWindow (processor->preFifo, tone);
        pushWindow (processor->postFifo, tone);
        display->timerCallback();

        // Both directions are drained whatever the mode.
        EXPECT_EQ (processor->preFifo.getNumReady(), 0);
        EXPECT_EQ (processor->postFifo.getNumReady(), 0);
    };

    tick ((int) AnalyzerMode::both);
    // The second tick lifts the post spectrum past its first step, so a state kept through the pre
    // mode could not equal fromFloor later.
    tick ((int) AnalyzerMode::both);
    EXPECT_FALSE (display->getPreSpectrum().empty());
    EXPECT_FALSE (display->getPostSpectrum().empty());

    tick ((int) AnalyzerMode::pre);
    EXPECT_FALSE (display->getPreSpectrum().empty());
    EXPECT_TRUE (display->getPostSpectrum().empty());

    // Switched on again, the post spectrum starts from the floor; the pre spectrum is gone.
    tick ((int) AnalyzerMode::post);
    EXPECT_TRUE (display->getPreSpectrum().empty());
    EXPECT_EQ (display->getPostSpectrum(), fromFloor);

    tick ((int) AnalyzerMode::off);
    EXPECT_TRUE (display->getPreSpectrum().empty());
    EXPECT_TRUE (display->getPostSpectrum().empty());
}

TEST_F (SpectrumTest, AWidthChangeRestartsTheSmoothing)
{
    setSampleRate (48000.0);
    auto tone = sine (1000.0, 48000.0);
    auto spectrum = settle (tone);
    ASSERT_EQ (spectrum.size(), 1026u);

    display->setSize (868, 392);
    // The old state has 1026 values and the new plot 826 columns, so the values no longer match
    // their columns; the result must equal one update from the floor.
    display->updateSpectrum (tone, spectrum);

    std::vector<float> fresh;
    display->updateSpectrum (tone, fresh);
    EXPECT_EQ (spectrum.size(), 826u);
    EXPECT_EQ (spectrum, fresh);
}

TEST_F (SpectrumTest, WithoutARoomForColumnsNothingIsComputed)
{
    // Too small to leave any plot width: the sizes in the test above show 42 px going to the
    // margins.
    display->setSize (30, 15);
    set ("analyzer", (float) AnalyzerMode::both);
    display->timerCallback();

    EXPECT_TRUE (display->getPreSpectrum().empty());
    EXPECT_TRUE (display->getPostSpectrum().empty());
}

TEST_F (SpectrumTest, BrokenSamplesNeverStickInTheSpectrum)
{
    setSampleRate (48000.0);

    for (auto bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        std::vector<float> spectrum;
        auto samples = sine (1000.0, 48000.0);
        // The transform spreads one sample over all bins, and a NaN kept in the smoothing state
        // would survive every later update.
        samples[100] = bad;
        display->updateSpectrum (samples, spectrum);

        for (auto v : spectrum)
            ASSERT_TRUE (std::isfinite (v)) << bad;

        // Once the bad sample has left the window, the columns settle as usual.
        const auto clean = settle (sine (1000.0, 48000.0));
        auto after = spectrum;
        auto clean1k = sine (1000.0, 48000.0);
        // Starts from the state the bad window left. Sixty updates allow a fall of 96 dB, in case
        // that window left columns too high.
        for (int i = 0; i < 60; ++i)
            display->updateSpectrum (clean1k, after);
        for (size_t c = 0; c < after.size(); ++c)
            ASSERT_NEAR (after[c], clean[c], 1.0f) << c;
    }
}
