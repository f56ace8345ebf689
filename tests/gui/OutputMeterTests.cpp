#include "EditorTestHelpers.h"

#include "style/OutputMeter.h"
#include "style/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using gui_testing::near;
using gui_testing::RepaintSpy;

namespace
{
/** A meter of the output panel's size on a processor whose published level the test sets. */
struct MeterFixture : ::testing::Test
{
    std::unique_ptr<WellenschnitzerProcessor> processor = std::make_unique<WellenschnitzerProcessor>();
    OutputMeter meter{ *processor };

    MeterFixture()
    {
        meter.setSize (16, 182);
        meter.setVisible (true);
    }

    void tick (float published, int ticks = 1)
    {
        processor->outputLevel.store (published);

        for (int i = 0; i < ticks; ++i)
            meter.timerCallback();
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
        return image;
    }
};

float dB (float linear) { return 20.0f * std::log10 (linear); }
} // namespace

TEST_F (MeterFixture, StartsEmptyAndStaysAtRestWithoutRepainting)
{
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (meter.getPeak(), 0.0f);

    RepaintSpy spy (meter);
    tick (0.0f, 100);
    EXPECT_EQ (spy.count(), 0);
}

TEST_F (MeterFixture, BarRisesAtOnceAndFallsBy085PerTick)
{
    tick (1.0f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 1.0f);

    tick (0.0f, 10);
    EXPECT_NEAR (meter.getLevel(), std::pow (0.85f, 10.0f), 1e-6f);
    EXPECT_NEAR (dB (meter.getLevel()) - dB (meter.getLevel() / 0.85f), -1.41f, 0.01f);

    // A level below the bar does not lift it; one above does at once.
    tick (0.1f);
    EXPECT_NEAR (meter.getLevel(), std::pow (0.85f, 11.0f), 1e-6f);
    tick (0.5f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);
}

TEST_F (MeterFixture, SteadyLevelHoldsTheBarStill)
{
    // The bar follows a level that falls more slowly than its own fall, and stands still on a steady
    // one instead of dropping on every other tick.
    for (int i = 0; i < 6; ++i)
    {
        tick (1.0f);
        EXPECT_FLOAT_EQ (meter.getLevel(), 1.0f) << i;
    }

    tick (0.9f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.9f);

    RepaintSpy spy (meter);
    tick (0.9f, 30);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.9f);
    EXPECT_EQ (spy.count(), 0);
}

TEST_F (MeterFixture, FullScaleReachesTheFootAfter43Ticks)
{
    tick (1.0f);
    tick (0.0f, 42);
    EXPECT_GT (OutputMeter::decibels (meter.getLevel()), -60.0f);
    tick (0.0f);
    EXPECT_EQ (OutputMeter::decibels (meter.getLevel()), -60.0f);
}

TEST_F (MeterFixture, PeakHoldsFor45TicksThenFalls)
{
    tick (0.8f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f);
    EXPECT_EQ (meter.getPeakHold(), 45);

    tick (0.0f, 45);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f);
    EXPECT_EQ (meter.getPeakHold(), 0);

    tick (0.0f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f * 0.92f);
    tick (0.0f, 9);
    EXPECT_NEAR (meter.getPeak(), 0.8f * std::pow (0.92f, 10.0f), 1e-6f);
    EXPECT_NEAR (dB (0.92f), -0.72f, 0.01f);
}

struct HoldCase
{
    const char* name;
    float second; // published during the hold of a 0.5 peak
    float expectedPeak;
};

class PeakHoldRestart : public MeterFixture, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P (PeakHoldRestart, LouderOrEqualRestartsQuieterDoesNot)
{
    const auto c = GetParam();
    tick (0.5f);
    tick (0.0f, 30);
    ASSERT_EQ (meter.getPeakHold(), 15);

    tick (c.second);
    EXPECT_FLOAT_EQ (meter.getPeak(), c.expectedPeak);

    EXPECT_EQ (meter.getPeakHold(), c.second >= 0.5f ? 45 : 14) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Meter, PeakHoldRestart,
                          ::testing::Values (HoldCase{ "louder", 0.7f, 0.7f },
                                             HoldCase{ "equal", 0.5f, 0.5f },
                                             HoldCase{ "quieter", 0.3f, 0.5f }),
                          gui_testing::caseName<HoldCase>);

TEST_F (MeterFixture, ScaleMapsMinus60ToFootAndPlus6ToTop)
{
    EXPECT_FLOAT_EQ (OutputMeter::yForDecibels (-60.0f, 182.0f), 182.0f);
    EXPECT_FLOAT_EQ (OutputMeter::yForDecibels (0.0f, 182.0f), 182.0f / 11.0f);
    EXPECT_FLOAT_EQ (OutputMeter::yForDecibels (6.0f, 182.0f), 0.0f);
    EXPECT_FLOAT_EQ (OutputMeter::yForDecibels (12.0f, 182.0f), 0.0f);
    EXPECT_EQ (OutputMeter::decibels (0.0f), -60.0f);
    EXPECT_EQ (OutputMeter::decibels (-1.0f), -60.0f);
    EXPECT_EQ (OutputMeter::decibels (1e-5f), -60.0f);
    EXPECT_NEAR (OutputMeter::decibels (2.0f), 6.02f, 0.01f);
}

TEST_F (MeterFixture, EmptyMeterPaintsBackgroundMarkAndOutline)
{
    const auto image = paint();

    EXPECT_TRUE (near (image.getPixelAt (8, 100), zelvo::inkNavy, 2));
    EXPECT_TRUE (near (image.getPixelAt (8, 178), zelvo::inkNavy, 2)); // no bar
    EXPECT_TRUE (near (image.getPixelAt (0, 100), zelvo::cardLine2, 40));
    EXPECT_TRUE (near (image.getPixelAt (8, 181), zelvo::cardLine2, 2)); // the outline over the peak line

    // The 0 dB mark from y = 16.55, 1 px high: across rows 16 and 17.
    EXPECT_TRUE (
        near (image.getPixelAt (8, 16), zelvo::inkNavy.interpolatedWith (zelvo::cardLine2, 0.455f), 3));
    EXPECT_TRUE (
        near (image.getPixelAt (8, 17), zelvo::inkNavy.interpolatedWith (zelvo::cardLine2, 0.545f), 3));
    EXPECT_TRUE (
        near (image.getPixelAt (1, 16), zelvo::inkNavy.interpolatedWith (zelvo::cardLine2, 0.455f), 3));
}

namespace
{
bool isWhitish (juce::Colour c) { return c.getRed() > 0x90 && c.getGreen() > 0x90 && c.getBlue() > 0x90; }
bool isReddish (juce::Colour c) { return c.getRed() > 0x90 && c.getRed() > c.getGreen() + 0x30; }
bool isBar (juce::Colour c) { return !near (c, zelvo::inkNavy, 40); }

struct LevelCase
{
    const char* name;
    float level;
    int emptyRow; // a row above the bar and the line, -1 for none
    int peakRow;  // a row inside the peak line, -1 where the outline covers it
    bool redPeak;
    int barRow; // a row inside the bar, below the line
};
} // namespace

class MeterGeometry : public MeterFixture, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P (MeterGeometry, BarTopAndPeakLine)
{
    const auto c = GetParam();
    tick (c.level);
    const auto image = paint();

    if (c.emptyRow >= 0)
    {
        EXPECT_TRUE (near (image.getPixelAt (8, c.emptyRow), zelvo::inkNavy, 2)) << c.name;
    }

    if (c.peakRow >= 0)
    {
        const auto line = image.getPixelAt (8, c.peakRow);
        EXPECT_TRUE (c.redPeak ? isReddish (line) : isWhitish (line))
            << c.name << " " << line.toDisplayString (false);
        EXPECT_EQ (isReddish (line), c.redPeak) << c.name;
    }

    EXPECT_TRUE (isBar (image.getPixelAt (8, c.barRow))) << c.name;
    EXPECT_TRUE (isBar (image.getPixelAt (3, c.barRow))) << c.name;
    EXPECT_TRUE (isBar (image.getPixelAt (12, c.barRow))) << c.name;

    // The bar keeps 3 px off each side.
    EXPECT_TRUE (near (image.getPixelAt (1, c.barRow + 2), zelvo::inkNavy, 2)) << c.name;
    EXPECT_TRUE (near (image.getPixelAt (14, c.barRow + 2), zelvo::inkNavy, 2)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Meter, MeterGeometry,
    ::testing::Values (
        // 0 dBFS: bar top and a white line at the 0 dB mark (y = 16.55).
        LevelCase{ "zeroDb", 1.0f, 13, 16, false, 20 },
        // Just above full scale the line turns red.
        LevelCase{ "overZeroDb", 1.0001f, 13, 16, true, 20 },
        // -30 dB: y = 182 - 182 * 30 / 66 = 99.3, the line across rows 98 to 100.
        LevelCase{ "minus30", std::pow (10.0f, -1.5f), 96, 99, false, 102 },
        // +6.02 dB: the bar reaches the top edge; the line lies half outside, under the outline.
        LevelCase{ "plus6", 2.0f, -1, -1, true, 2 }),
    gui_testing::caseName<LevelCase>);

TEST_F (MeterFixture, BarGradientRunsFromBlueToRed)
{
    tick (2.0f);
    const auto image = paint();

    // The foot is blue, the top (from a level of 1.4 up) red, amber in between.
    const auto foot = image.getPixelAt (8, 177);
    EXPECT_GT (foot.getBlue(), 0xd0);
    EXPECT_LT (foot.getRed(), 0x60);
    EXPECT_TRUE (near (image.getPixelAt (8, 4), zelvo::signalRed, 8));

    const auto amberRow = juce::roundToInt (179.0f + 0.7f * (182.0f - 0.9533721f * 182.0f - 179.0f));
    EXPECT_TRUE (near (image.getPixelAt (8, amberRow), zelvo::amber, 16));
}

TEST_F (MeterFixture, RepaintsOnlyWhileThePictureChanges)
{
    RepaintSpy spy (meter);

    tick (0.5f);
    EXPECT_EQ (spy.count(), 1);

    // The bar falls, the line holds: every tick changes the bar.
    spy.reset();
    tick (0.0f, 10);
    EXPECT_EQ (spy.count(), 10);

    // Once both have reached the foot of the scale nothing changes any more.
    tick (0.0f, 200);
    spy.reset();
    tick (0.0f, 100);
    EXPECT_EQ (spy.count(), 0);

    // A steady signal: bar and line stay where they are.
    tick (0.25f, 2);
    spy.reset();
    tick (0.25f, 30);
    EXPECT_EQ (spy.count(), 0);
}
