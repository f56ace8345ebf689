/*
 * Checks that the areas SpectrumChange reports are enough to repaint when one or two spectra move,
 * and not much larger than needed. The main test paints both spectra before and after a move,
 * compares the two images and looks for changed pixels outside the areas, at several display
 * scales and limits on the number of areas. The other tests check how close the areas stay to the
 * moved column and what is returned when a spectrum appears, goes or changes length. In each test
 * begin() sets the plot, add() takes each spectrum's old and new levels, and getAreas() then gives
 * the result for all of them together.
 */
#include "display/EqDisplayHelpers.h"
#include "display/SpectrumChange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The plot runs from 1 to 401 across and 1 to 201 down, and there is one level per pixel column:
// level c is drawn at x = 1 + c.
const juce::Rectangle<float> plot (1.0f, 1.0f, 400.0f, 200.0f);
constexpr int columns = 400;

/** Levels falling from above the plot's top (held there) at the left to well inside it at the
    right, with ripples and a little noise, as a spectrum of music does. */
std::vector<float> spectrumLevels (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
    std::vector<float> levels ((size_t) columns);

    // Without the noise, column 0 is at 10, column 200 at about -33 and column 399 at about -66.
    // The fixed seed makes the result repeatable, and different seeds give different noise on the
    // same curve.
    for (int c = 0; c < columns; ++c)
        levels[(size_t) c] = 10.0f - 80.0f * (float) c / (float) columns + 12.0f * std::sin ((float) c / 9.0f)
                             + noise (random);

    return levels;
}

/** One spectrum as the display draws it: the area under its points down to the plot's bottom,
    filled with a gradient fixed to the plot and outlined 1 px wide with mitred corners. */
void paintSpectrum (juce::Graphics& g, const std::vector<float>& levels, juce::Colour colour)
{
    juce::Path path;
    path.startNewSubPath (1.0f, plot.getBottom());

    for (size_t i = 0; i < levels.size(); ++i)
        path.lineTo (1.0f + (float) i, eq_display_helpers::spectrumY (levels[i], plot));

    path.lineTo (plot.getRight(), plot.getBottom());
    path.closeSubPath();

    // The gradient is tied to the plot, not to the curve, so moving one point leaves the colours
    // elsewhere as they were. If it followed the curve's top, one spike could change pixels across
    // the whole plot.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.35f), 0.0f, plot.getY(),
                                             colour.withAlpha (0.02f), 0.0f, plot.getBottom(), false));
    g.fillPath (path);
    g.setColour (colour.withAlpha (0.6f));
    g.strokePath (path,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Image paintBoth (const std::vector<float>& input, const std::vector<float>& output, float scale)
{
    // The image is 420 by 220 before scaling, which leaves 19 px to the right of the plot and
    // below it for outlines that reach past its edge. At a scale of 1.25 it is 525 by 275.
    const auto bounds = plot.expanded (10.0f).withPosition (0.0f, 0.0f) * scale;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (bounds.getWidth()),
                       juce::roundToInt (bounds.getHeight()), true);
    juce::Graphics g (image);
    // Filled before the scale is added, with an opaque colour, so that the spectra blend over the
    // same background in both images.
    g.fillAll (juce::Colour (0xff20242au));
    g.addTransform (juce::AffineTransform::scale (scale));
    paintSpectrum (g, input, juce::Colour (0xff9098a0u));
    paintSpectrum (g, output, juce::Colour (0xff60a8ffu));
    return image;
}

struct Move
{
    std::string name;
    // Changes the levels in place; a move may leave one of the two spectra alone.
    std::function<void (std::vector<float>& input, std::vector<float>& output)> apply;
};

void PrintTo (const Move& move, std::ostream* out) { *out << move.name; }

std::vector<Move> moves()
{
    const auto spike = [] (std::vector<float>& v, int column, float by) { v[(size_t) column] += by; };

    return {
        { "oneSpikeUp", [=] (auto&, auto& out) { spike (out, 200, 40.0f); } },
        { "oneSpikeDown", [=] (auto& in, auto&) { spike (in, 123, -60.0f); } },
        { "firstColumn", [=] (auto&, auto& out) { spike (out, 0, -30.0f); } },
        { "lastColumn", [=] (auto& in, auto&) { spike (in, columns - 1, 50.0f); } },
        { "lastColumnDownToTheFloor", [=] (auto&, auto& out) { out.back() = -200.0f; } },
        { "acrossAGroupsEdge",
          [=] (auto&, auto& out)
          {
              for (int c = 6; c < 11; ++c)
                  spike (out, c, -25.0f);
          } },
        { "scatteredSpikes",
          [=] (auto& in, auto& out)
          {
              // Eight places, from column 17 to 388. The output's spike sits two columns further
              // on, at 390 at most, so it stays within the 400 levels.
              for (int c = 17; c < columns; c += 53)
              {
                  spike (in, c, 35.0f);
                  spike (out, c + 2, -35.0f);
              }
          } },
        { "allOfItFalling",
          [=] (auto& in, auto& out)
          {
              for (auto* v : { &in, &out })
                  for (auto& level : *v)
                      level -= 1.6f;
          } },
    };
}

class SpectrumChangeTest : public ::testing::TestWithParam<Move>
{
};

// Each of the 8 moves is checked with 3 limits at 4 scales. Only coverage is tested here: areas
// that were far too large would still pass, which is why the next test limits their size.
TEST_P (SpectrumChangeTest, EveryPixelThatChangesLiesInTheAreas)
{
    const auto inputBefore = spectrumLevels (1), outputBefore = spectrumLevels (2);
    auto input = inputBefore, output = outputBefore;
    GetParam().apply (input, output);

    SpectrumChange change;
    change.begin (plot);
    // Only "wholly" is ruled out, since such a change is not held in the areas. A spectrum that
    // the move leaves alone, such as the input in "oneSpikeUp", may return "none".
    ASSERT_NE (change.add (inputBefore, input), SpectrumChange::Moved::wholly);
    ASSERT_NE (change.add (outputBefore, output), SpectrumChange::Moved::wholly);

    // The areas are asked for three times from the same recorded change. A lower limit may join
    // areas, but they must still cover every changed pixel.
    for (const auto maxAreas : { 1000, 16, 3 })
    {
        const auto areas = change.getAreas (maxAreas);
        SCOPED_TRACE (maxAreas);
        ASSERT_FALSE (areas.empty());
        EXPECT_LE ((int) areas.size(), maxAreas);

        // Areas must run from left to right without overlapping; one may start exactly where the
        // last one ends.
        for (size_t i = 1; i < areas.size(); ++i)
            EXPECT_LE (areas[i - 1].getRight(), areas[i].getX()) << "areas overlap or are out of order";

        for (const auto scale : { 1.0f, 1.5f, 2.0f, 1.25f })
        {
            SCOPED_TRACE (scale);
            const auto before = paintBoth (inputBefore, outputBefore, scale);
            const auto after = paintBoth (input, output, scale);

            // As a window's peer takes the areas to its pixels.
            juce::RectangleList<int> pixels;

            // Rounds outwards, so a partly covered pixel is included: an area from x = 193 to 209
            // at a scale of 1.25 is 241.25 to 261.25 and takes pixels 241 to 261.
            for (auto& a : areas)
                pixels.add ((a.toFloat() * scale).getSmallestIntegerContainer());

            const juce::Image::BitmapData was (before, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData is (after, juce::Image::BitmapData::readOnly);
            auto changed = 0, outside = 0;

            for (int y = 0; y < was.height; ++y)
                for (int x = 0; x < was.width; ++x)
                    if (std::memcmp (was.getPixelPointer (x, y), is.getPixelPointer (x, y), 4) != 0)
                    {
                        ++changed;
                        outside += pixels.containsPoint ({ x, y }) ? 0 : 1;
                    }

            // Without this, a move that changed nothing visible would pass the check below while
            // proving nothing.
            EXPECT_GT (changed, 0);
            EXPECT_EQ (outside, 0) << "of " << changed << " changed pixels";
        }
    }
}

// Used as the last part of the test's name, so each move's name must be unique and made of
// letters, digits or underscores.
std::string moveName (const ::testing::TestParamInfo<Move>& move) { return move.param.name; }

INSTANTIATE_TEST_SUITE_P (SpectrumChange, SpectrumChangeTest, ::testing::ValuesIn (moves()), moveName);

TEST (SpectrumChange, AreasStayNearTheColumnsThatMoved)
{
    const auto before = spectrumLevels (3);
    SpectrumChange change;

    // Nothing moved: nothing to repaint.
    change.begin (plot);
    ASSERT_EQ (change.add (before, before), SpectrumChange::Moved::none);
    EXPECT_TRUE (change.getAreas (16).empty());

    // One column: its neighbours' groups at most, and only between its old and new heights.
    auto after = before;
    after[200] = before[200] + 30.0f;
    // Starting again drops what was recorded before, so the areas below belong to column 200
    // alone.
    change.begin (plot);
    ASSERT_EQ (change.add (before, after), SpectrumChange::Moved::inColumns);
    const auto areas = change.getAreas (16);
    ASSERT_FALSE (areas.empty());
    // The union starts from the first area, so the list must not be empty; the assertion above
    // makes sure of that.
    const auto bounds = std::accumulate (areas.begin(), areas.end(), areas.front(),
                                         [] (auto a, auto b) { return a.getUnion (b); });
    const auto x = 1 + 200;
    EXPECT_GE (bounds.getX(), x - 3 * SpectrumChange::groupWidth);
    EXPECT_LE (bounds.getRight(), x + 3 * SpectrumChange::groupWidth);

    // Starting from the opposite edges lets the first level replace both values.
    auto top = plot.getBottom(), bottom = plot.getY();

    // Neighbouring columns count too, because areas are made for groups of columns and the lines
    // on either side of the moved point change with it. as_const gives both pointers the same
    // type, which the braced list needs.
    for (int c = 200 - SpectrumChange::groupWidth - 1; c <= 200 + SpectrumChange::groupWidth + 1; ++c)
        for (const std::vector<float>* levels : { &before, &std::as_const (after) })
        {
            top = juce::jmin (top, eq_display_helpers::spectrumY ((*levels)[(size_t) c], plot));
            bottom = juce::jmax (bottom, eq_display_helpers::spectrumY ((*levels)[(size_t) c], plot));
        }

    // The margin of reach allows for the outline around the points, and rounding outwards for
    // areas that are whole pixels.
    EXPECT_GE ((float) bounds.getY(), std::floor (top - SpectrumChange::reach));
    EXPECT_LE ((float) bounds.getBottom(), std::ceil (bottom + SpectrumChange::reach));
}

TEST (SpectrumChange, LeavesASpectrumThatAppearsOrGoesToTheCaller)
{
    const auto levels = spectrumLevels (4);
    const std::vector<float> none, shorter (levels.begin(), levels.end() - 1);
    SpectrumChange change;
    change.begin (plot);

    EXPECT_EQ (change.add (none, levels), SpectrumChange::Moved::wholly);
    EXPECT_EQ (change.add (levels, none), SpectrumChange::Moved::wholly);
    EXPECT_EQ (change.add (shorter, levels), SpectrumChange::Moved::wholly);
    EXPECT_EQ (change.add (none, none), SpectrumChange::Moved::none);
    // A whole change adds no areas, so an empty list does not mean there is nothing to repaint.
    // The caller has to look at what add() returned and repaint the spectrum itself.
    EXPECT_TRUE (change.getAreas (16).empty());
}
} // namespace
