/*
 * Checks what the equaliser display paints, in two complementary ways. Some tests sample pixels of
 * a rendered image; others go through a recording of the rectangles, paths and text runs drawn,
 * which gives exact positions, colours and fonts. The usual path is to set band parameters through
 * the fixture, store a dynamic offset straight into the processor if needed, then paint and
 * compare against coordinates taken from the display's own mapping functions. Fixed numbers assume
 * a display of 1068 by 392 pixels whose plot starts at (1, 1) and measures 1026 by 370, so 0 dB
 * lies at y = 186. Band indices count from 0, while the texts shown to the user count from 1.
 */
#include "GuiTestHelpers.h"

#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using gui_testing::countInk;
using gui_testing::DisplayFixture;
using gui_testing::glyphsOf;
using gui_testing::near;
using gui_testing::pixel;

namespace
{
// GoogleTest builds a new fixture for each test, so bands, selection and the image of one test
// don't reach the next.
struct RenderTest : ::testing::Test, DisplayFixture
{
    juce::Image image;

    /** The background gradient's colour at a row. */
    static juce::Colour backgroundAt (float y)
    {
        // The half puts the sample at the row's centre: row 380 gives 380.5 / 392, about 0.97 of
        // the way to the bottom colour. The divisor is the full display height, not the plot
        // height, so it must change with the fixture's size.
        return zelvo::plotTop.interpolatedWith (zelvo::plotBottom, (y + 0.5f) / 392.0f);
    }

    // Recognises the stroke of the summed curve by thresholds instead of one exact colour, so
    // shading along the stroke doesn't matter. White fails on its blue part, which keeps grid text
    // and rings from counting as curve.
    bool isWarm (juce::Colour c) const
    {
        return c.getRed() > 0xe0 && c.getGreen() > 0x60 && c.getBlue() < 0x60;
    }
};

// Both help texts have to match the display's wording character for character, since the tests
// look them up as whole runs.
const juce::String helpHint{ "Doppelklick in die Kurve setzt ein Band" };
// The middle dots and the umlaut lie outside ASCII, so the literal has to be decoded explicitly;
// JUCE's plain constructor expects ASCII only.
const juce::String helpLine = juce::String::fromUTF8 (
    "Ziehen: Frequenz und Gain · Mausrad: Q · Alt ziehen: Dynamik · Rechtsklick: Typ und Kanal · "
    "Doppelklick auf Band: löschen");
} // namespace

// The border is sampled at the middle of each edge, 534 being half of 1068 and 196 half of 392,
// well away from the rounded corners where the line would bend off the outermost pixels.
TEST_F (RenderTest, BackgroundAndBorder)
{
    image = paint();

    // Outside the rounded corner nothing is painted.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1067, 391).getAlpha(), 0);

    // The 1 px border along every edge.
    for (auto [x, y] :
         { std::pair{ 534, 0 }, std::pair{ 534, 391 }, std::pair{ 0, 196 }, std::pair{ 1067, 196 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), zelvo::cardLine, 3)) << x << "," << y;

    // The background gradient in the label strip right of the plot, between two labels.
    for (auto y : { 36, 290 })
        EXPECT_TRUE (near (image.getPixelAt (1062, y), backgroundAt ((float) y), 2)) << y;
}

TEST_F (RenderTest, ZeroDbLineAndFrequencyLabels)
{
    // One call gives both views: the list of drawing operations and, in the image passed in, the
    // pixels they produced.
    const auto recorded = record (image);

    // The comparison is exact, so a shift of the line by a fraction of a pixel fails here, which a
    // pixel check with a tolerance could miss.
    auto zeroLine = std::find_if (recorded->rects.begin(), recorded->rects.end(),
                                  [] (auto& r)
                                  { return r.area == juce::Rectangle<float> (1.0f, 186.0f, 1026.0f, 1.2f); });
    // The assertion has to stop the test, because the next line dereferences the iterator.
    ASSERT_NE (zeroLine, recorded->rects.end());
    EXPECT_EQ (zeroLine->colour, zelvo::cardLine2);

    const std::vector<std::pair<float, const char*>> labels{
        { 20.0f, "20" },   { 50.0f, "50" },   { 100.0f, "100" }, { 200.0f, "200" },   { 500.0f, "500" },
        { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" }
    };
    // Counting the runs in the strip below the plot catches surplus labels; the loop further down
    // only proves that the expected ones exist.
    auto labelsBelowPlot = 0;

    for (auto& run : recorded->texts)
        if (run.origin.y > 374.0f && run.origin.y < 388.0f)
            ++labelsBelowPlot;

    EXPECT_EQ (labelsBelowPlot, (int) labels.size());

    for (auto& [hz, text] : labels)
    {
        const auto* run = recorded->find (text);
        ASSERT_NE (run, nullptr) << text;
        // The label is centred on its frequency's column, so the centre is compared and not the
        // left edge, which would depend on the text's width.
        EXPECT_NEAR (run->centreX(), display->xForFrequency (hz), 1.5f) << text;
        EXPECT_GT (run->origin.y, 374.0f) << text;
        EXPECT_LT (run->origin.y, 388.0f) << text;
        EXPECT_FLOAT_EQ (run->font.getHeight(), 10.5f);
    }

    // Labels leave ink; 30 Hz has no label.
    const auto bg = backgroundAt (380.0f);
    // The recording shows what was asked for, the image what arrived. The window at 20 Hz must
    // hold more than 5 pixels that stand out from the gradient, the one at 30 Hz none.
    const auto x20 = (int) display->xForFrequency (20.0f);
    const auto x30 = (int) display->xForFrequency (30.0f);
    EXPECT_GT (countInk (image, { x20 - 20, 374, 40, 14 }, bg, 24), 5);
    EXPECT_EQ (countInk (image, { x30 - 18, 374, 36, 14 }, bg, 24), 0);
}

struct GainLabelCase
{
    // The raw value of the "scale" parameter, a choice index and not a number of decibels.
    int scale;
    // The complete set for that scale: the test compares the count as well, so a missing or an
    // extra entry fails.
    std::vector<const char*> labels;
};

class GainLabelTest : public ::testing::TestWithParam<GainLabelCase>, public DisplayFixture
{
};

// Runs once per scale. Text starting right of x = 1027, the plot's right edge, counts as a gain
// label.
TEST_P (GainLabelTest, GainLinesAreLabelledRightOfThePlot)
{
    const auto c = GetParam();
    set ("scale", (float) c.scale);

    juce::Image image;
    const auto recorded = record (image);
    auto labelsRightOfPlot = 0;

    for (auto& run : recorded->texts)
        if (run.origin.x > 1027.0f)
            ++labelsRightOfPlot;

    EXPECT_EQ (labelsRightOfPlot, (int) c.labels.size());

    for (auto* text : c.labels)
    {
        const auto* run = recorded->find (text);
        ASSERT_NE (run, nullptr) << text;

        // The label's own number gives the row it belongs to, so "-6" is looked for within 7
        // pixels of the row for -6 dB.
        const auto y = display->yForGain ((float) juce::String (text).getIntValue());
        EXPECT_NEAR (run->origin.x, 1029.0f, 1.0f) << text;
        EXPECT_GT (run->origin.y, y - 7.0f) << text;
        EXPECT_LT (run->origin.y, y + 7.0f) << text;
        // The cast selects JUCE's alpha overload that runs from 0 to 255; the float overload runs
        // from 0 to 1. 0xbf is 191 of 255, about three quarters opaque.
        EXPECT_EQ (run->colour, juce::String (text) == "0" ? zelvo::iceBlue
                                                           : zelvo::mutedText.withAlpha ((juce::uint8) 0xbf));
    }

    // The 0 dB label is drawn in ice blue ink.
    auto blueInk = 0;
    // The window covers 7 rows on either side of the 0 dB line at y = 186 and starts at the
    // labels' left edge. The wide tolerance of 60 lets partly covered edge pixels of the thin
    // digit count.
    for (int y = 179; y < 193; ++y)
        for (int x = 1029; x < 1045; ++x)
            blueInk += near (image.getPixelAt (x, y), zelvo::iceBlue, 60) ? 1 : 0;

    EXPECT_GT (blueInk, 0);
}

// The spacing changes with the scale: 2 dB steps up to 6, 3 dB steps up to 12, and 6 dB steps up
// to 24 and 30.
INSTANTIATE_TEST_SUITE_P (
    Scales, GainLabelTest,
    ::testing::Values (
        GainLabelCase{ 0, { "-6", "-4", "-2", "0", "+2", "+4", "+6" } },
        GainLabelCase{ 1, { "-12", "-9", "-6", "-3", "0", "+3", "+6", "+9", "+12" } },
        GainLabelCase{ 2, { "-24", "-18", "-12", "-6", "0", "+6", "+12", "+18", "+24" } },
        GainLabelCase{ 3, { "-30", "-24", "-18", "-12", "-6", "0", "+6", "+12", "+18", "+24", "+30" } }));

TEST_F (RenderTest, HandleBodyInTheBandColourAtItsPosition)
{
    addBand (2, eq::bell, 1000.0f, 6.0f);
    image = paint();

    const auto p = display->nodePosition (2);
    // Samples 6 pixels off centre lie inside the body but beside the number, whose box reaches
    // only 4 pixels to either side. The sample at 14 pixels must already be outside.
    EXPECT_TRUE (near (pixel (image, p.x - 6.0f, p.y), EqDisplay::bandColour (2), 3));
    EXPECT_TRUE (near (pixel (image, p.x + 6.0f, p.y - 2.0f), EqDisplay::bandColour (2), 3));
    EXPECT_FALSE (near (pixel (image, p.x - 14.0f, p.y), EqDisplay::bandColour (2), 40));

    // The number, in the darkest navy, sits in the middle of the body.
    EXPECT_GT (countInk (image, juce::Rectangle<float> (p.x - 4.0f, p.y - 5.0f, 8.0f, 10.0f).toNearestInt(),
                         EqDisplay::bandColour (2), 60),
               3);
}

TEST_F (RenderTest, SelectedHandleHasAWhiteRingOnTopOfAHigherBand)
{
    addBand (2, eq::bell, 1000.0f, 6.0f);
    // The position is read before the second band exists, because that band is placed relative to
    // it.
    const auto p = display->nodePosition (2);

    // Band 4's body covers the place of band 3's ring.
    addBand (3, eq::bell, display->frequencyForX (p.x + 16.0f), 6.0f);

    image = paint();
    // With both bands at 6 dB and 16 pixels apart, this point is 10.5 pixels right of band 3 and
    // 5.5 pixels left of band 4, so it falls on band 3's ring and inside band 4's body. Without a
    // selection, band 4 wins.
    EXPECT_TRUE (near (pixel (image, p.x + 10.5f, p.y), EqDisplay::bandColour (3), 3));

    // Selecting the lower band must lift its ring above the neighbour's body, so the very same
    // pixel turns white.
    display->setSelectedBand (2);
    image = paint();
    EXPECT_TRUE (near (pixel (image, p.x + 10.5f, p.y), zelvo::white, 3));
    EXPECT_TRUE (near (pixel (image, p.x - 10.5f, p.y), zelvo::white, 3));
    EXPECT_TRUE (near (pixel (image, p.x, p.y - 10.5f), zelvo::white, 3));
}

TEST_F (RenderTest, SwitchedOffBandHasAGreyTranslucentBody)
{
    addBand (7, eq::bell, 20000.0f); // keeps the help text away in both pictures
    addBand (4, eq::bell, 1000.0f, 6.0f);
    setBand (4, "used", 0.0f);
    // The picture without the band supplies the actual background under the handle, so the
    // expected blend needs no assumption about what lies there.
    const auto reference = paint();

    setBand (4, "used", 1.0f);
    setBand (4, "on", 0.0f);
    image = paint();

    const auto p = display->nodePosition (4);
    const auto x = p.x - 5.0f;
    const auto y = p.y - 3.0f;
    // Two layers at alpha 0x73, about 45 percent each, are blended in drawing order: first black,
    // then the muted grey. Swapping them would give a darker result.
    const auto expected = pixel (reference, x, y)
                              .overlaidWith (juce::Colour (0x73000000))
                              .overlaidWith (zelvo::mutedText.withAlpha ((juce::uint8) 0x73));
    EXPECT_TRUE (near (pixel (image, x, y), expected, 4)) << pixel (image, x, y).toDisplayString (true);
}

struct HelpCase
{
    const char* name;
    // "used" says that the band exists, "on" that it is active. A band can be used and off, and
    // the help text depends on "used" alone.
    bool used;
    bool on;
    bool helpShown;
};

class HelpTest : public ::testing::TestWithParam<HelpCase>, public DisplayFixture
{
};

TEST_P (HelpTest, HelpLinesOnlyWhileNoBandIsUsed)
{
    const auto c = GetParam();
    addBand (1, eq::highShelf, 5000.0f, 3.0f);
    setBand (1, "used", c.used ? 1.0f : 0.0f);
    setBand (1, "on", c.on ? 1.0f : 0.0f);

    juce::Image image;
    const auto recorded = record (image);
    const auto* hint = recorded->find (glyphsOf (helpHint));
    const auto* line = recorded->find (glyphsOf (helpLine));

    EXPECT_EQ (hint != nullptr, c.helpShown) << c.name;
    EXPECT_EQ (line != nullptr, c.helpShown) << c.name;

    // In the cases without help there is nothing left to measure. It also avoids a null
    // dereference when only one of the two texts was found, which the expectations above have
    // already reported.
    if (hint == nullptr || line == nullptr)
        return;

    // Centred; the hint ends above 0.42 of the plot height, the line starts below 0.44 of it.
    EXPECT_NEAR (hint->centreX(), 514.0f, 2.0f);
    EXPECT_NEAR (line->centreX(), 514.0f, 2.0f);
    // With the plot starting at y = 1 and 370 high, the hint's y must lie between 141.4 and 156.4,
    // and the second line's beyond 163.8.
    EXPECT_LT (hint->origin.y, 1.0f + 0.42f * 370.0f);
    EXPECT_GT (hint->origin.y, 1.0f + 0.42f * 370.0f - 15.0f);
    EXPECT_GT (line->origin.y, 1.0f + 0.44f * 370.0f);
    EXPECT_EQ (hint->font.getTypefaceStyle(), "Bold");
    EXPECT_EQ (line->font.getTypefaceStyle(), "Regular");
    auto paleInk = 0;
    // Confirms that the hint is visible in the image too. The rows enclose the band computed
    // above, and the columns lie around the plot's centre at 514.
    for (int y = 135; y < 160; ++y)
        for (int x = 250; x < 780; ++x)
            paleInk += near (image.getPixelAt (x, y), zelvo::paleText, 60) ? 1 : 0;

    EXPECT_GT (paleInk, 50);
}

INSTANTIATE_TEST_SUITE_P (Cases, HelpTest,
                          ::testing::Values (HelpCase{ "no band in use", false, true, true },
                                             HelpCase{ "a band in use", true, true, false },
                                             HelpCase{ "a switched-off band is still in use", true, false,
                                                       false }));

TEST_F (RenderTest, InfoBoxOfADynamicBell)
{
    addBand (2, eq::bell, 1500.0f, 4.5f);
    setBand (2, "q", 0.707f);
    setBand (2, "range", -6.0f);
    setBand (2, "thresh", -24.0f);

    const auto expected = juce::String::fromUTF8 (
        "Band 3 · Glocke · 1.50 kHz · +4.5 dB · Q 0.71 · Dynamik -6.0 dB ab -24.0 dB");
    // The text is checked on its own first, so a failure shows whether the wording or the drawing
    // is wrong. It covers the rounding too: 1500 Hz reads 1.50 kHz and a Q of 0.707 reads 0.71.
    EXPECT_EQ (display->describeBand (2), expected);

    const auto p = display->nodePosition (2);
    // The info box appears for the hovered handle, so the pointer has to be there before the
    // recording is made.
    hover (p);
    const auto recorded = record (image);

    const auto* run = recorded->find (glyphsOf (expected));
    ASSERT_NE (run, nullptr);
    EXPECT_EQ (run->colour, zelvo::white);
    EXPECT_FLOAT_EQ (run->font.getHeight(), 12.0f);
    EXPECT_EQ (run->font.getTypefaceStyle(), "Bold");

    // Above the handle, centred on it.
    const auto boxWidth = zelvo::font (12.0f, zelvo::bold).getStringWidthFloat (expected) + 20.0f;
    // The box is 22 high and starts 37 above the handle's centre, which leaves 15 pixels between
    // its lower edge and that centre.
    const auto boxTop = p.y - 37.0f;
    EXPECT_NEAR (run->centreX(), p.x, 1.5f);
    EXPECT_GT (run->origin.y, boxTop);
    EXPECT_LT (run->origin.y, boxTop + 22.0f);
    // The text is centred with 20 pixels of extra width, 10 on each side, so a point 6 pixels from
    // the left edge shows the box's fill and not a letter.
    EXPECT_TRUE (near (pixel (image, p.x - boxWidth * 0.5f + 6.0f, boxTop + 11.0f), zelvo::inkNavy, 26));

    // The outline in the band's colour runs around the box.
    const auto border = EqDisplay::bandColour (2).withAlpha ((juce::uint8) 0xe6);
    const auto outline = std::find_if (recorded->paths.begin(), recorded->paths.end(),
                                       [&] (auto& path) { return path.colour == border; });
    ASSERT_NE (outline, recorded->paths.end());
    EXPECT_NEAR (outline->bounds.getX(), p.x - boxWidth * 0.5f, 1.0f);
    EXPECT_NEAR (outline->bounds.getY(), boxTop, 1.0f);
    EXPECT_NEAR (outline->bounds.getWidth(), boxWidth, 1.0f);
    EXPECT_NEAR (outline->bounds.getHeight(), 22.0f, 1.0f);
}

TEST_F (RenderTest, InfoBoxOfASwitchedOffLowCutKeepsTheBandColour)
{
    addBand (0, eq::lowCut, 80.0f);
    // The slope is a choice index: 3 stands for the 24 dB per octave named in the expected text.
    setBand (0, "slope", 3.0f);
    setBand (0, "on", 0.0f);

    const auto expected = juce::String::fromUTF8 ("Band 1 · Low Cut · 80 Hz · 24 dB/Okt (aus)");
    EXPECT_EQ (display->describeBand (0), expected);

    hover (display->nodePosition (0));
    const auto recorded = record (image);
    EXPECT_NE (recorded->find (glyphsOf (expected)), nullptr);

    // Switching the band off greys its handle, but the box's outline must still use the band's own
    // colour.
    const auto border = EqDisplay::bandColour (0).withAlpha ((juce::uint8) 0xe6);
    EXPECT_TRUE (std::any_of (recorded->paths.begin(), recorded->paths.end(),
                              [&] (auto& path) { return path.colour == border; }));
}

struct PlacementCase
{
    const char* name;
    float freq;
    float gain;
    bool below; // the box sits below the handle
};

class InfoPlacementTest : public ::testing::TestWithParam<PlacementCase>, public DisplayFixture
{
};

// The box is normally centred above its handle. Near the top it changes to below, and near the
// sides it slides inwards while the handle stays put.
TEST_P (InfoPlacementTest, BoxStaysInsideThePlot)
{
    const auto c = GetParam();
    addBand (5, eq::bell, c.freq, c.gain);
    const auto p = display->nodePosition (5);
    hover (p);

    juce::Image image;
    const auto recorded = record (image);
    const auto text = display->describeBand (5);
    const auto* run = recorded->find (glyphsOf (text));
    ASSERT_NE (run, nullptr) << c.name;

    const auto boxWidth = zelvo::font (12.0f, zelvo::bold).getStringWidthFloat (text) + 20.0f;
    // The limits keep the box 4 pixels inside the plot, between x = 5 and 1023. A box 300 wide
    // over a handle at x = 1000 would start at 850, but is held at 723 and so ends at 1023.
    const auto boxX = juce::jlimit (5.0f, 5.0f + 1018.0f - boxWidth, p.x - boxWidth * 0.5f);
    const auto boxY = c.below ? p.y + 16.0f : p.y - 37.0f;

    EXPECT_NEAR (run->centreX(), boxX + boxWidth * 0.5f, 1.5f) << c.name;
    EXPECT_GT (run->origin.y, boxY) << c.name;
    EXPECT_LT (run->origin.y, boxY + 22.0f) << c.name;
    EXPECT_TRUE (near (pixel (image, boxX + 8.0f, boxY + 11.0f), zelvo::inkNavy, 26)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, InfoPlacementTest,
    ::testing::Values (PlacementCase{ "mid plot", 1000.0f, 0.0f, false },
                       PlacementCase{ "near the top edge", 1000.0f, 12.0f, true },
                       PlacementCase{ "pushed in from the left edge", 10.0f, 6.0f, false },
                       PlacementCase{ "pushed in from the right edge", 30000.0f, -6.0f, false }));

struct DashCase
{
    const char* name;
    int type;
    bool on;
    // The offset in dB that is written to the processor as the band's momentary dynamic gain.
    float dynamicDb;
    bool dashed;
};

class DashTest : public ::testing::TestWithParam<DashCase>, public DisplayFixture
{
};

TEST_P (DashTest, StaticCurveIsDashedOnlyWhileAnActiveBandActs)
{
    const auto c = GetParam();
    addBand (2, c.type, 1000.0f, 4.5f);
    setBand (2, "range", -6.0f);
    setBand (2, "on", c.on ? 1.0f : 0.0f);
    // Storing the offset directly stands in for audio passing through the dynamics, so the test
    // needs no signal and no settling time.
    processor->bandDynamicDb[2].store (c.dynamicDb);

    juce::Image image;
    const auto recorded = record (image);
    const auto dashColour = zelvo::white.withAlpha ((juce::uint8) 0x59);
    const auto dashes = std::find_if (recorded->paths.begin(), recorded->paths.end(),
                                      [&] (auto& path) { return path.colour == dashColour; });

    EXPECT_EQ (dashes != recorded->paths.end(), c.dashed) << c.name;

    // The dashes follow the static response, whose peak is the band's +4.5 dB, not the current +4.5 - 6.
    if (dashes != recorded->paths.end())
    {
        // The 0.6 is half the stroke's width, by which the outline reaches above the curve. For
        // the bell at -6 dB, a curve following the current gain would peak at no more than 0 dB
        // and miss this row clearly.
        EXPECT_NEAR (dashes->bounds.getY(), display->yForGain (4.5f) - 0.6f, 1.0f) << c.name;
    }
}

// The values 0.06 and -0.05 lie on either side of the threshold, and their signs show that the
// size of the offset decides, not its direction.
INSTANTIATE_TEST_SUITE_P (
    Cases, DashTest,
    ::testing::Values (DashCase{ "active bell acting", eq::bell, true, -6.0f, true },
                       DashCase{ "offset just above 0.05 dB", eq::lowShelf, true, 0.06f, true },
                       DashCase{ "offset of 0.05 dB or less", eq::bell, true, -0.05f, false },
                       DashCase{ "switched-off band acting", eq::bell, false, -6.0f, false },
                       DashCase{ "a kind without gain has no offset", eq::notch, true, -6.0f, false }));

TEST_F (RenderTest, DynamicMarkerShowsRangeAndCurrentGain)
{
    addBand (2, eq::bell, 1000.0f, 3.0f);
    setBand (2, "range", -6.0f);
    processor->bandDynamicDb[2].store (-2.0f);

    const auto recorded = record (image);
    const auto p = display->nodePosition (2);
    // The far end of the range: 3 dB of gain plus a range of -6 dB gives -3 dB.
    const auto yr = display->yForGain (-3.0f);

    // The tick is 14 by 2 pixels and centred on the handle's column and the range's row. The
    // rectangle is compared exactly, so the arithmetic here has to round as the display's does.
    auto tick = std::find_if (
        recorded->rects.begin(), recorded->rects.end(),
        [&] (auto& r) { return r.area == juce::Rectangle<float> (p.x - 7.0f, yr - 1.0f, 14.0f, 2.0f); });
    ASSERT_NE (tick, recorded->rects.end());
    EXPECT_EQ (tick->colour, EqDisplay::bandColour (2));

    // The ring at the gain the band has now, +1 dB, in the band colour.
    const auto yd = display->yForGain (1.0f);
    EXPECT_TRUE (near (pixel (image, p.x + 6.0f, yd), EqDisplay::bandColour (2), 40));
}

/** A band keyed by the side-chain carries a white dot on its handle's upper right, while it can act
    dynamically; "Intern", static or of a kind without dynamics, it carries none. */
TEST_F (RenderTest, AKeyedDynamicBandsHandleCarriesAMark)
{
    struct Case
    {
        const char* name;
        int type;
        float range, key;
        bool marked;
    };

    const Case cases[] = { { "keyed dynamic bell", eq::bell, -6.0f, 1.0f, true },
                           { "keyed dynamic high shelf", eq::highShelf, 6.0f, 1.0f, true },
                           { "own input", eq::bell, -6.0f, 0.0f, false },
                           { "keyed but static", eq::bell, 0.0f, 1.0f, false },
                           { "keyed notch", eq::notch, -6.0f, 1.0f, false } };

    for (const auto& c : cases)
    {
        // The cases share band 2, so range and key are both written each time; otherwise a value
        // from the previous case could decide the result.
        addBand (2, c.type, 1000.0f, 0.0f);
        setBand (2, "range", c.range);
        setBand (2, "key", c.key);
        image = paint();

        const auto p = display->nodePosition (2);
        // The mark sits at 0.7 of the 9 pixel radius to the right and upwards, 6.3 pixels each
        // way, which is close to the rim on the diagonal.
        const auto mark = juce::Point<float> (p.x + 0.7f * 9.0f, p.y - 0.7f * 9.0f);
        EXPECT_EQ (near (pixel (image, mark.x, mark.y), zelvo::white, 3), c.marked) << c.name;
        EXPECT_TRUE (near (pixel (image, p.x - 6.0f, p.y), EqDisplay::bandColour (2), 3)) << c.name;
    }
}

TEST_F (RenderTest, SummedCurveFollowsTheDesignedCascade)
{
    // The rate has to match the one used for the expected cascade below, since the filters'
    // response depends on it.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    addBand (4, eq::bell, 1000.0f, 9.0f);
    setBand (4, "q", 2.0f);
    image = paint();

    eq::BandSettings settings;
    settings.freq = 1000.0f;
    settings.q = 2.0f;
    const auto cascade = eq::design (settings, 9.0f, 44100.0);

    // The frequencies avoid 1 kHz, where the band's handle sits on the plot and would disturb the
    // search for the stroke.
    for (auto hz : { 300.0f, 600.0f, 1800.0f, 4000.0f })
    {
        const auto x = display->xForFrequency (hz);
        // The factor is 10 and not 20 because the magnitude is already squared: a squared
        // magnitude of 4 gives about 6.02 dB.
        const auto dB = (float) (10.0 * std::log10 (eq::magnitudeSquared (cascade, hz, 44100.0)));

        // The centre of the warm stroke in this column.
        auto first = -1;
        auto last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (isWarm (pixel (image, x, (float) y)))
            {
                first = first < 0 ? y : first;
                last = y;
            }
        }

        ASSERT_GE (first, 0) << hz;
        // The added 1 turns row indices into a centre coordinate: warm rows 100 to 102 give 203 /
        // 2 = 101.5, the middle of row 101.
        EXPECT_NEAR ((float) (first + last + 1) * 0.5f, display->yForGain (dB), 1.5f) << hz;
    }
}

TEST_F (RenderTest, SteepLowCutIsHeldFourPixelsBelowThePlot)
{
    addBand (0, eq::lowCut, 20.0f);
    // Slope index 5 is the cut of 48 dB per octave.
    setBand (0, "slope", 5.0f);
    image = paint();

    // Around 13 Hz the 48 dB/Okt cut is far below the plot: the summed curve runs along y = 375.
    EXPECT_TRUE (isWarm (pixel (image, 30.0f, 375.0f)))
        << pixel (image, 30.0f, 375.0f).toDisplayString (true);
    // The plot ends at y = 371, so the held curve lies at 375. The samples 6 pixels above and
    // below prove a thin line there, not a filled area.
    EXPECT_FALSE (isWarm (pixel (image, 30.0f, 369.0f)));
    EXPECT_FALSE (isWarm (pixel (image, 30.0f, 381.0f)));

    // Well above the corner it is back on the 0 dB line.
    EXPECT_TRUE (isWarm (pixel (image, 600.0f, 186.0f)));
}

TEST_F (RenderTest, FlatSumWithoutBands)
{
    image = paint();

    for (auto x : { 20.0f, 500.0f, 1000.0f })
        EXPECT_TRUE (isWarm (pixel (image, x, 186.0f))) << x;

    // Five rows below the 0 dB line there must be no warm colour, so the flat curve remains a thin
    // stroke.
    EXPECT_FALSE (isWarm (pixel (image, 500.0f, 191.0f)));
}

TEST_F (RenderTest, TinyDisplayPaintsItsFrameOnly)
{
    // At full size the strips beside and below the plot take 41 and 21 pixels, more than this
    // whole display has, so painting must cope with having no room for a plot.
    display->setSize (30, 20);
    image = paint();
    // With a tolerance of 0 against transparent black, painted pixels count whatever their colour;
    // more than 100 of the 600 are required.
    EXPECT_GT (countInk (image, image.getBounds(), juce::Colours::transparentBlack, 0), 100);
}

/** A display painted once, then changed, then painted again, against a display that paints the
    changed state for the first time: what the display keeps between paints must follow every
    change of what it is drawn from. */
struct KeptCurvesCase
{
    const char* name;
    std::function<void (DisplayFixture&)> change;
    std::function<void (DisplayFixture&)> before = {}; // the state before the first paint, if any
};

class KeptCurvesFollow : public ::testing::TestWithParam<KeptCurvesCase>, public DisplayFixture
{
};

// The starting state mixes a shelf, an acting dynamic bell and a cut, so a change can affect a
// single band's curve, the sum or the dashed static curve.
TEST_P (KeptCurvesFollow, EveryChangeOfWhatTheyAreDrawnFrom)
{
    addBand (0, eq::lowShelf, 120.0f, 3.0f);
    addBand (2, eq::bell, 400.0f, -4.0f);
    setBand (2, "range", -6.0f);
    processor->bandDynamicDb[2].store (-3.5f);
    addBand (5, eq::highCut, 12000.0f);
    display->setSelectedBand (2);

    if (GetParam().before)
        GetParam().before (*this);

    // This first paint matters although its picture is dropped: it fills whatever the display
    // keeps, so that the change afterwards can make it outdated.
    paint();

    GetParam().change (*this);
    const auto kept = paint();

    // Only the processor, the bounds and the selection are handed over. The listening cases
    // therefore pass only if a new display arrives at the same picture without being told which
    // band is listened to.
    EqDisplay fresh (*processor);
    fresh.setBounds (display->getBounds());
    fresh.setSelectedBand (display->getSelectedBand());
    juce::Image afresh (juce::Image::ARGB, fresh.getWidth(), fresh.getHeight(), true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (afresh);
        fresh.paintEntireComponent (g, true);
    }

    auto different = 0;

    for (int y = 0; y < kept.getHeight(); ++y)
        for (int x = 0; x < kept.getWidth(); ++x)
            different += kept.getPixelAt (x, y) != afresh.getPixelAt (x, y) ? 1 : 0;

    // No tolerance here: both pictures come from the same drawing code and state, so a single
    // differing pixel means something kept was not renewed.
    EXPECT_EQ (different, 0);
}

// When the display starts to depend on another value, add a case here. "nothing" is the control,
// showing that a repeated paint equals a first one. Cases that undo a state use the third entry to
// set it up before the first paint.
const std::vector<KeptCurvesCase> keptCurvesCases{
    { "nothing", [] (DisplayFixture&) {} },
    { "gain", [] (DisplayFixture& f) { f.setBand (2, "gain", 5.0f); } },
    { "frequency", [] (DisplayFixture& f) { f.setBand (0, "freq", 300.0f); } },
    { "kind", [] (DisplayFixture& f) { f.setBand (5, "type", (float) eq::notch); } },
    { "switchedOff", [] (DisplayFixture& f) { f.setBand (0, "on", 0.0f); } },
    { "deleted", [] (DisplayFixture& f) { f.setBand (5, "used", 0.0f); } },
    { "added", [] (DisplayFixture& f) { f.addBand (7, eq::bell, 5000.0f, 6.0f); } },
    { "dynamicActs", [] (DisplayFixture& f) { f.processor->bandDynamicDb[2].store (-5.5f); } },
    { "dynamicRests", [] (DisplayFixture& f) { f.processor->bandDynamicDb[2].store (0.0f); } },
    { "scale", [] (DisplayFixture& f) { f.set ("scale", 3.0f); } },
    { "sampleRate", [] (DisplayFixture& f) { f.processor->setRateAndBufferSizeDetails (96000.0, 512); } },
    { "size", [] (DisplayFixture& f) { f.display->setSize (800, 300); } },
    { "selection", [] (DisplayFixture& f) { f.display->setSelectedBand (0); } },
    { "listeningOn", [] (DisplayFixture& f) { f.display->listenTo (2); } },
    { "listeningMoved", [] (DisplayFixture& f) { f.display->listenTo (0); },
      [] (DisplayFixture& f) { f.display->listenTo (2); } },
    { "listeningOff", [] (DisplayFixture& f) { f.display->listenTo (-1); },
      [] (DisplayFixture& f) { f.display->listenTo (2); } },
    { "keyExternal", [] (DisplayFixture& f) { f.setBand (2, "key", 1.0f); } },
    { "keyInternal", [] (DisplayFixture& f) { f.setBand (2, "key", 0.0f); },
      [] (DisplayFixture& f) { f.setBand (2, "key", 1.0f); } },
};

// The case names become part of the test names, so GoogleTest requires them to be unique and made
// of letters, digits and underscores, without spaces.
INSTANTIATE_TEST_SUITE_P (Display, KeptCurvesFollow, ::testing::ValuesIn (keptCurvesCases),
                          [] (const ::testing::TestParamInfo<KeptCurvesCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });
