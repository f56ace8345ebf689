// Listening to a band from the editor: the toggle, the band menu, Ctrl held on a handle, and what the
// editor and the display show meanwhile.

#include "EditorTestHelpers.h"

#include "style/Palette.h"

#include <gtest/gtest.h>

using gui_testing::click;
using gui_testing::DisplayFixture;
using gui_testing::EditorFixture;
using gui_testing::mouseEventOn;

namespace
{
struct ListeningEditorTest : ::testing::Test, EditorFixture
{
    void placeBell (int band, float freq)
    {
        setBand (band, "used", 1.0f);
        setBand (band, "on", 1.0f);
        setBand (band, "type", (float) eq::bell);
        setBand (band, "freq", freq);
        setBand (band, "gain", 6.0f);
    }

    int listened() const { return processor->getListenedBand(); }

    /** Whether the band menu of a band ticks "Band abhören" (and offers it at all). */
    std::pair<bool, bool> listenItemOf (int band) const
    {
        const auto menu = probe->display.createBandMenu (band);

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == EqDisplay::listenItem)
            {
                EXPECT_EQ (it.getItem().text, juce::String::fromUTF8 ("Band abhören"));
                return { it.getItem().isEnabled, it.getItem().isTicked };
            }

        ADD_FAILURE() << "no listen item";
        return { false, false };
    }
};
} // namespace

TEST_F (ListeningEditorTest, TheToggleListensToTheSelectedBandAndShowsIt)
{
    placeBell (0, 200.0f);
    placeBell (2, 1000.0f);
    open();
    probe->display.setSelectedBand (2);

    EXPECT_TRUE (probe->listenButton.isEnabled());
    EXPECT_FALSE (probe->listenButton.getToggleState());
    EXPECT_EQ (probe->listenButton.getButtonText(), juce::String::fromUTF8 ("Abhören"));

    click (probe->listenButton);
    EXPECT_EQ (listened(), 2);
    EXPECT_TRUE (probe->listenButton.getToggleState());
    EXPECT_TRUE (probe->content.bandLine.startsWith (juce::String::fromUTF8 ("Abhören: Band 3 · Ziehen")))
        << probe->content.bandLine;
    EXPECT_EQ (probe->bandButtons[2].findColour (juce::TextButton::buttonOnColourId), zelvo::white);
    EXPECT_NE (probe->bandButtons[0].findColour (juce::TextButton::buttonColourId), zelvo::white);

    // Another band selected: the toggle shows that band, which is not heard; the status line still says
    // which one is.
    probe->display.setSelectedBand (0);
    probe->poll();
    EXPECT_FALSE (probe->listenButton.getToggleState());
    EXPECT_TRUE (probe->content.bandLine.startsWith (juce::String::fromUTF8 ("Abhören: Band 3 · Band 1")));

    // Its toggle moves listening there.
    click (probe->listenButton);
    EXPECT_EQ (listened(), 0);

    click (probe->listenButton);
    EXPECT_EQ (listened(), -1);
    EXPECT_FALSE (probe->listenButton.getToggleState());
    EXPECT_TRUE (probe->content.bandLine.startsWith ("Band 1"));
}

TEST_F (ListeningEditorTest, TheBandMenuTicksAndTogglesListening)
{
    placeBell (4, 3000.0f);
    open();

    EXPECT_EQ (listenItemOf (4), std::make_pair (true, false));

    EqDisplay::applyBandMenuResult (&probe->display, 4, EqDisplay::listenItem);
    EXPECT_EQ (listened(), 4);
    EXPECT_EQ (listenItemOf (4), std::make_pair (true, true));

    EqDisplay::applyBandMenuResult (&probe->display, 4, EqDisplay::listenItem);
    EXPECT_EQ (listened(), -1);

    // A band switched off cannot be heard: the entry is offered greyed.
    setBand (4, "on", 0.0f);
    EXPECT_EQ (listenItemOf (4), std::make_pair (false, false));
}

TEST_F (ListeningEditorTest, CtrlHeldOnAHandleListensWhileTheDragStillMovesTheBand)
{
    placeBell (1, 500.0f);
    placeBell (3, 4000.0f);
    open();
    auto& display = probe->display;
    const auto start = display.nodePosition (1);
    const auto ctrl =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

    display.mouseDown (mouseEventOn (display, start, ctrl));
    EXPECT_EQ (listened(), 1);
    EXPECT_EQ (display.getSelectedBand(), 1);

    // Shift still makes the sweep fine: 100 px move the band as 20 px would.
    const auto fine = juce::ModifierKeys (ctrl.getRawFlags() | juce::ModifierKeys::shiftModifier);
    display.mouseDrag (mouseEventOn (display, start + juce::Point<float> (100.0f, 0.0f), fine));
    EXPECT_NEAR (getBand (1, "freq"), display.frequencyForX (start.x + 20.0f), 0.5f);
    EXPECT_EQ (listened(), 1);

    display.mouseUp (mouseEventOn (display, start + juce::Point<float> (100.0f, 0.0f), fine));
    EXPECT_EQ (listened(), -1);

    // Option held too: the drag sets the dynamic range, and listening still lasts while held. A band
    // already listened to with the toggle is heard again after the release.
    display.listenTo (3);
    const auto at = display.nodePosition (1);
    const auto range = juce::ModifierKeys (ctrl.getRawFlags() | juce::ModifierKeys::altModifier);
    display.mouseDown (mouseEventOn (display, at, range));
    EXPECT_EQ (listened(), 1);
    display.mouseDrag (mouseEventOn (display, at + juce::Point<float> (0.0f, 40.0f), range));
    EXPECT_LT (getBand (1, "range"), -1.0f);
    display.mouseUp (mouseEventOn (display, at + juce::Point<float> (0.0f, 40.0f), range));
    EXPECT_EQ (listened(), 3);

    // Without Ctrl a press listens to nothing new.
    display.listenTo (-1);
    display.mouseDown (
        mouseEventOn (display, display.nodePosition (3), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (listened(), -1);
    display.mouseUp (
        mouseEventOn (display, display.nodePosition (3), juce::ModifierKeys::leftButtonModifier));
}

TEST_F (ListeningEditorTest, ListeningEndsWhenTheBandIsSwitchedOffOrDeletedOrTheEditorCloses)
{
    placeBell (2, 800.0f);
    open();
    probe->display.setSelectedBand (2);

    click (probe->listenButton);
    ASSERT_EQ (listened(), 2);
    setBand (2, "on", 0.0f);
    probe->poll();
    EXPECT_EQ (listened(), -1);
    EXPECT_FALSE (probe->listenButton.isEnabled());
    EXPECT_FALSE (probe->content.bandLine.contains (juce::String::fromUTF8 ("Abhören")));

    setBand (2, "on", 1.0f);
    probe->poll();
    EXPECT_EQ (listened(), -1); // switched on again, the band is not heard until asked
    click (probe->listenButton);
    ASSERT_EQ (listened(), 2);
    click (probe->deleteButton);
    probe->poll();
    EXPECT_EQ (listened(), -1);

    placeBell (5, 5000.0f);
    probe->display.listenTo (5);
    close();
    EXPECT_EQ (listened(), -1);
}

namespace
{
struct ListeningPictureTest : ::testing::Test, DisplayFixture
{
    /** How far a pixel's colour is from the plain background, summed over its channels. */
    static int ink (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
};
} // namespace

TEST_F (ListeningPictureTest, TheRegionIsLitAndTheOtherBandsStepBack)
{
    addBand (0, eq::bell, 100.0f, 9.0f);
    addBand (2, eq::bandpass, 2000.0f);
    const auto plain = paint();

    display->listenTo (2);
    const auto heard = paint();
    processor->setListenedBand (-1);

    // Under the heard band's centre, down to the floor, the region glows in the band's colour.
    const auto x = display->xForFrequency (2000.0f);
    const auto floor = display->plotArea().getBottom() - 30.0f;
    EXPECT_GT (ink (gui_testing::pixel (heard, x, floor)), ink (gui_testing::pixel (plain, x, floor)) + 20);

    // Far from it nothing changes, and the other band's curve is fainter.
    const auto far = display->xForFrequency (30.0f);
    EXPECT_EQ (gui_testing::pixel (heard, far, floor), gui_testing::pixel (plain, far, floor));
    const auto otherPeak = display->xForFrequency (100.0f);
    const auto under = display->yForGain (4.0f);
    EXPECT_LT (ink (gui_testing::pixel (heard, otherPeak, under)),
               ink (gui_testing::pixel (plain, otherPeak, under)));
}
