// Tooltips keep clear of the hovered band's handle and info box.

#include "GuiTestHelpers.h"

#include <gtest/gtest.h>

using gui_testing::DisplayFixture;

namespace
{
// One placement: where the tooltip would go by default, the area to keep clear (empty for none),
// and where it must end up.
struct PlacementCase
{
    const char* name;
    juce::Rectangle<int> defaultBounds, avoid, expected;
};

class TooltipPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

const juce::Rectangle<int> screen (0, 0, 1000, 800);

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "over the area: below it" becomes "over_the_area_below_it". Capitals and digits are dropped too,
// so cases that differ only in those would clash.
std::string placementName (const ::testing::TestParamInfo<PlacementCase>& c)
{
    return juce::String (c.param.name)
        .retainCharacters ("abcdefghijklmnopqrstuvwxyz ")
        .replaceCharacter (' ', '_')
        .toStdString();
}
} // namespace

TEST_P (TooltipPlacement, GoesWhereItCoversNothingToAvoid)
{
    const auto& c = GetParam();
    EXPECT_EQ (placeTooltip (c.defaultBounds, c.avoid, screen), c.expected) << c.name;
}

// The cases follow the order of preference: default place, below, above, right, then the default
// again. A moved tooltip keeps a 2 px gap and its other coordinate. Below an area ending at y =
// 130 it starts at 132; above one starting at 740 it starts at 740 - 2 - 20 = 718, since below it
// would end at 820, past the screen's 800.
INSTANTIATE_TEST_SUITE_P (
    Cases, TooltipPlacement,
    ::testing::Values (PlacementCase{ "nothing to avoid", { 100, 100, 200, 20 }, {}, { 100, 100, 200, 20 } },
                       PlacementCase{ "clear of the area",
                                      { 100, 100, 200, 20 },
                                      { 400, 400, 50, 50 },
                                      { 100, 100, 200, 20 } },
                       PlacementCase{ "over the area: below it",
                                      { 100, 100, 200, 20 },
                                      { 80, 90, 100, 40 },
                                      { 100, 132, 200, 20 } },
                       PlacementCase{ "no room below: above",
                                      { 100, 770, 200, 20 },
                                      { 80, 740, 100, 58 },
                                      { 100, 718, 200, 20 } },
                       PlacementCase{ "neither below nor above: right",
                                      { 100, 100, 200, 20 },
                                      { 80, 10, 100, 780 },
                                      { 182, 100, 200, 20 } },
                       PlacementCase{ "no room anywhere: as it was",
                                      { 100, 100, 200, 20 },
                                      { 0, 0, 1000, 800 },
                                      { 100, 100, 200, 20 } }),
    placementName);

struct TooltipAvoidanceTest : ::testing::Test, DisplayFixture
{
};

TEST_F (TooltipAvoidanceTest, TheHoveredHandleAndItsInfoBoxAreKeptClear)
{
    addBand (2, eq::bell, 1000.0f, 6.0f);
    // A band that is merely present reserves nothing; the area depends on the hover.
    EXPECT_TRUE (display->areaTooltipsAvoid().isEmpty());

    const auto handle = display->nodePosition (2);
    hover (handle);
    // Stops here if the hover missed the handle, since the area checked below would then be
    // meaningless.
    ASSERT_EQ (display->getHoveredBand(), 2);
    const auto avoid = display->areaTooltipsAvoid();

    // The info box sits 37 px above the handle and is as wide as its text; the handle is inside too.
    EXPECT_TRUE (avoid.contains (handle.roundToInt()));
    EXPECT_TRUE (avoid.contains (juce::Point<float> (handle.x, handle.y - 26.0f).roundToInt()));
    EXPECT_GT (avoid.getWidth(), 150);

    // A tooltip where the framework puts it in the lower half of the screen (above the pointer) would
    // cover the box: it goes below the handle instead.
    const juce::Rectangle<int> above (handle.roundToInt().x - 12 - 200, handle.roundToInt().y - 26, 200, 20);
    // The display's own bounds serve as the screen, because the handle and the avoided area are in
    // the display's coordinates.
    const auto placed = placeTooltip (above, avoid, display->getLocalBounds());
    EXPECT_FALSE (placed.intersects (avoid));

    leave();
    // The area is worked out from the current hover, so once the pointer has left, tooltips are
    // free to take their default place again.
    EXPECT_TRUE (display->areaTooltipsAvoid().isEmpty());
}
