/*
 * Checks how the display turns frequency and gain into pixels and back, and what it derives from
 * that: where a band's handle sits, which handle a point hits, and what is reported on selection
 * and hover. The expected pixels follow from a plot 1026 px wide and 370 px high that starts at
 * (1, 1), which puts the 0 dB line at y = 186. Tests set parameters through the fixture and then
 * query the display, so a change to the plot's size or margins moves nearly all the numbers here.
 * Parameterised cases carry their own expected values, worked out by hand and not taken from the
 * display.
 */
#include "GuiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using gui_testing::DisplayFixture;

namespace
{
// The frequency axis is logarithmic from 10 Hz to 30 kHz, a ratio of 3000, so this is its whole
// length in natural log units.
const double lnRange = std::log (3000.0);

struct GeometryTest : ::testing::Test, DisplayFixture
{
};
} // namespace

TEST_F (GeometryTest, PlotRectangleAtTheEditorSize)
{
    // The right edge is therefore x = 1027 and the bottom edge y = 371; the tests below rely on
    // both.
    EXPECT_EQ (display->plotArea(), juce::Rectangle<float> (1.0f, 1.0f, 1026.0f, 370.0f));

    // A display smaller than its margins has an empty plot, never a negative one.
    display->setSize (30, 15);
    EXPECT_EQ (display->plotArea(), juce::Rectangle<float> (1.0f, 1.0f, 0.0f, 0.0f));
}

TEST_F (GeometryTest, FrequencyMappingAndItsInverse)
{
    for (auto hz : { 10.0f, 20.0f, 100.0f, 1000.0f, 2500.0f, 30000.0f })
    {
        // Worked out independently of the display. For 100 Hz: ln 10 / ln 3000 is about 0.2876,
        // times 1026 px plus the left edge of 1 gives x of about 296.07.
        const auto expectedX = 1.0 + 1026.0 * std::log (hz / 10.0) / lnRange;
        EXPECT_NEAR (display->xForFrequency (hz), expectedX, 1e-3) << hz;
        EXPECT_NEAR (display->frequencyForX (display->xForFrequency (hz)), hz, hz * 1e-5) << hz;
    }

    EXPECT_FLOAT_EQ (display->xForFrequency (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (display->xForFrequency (30000.0f), 1027.0f);

    // Not clamped: callers clamp where they need a bounded value.
    EXPECT_LT (display->xForFrequency (5.0f), 1.0f);
    EXPECT_GT (display->frequencyForX (1100.0f), 30000.0f);
}

struct ScaleCase
{
    int index;
    float scaleDb;
};

// Each index of the "scale" parameter stands for a range in dB to either side of the centre line.
class ScaleTest : public ::testing::TestWithParam<ScaleCase>, public DisplayFixture
{
};

// The scale lines lie 171 px from the centre: half of 370 px is 185, less 14. At ±12 dB one dB is
// therefore 14.25 px, at ±6 dB it is 28.5 px.
TEST_P (ScaleTest, GainMappingPutsTheScale14PxInsideThePlot)
{
    const auto c = GetParam();
    set ("scale", (float) c.index);

    EXPECT_FLOAT_EQ (display->scaleDb(), c.scaleDb);
    EXPECT_FLOAT_EQ (display->yForGain (0.0f), 186.0f);
    EXPECT_FLOAT_EQ (display->yForGain (c.scaleDb), 15.0f);
    EXPECT_FLOAT_EQ (display->yForGain (-c.scaleDb), 357.0f);
    EXPECT_NEAR (display->yForGain (0.0f) - display->yForGain (1.0f), 171.0f / c.scaleDb, 1e-4);

    // The proportions of 1.5 lie beyond the scale and must still survive the round trip, so
    // neither direction may clamp. At 1.5 times the scale y is 186 - 256.5 = -70.5, above the
    // plot.
    for (auto proportion : { -1.5f, -1.0f, -0.3f, 0.0f, 0.5f, 1.0f, 1.5f })
    {
        const auto gain = proportion * c.scaleDb;
        EXPECT_NEAR (display->gainForY (display->yForGain (gain)), gain, 1e-4f * c.scaleDb) << gain;
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, ScaleTest,
                          ::testing::Values (ScaleCase{ 0, 6.0f }, ScaleCase{ 1, 12.0f },
                                             ScaleCase{ 2, 24.0f }, ScaleCase{ 3, 30.0f }));

struct NodeCase
{
    const char* name;
    int scale;
    int type;
    float freq;
    float gain;
    bool on;
    float expectedY;
};

class NodeTest : public ::testing::TestWithParam<NodeCase>, public DisplayFixture
{
};

// For kinds with a gain, y is 186 less the gain in pixels, held between 10 and 362. At ±12 dB a
// gain of -6 dB gives 186 + 85.5 = 271.5, while +12 dB at ±6 dB would give -156 and is held at 10.
// The cut, notch and band pass cases stay at 186 whatever gain is stored.
TEST_P (NodeTest, HandleSitsOnItsGainWithinThePlot)
{
    const auto c = GetParam();
    set ("scale", (float) c.scale);
    addBand (3, c.type, c.freq, c.gain);
    setBand (3, "on", c.on ? 1.0f : 0.0f);

    const auto pos = display->nodePosition (3);
    EXPECT_NEAR (pos.x, display->xForFrequency (c.freq), 1e-4f) << c.name;
    EXPECT_NEAR (pos.y, c.expectedY, 1e-4f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, NodeTest,
    ::testing::Values (
        NodeCase{ "bell at +6 dB on the 6 dB scale", 0, eq::bell, 1000.0f, 6.0f, true, 15.0f },
        NodeCase{ "bell above the plot is held 9 px below the top", 0, eq::bell, 1000.0f, 12.0f, true,
                  10.0f },
        NodeCase{ "bell below the plot is held 9 px above the bottom", 0, eq::bell, 1000.0f, -30.0f, true,
                  362.0f },
        NodeCase{ "switched-off band sits where it would", 1, eq::lowShelf, 150.0f, -6.0f, false, 271.5f },
        NodeCase{ "high shelf", 1, eq::highShelf, 8000.0f, 3.0f, true, 143.25f },
        NodeCase{ "low cut ignores its stored gain", 1, eq::lowCut, 80.0f, -10.0f, true, 186.0f },
        NodeCase{ "notch on the 0 dB line", 1, eq::notch, 3000.0f, 5.0f, true, 186.0f },
        NodeCase{ "band pass on the 0 dB line", 3, eq::bandpass, 10.0f, 30.0f, true, 186.0f },
        NodeCase{ "highest frequency at the right edge", 3, eq::bell, 30000.0f, 30.0f, true, 15.0f }));

struct HitBand
{
    int band;
    // A pixel position, turned into a frequency in the test, so that distances between handles can
    // be chosen exactly.
    float x;
    bool used;
    bool on;
};

struct HitCase
{
    const char* name;
    std::vector<HitBand> bands;
    int selected;
    int target;   // band whose handle the point is taken from
    float offset; // the point lies this far below that handle
    int expected;
};

class HitTest : public ::testing::TestWithParam<HitCase>, public DisplayFixture
{
};

// Places the bands of a case, selects one and asks which band lies at a point straight below the
// target's handle; -1 stands for no band.
TEST_P (HitTest, FindsTheRightHandle)
{
    const auto c = GetParam();

    for (auto& b : c.bands)
    {
        addBand (b.band, eq::bell, display->frequencyForX (b.x));
        // Both flags are written after addBand, so the case decides them whatever the helper has
        // set.
        setBand (b.band, "used", b.used ? 1.0f : 0.0f);
        setBand (b.band, "on", b.on ? 1.0f : 0.0f);
    }

    // Selected after the flags are written, so one case can select a band that is not in use and
    // show that selection alone does not make it hittable.
    display->setSelectedBand (c.selected);

    // Handles at 0 dB sit on y = 186, so a vertical offset gives an exact distance.
    const auto p = display->nodePosition (c.target) + juce::Point<float> (0.0f, c.offset);
    EXPECT_EQ (display->bandAt (p), c.expected) << c.name;
}

// The radius of 14 px excludes its edge for a band that is not selected and includes it for the
// selected one. Distance decides first; selection and then the higher band number only break ties,
// which is why the tie cases put both handles at x = 300.
INSTANTIATE_TEST_SUITE_P (
    Rules, HitTest,
    ::testing::Values (
        HitCase{ "exactly 14 px misses a band that is not selected",
                 { { 2, 300, true, true } },
                 -1,
                 2,
                 14.0f,
                 -1 },
        HitCase{ "exactly 14 px hits the selected band", { { 2, 300, true, true } }, 2, 2, 14.0f, 2 },
        HitCase{ "just inside the radius hits", { { 2, 300, true, true } }, -1, 2, 13.9f, 2 },
        HitCase{ "the nearest handle wins",
                 { { 1, 300, true, true }, { 5, 310, true, true } },
                 -1,
                 1,
                 0.0f,
                 1 },
        HitCase{ "the nearest wins over the selected",
                 { { 1, 300, true, true }, { 5, 310, true, true } },
                 5,
                 1,
                 0.0f,
                 1 },
        HitCase{ "a tie goes to the selected band",
                 { { 1, 300, true, true }, { 5, 300, true, true } },
                 1,
                 1,
                 5.0f,
                 1 },
        HitCase{ "a tie without selection goes to the higher band",
                 { { 1, 300, true, true }, { 5, 300, true, true } },
                 -1,
                 1,
                 5.0f,
                 5 },
        HitCase{ "an unused band is never hit", { { 4, 300, false, true } }, 4, 4, 0.0f, -1 },
        HitCase{ "a switched-off band is hit", { { 4, 300, true, false } }, -1, 4, 0.0f, 4 }));

// The unit is chosen before rounding, so 999.7 reads "1000 Hz" and not "1.00 kHz". The number of
// decimals is chosen before rounding too: 9999 Hz keeps two and reads "10.00 kHz", while 12500 Hz
// gets one.
TEST (DescribeFrequency, WritesHzBelowAndKHzFrom1000)
{
    const std::vector<std::pair<float, const char*>> cases{
        { 10.0f, "10 Hz" },      { 250.4f, "250 Hz" },     { 999.7f, "1000 Hz" },    { 1000.0f, "1.00 kHz" },
        { 1500.0f, "1.50 kHz" }, { 9999.0f, "10.00 kHz" }, { 12500.0f, "12.5 kHz" }, { 30000.0f, "30.0 kHz" },
    };

    for (auto& [hz, text] : cases)
        EXPECT_EQ (EqDisplay::describeFrequency (hz), juce::String (text)) << hz;
}

TEST_F (GeometryTest, SelectionIsReportedOncePerChange)
{
    std::vector<int> reported;
    display->onBandSelected = [&reported] (int band) { reported.push_back (band); };

    display->setSelectedBand (3);
    // Selecting the same band again must stay silent, so the log below has one 3 and not two.
    display->setSelectedBand (3);
    display->setSelectedBand (-1);

    EXPECT_EQ (reported, (std::vector<int>{ 3, -1 }));
    EXPECT_EQ (display->getSelectedBand(), -1);
}

TEST_F (GeometryTest, PointerOverAHandleHoversItAndLeavingClearsIt)
{
    addBand (6, eq::bell, 2000.0f, 3.0f);

    // 5 px beside the centre is well inside the hit radius, so the handle need not be met exactly.
    hover (display->nodePosition (6) + juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (display->getHoveredBand(), 6);

    // Over the empty plot the tooltip tells where the pointer is: 57 px above the centre is +4 dB.
    hover ({ display->xForFrequency (1500.0f), 186.0f - 57.0f });
    EXPECT_EQ (display->getHoveredBand(), -1);
    EXPECT_EQ (display->getTooltip(),
               juce::String::fromUTF8 ("1.50 kHz · F#6 · 4.0 dB · Doppelklick: Band setzen"));

    // Hovers the handle again first; the pointer was over empty space, where the hovered band is
    // already -1 and leaving would prove nothing.
    hover (display->nodePosition (6));
    leave();
    EXPECT_EQ (display->getHoveredBand(), -1);
}
