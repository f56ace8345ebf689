// The one band model the display and the editor share: ranges from the parameters, one way to delete,
// the selection without sentinel values, the order of bands for Tab.

#include "EditorTestHelpers.h"

#include "display/BandModel.h"

#include <gtest/gtest.h>

using gui_testing::GestureRecorder;

namespace
{
// The model is built on a reference to the processor, so the processor has to be declared first.
// Members are destroyed in reverse order, so the model also goes before it.
struct BandModelTest : ::testing::Test
{
    WellenschnitzerProcessor processor;
    BandModel model{ processor };

    // Writes the used flag directly and bypasses the model, so a test can set up bands without
    // touching the selection. Band numbers count from 0 while parameter IDs count from 1: band 2
    // is "b3_used".
    void use (int band)
    {
        testing_helpers::setParam (processor, WellenschnitzerProcessor::bandId (band, "used"), 1.0f);
    }
};

TEST_F (BandModelTest, LimitsComeFromTheParameters)
{
    // Each request outside a parameter's range comes back as the nearer end, so 5 Hz becomes 10
    // Hz. The last line checks that a value inside the range passes unchanged.
    EXPECT_EQ (model.limit (0, "freq", 5.0f), 10.0f);
    EXPECT_EQ (model.limit (0, "freq", 50000.0f), 30000.0f);
    EXPECT_EQ (model.limit (0, "gain", -40.0f), -30.0f);
    EXPECT_EQ (model.limit (0, "q", 0.01f), 0.1f);
    EXPECT_EQ (model.limit (0, "thresh", 3.0f), 0.0f);
    EXPECT_EQ (model.limit (0, "release", 1.0f), 5.0f);
    EXPECT_EQ (model.limit (0, "gain", 4.5f), 4.5f);
}

TEST_F (BandModelTest, RemovingTheSelectedBandDeselectsItAndKeepsItsSettings)
{
    use (2);
    testing_helpers::setParam (processor, "b3_gain", 5.0f);
    std::vector<std::optional<int>> reported;
    model.onSelectionChanged = [&reported] (std::optional<int> band) { reported.push_back (band); };

    model.select (2);
    model.select (2); // no change, no report
    // Created after the setup and the selection, so the log holds just the one gesture that remove
    // makes.
    GestureRecorder recorder (processor);
    model.remove (2);

    EXPECT_FALSE (model.isUsed (2));
    EXPECT_FALSE (model.selected().has_value());
    EXPECT_EQ (reported, (std::vector<std::optional<int>>{ 2, std::nullopt }));
    EXPECT_EQ (recorder.log, (std::vector<std::string>{ "b3_used begin", "b3_used value", "b3_used end" }));

    model.bringBack (2);
    EXPECT_TRUE (model.isUsed (2));
    EXPECT_EQ (model.value (2, "gain"), 5.0f);
}

TEST_F (BandModelTest, RemovingAnotherBandKeepsTheSelection)
{
    use (0);
    use (4);
    model.select (0);
    model.remove (4);
    EXPECT_EQ (model.selected(), std::optional<int> (0));
}

// The write to "used" has to close the log, so the band's other values are in place before it
// counts as in use. Band 5 is the one band taken, which leaves 0 as the first free one.
TEST_F (BandModelTest, PlacingWritesUsedLast)
{
    GestureRecorder recorder (processor);
    model.place (5, { eq::lowCut, 20.0f, 0.0f, 0.707f });

    ASSERT_FALSE (recorder.log.empty());
    EXPECT_EQ (recorder.log.back(), "b6_used end");
    EXPECT_EQ (model.kindOf (5), eq::lowCut);
    EXPECT_NEAR (model.value (5, "freq"), 20.0f, 1e-3f);
    EXPECT_EQ (model.firstFree(), std::optional<int> (0));
}

// The search wraps at both ends: with bands 1, 4 and 6 in use, forward from 6 gives 1 and backward
// from 1 gives 6. Without a starting band, the direction decides which end comes first.
TEST_F (BandModelTest, NextUsedGoesRoundTheBandsInUse)
{
    EXPECT_FALSE (model.nextUsed (std::nullopt, 1).has_value());

    for (auto band : { 1, 4, 6 })
        use (band);

    EXPECT_EQ (model.nextUsed (std::nullopt, 1), std::optional<int> (1));
    EXPECT_EQ (model.nextUsed (std::nullopt, -1), std::optional<int> (6));
    EXPECT_EQ (model.nextUsed (1, 1), std::optional<int> (4));
    EXPECT_EQ (model.nextUsed (6, 1), std::optional<int> (1));
    EXPECT_EQ (model.nextUsed (1, -1), std::optional<int> (6));
    EXPECT_EQ (model.nextUsed (3, -1), std::optional<int> (1)); // from a band not in use
    EXPECT_EQ (model.firstUsed(), std::optional<int> (1));
}
} // namespace
