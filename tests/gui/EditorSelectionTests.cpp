/*
 * Checks both directions between the editor's controls and the processor's parameters: which band
 * the knobs, boxes and buttons show, and what a click or a moved knob writes back. Tests place
 * bands before open(), then act through a control, the display or a direct parameter write
 * standing in for the host, and call poll() where the editor has to notice the change itself. Band
 * indices in the code start at 0, while parameter IDs and visible texts start at 1, so band 3 is
 * "b4_used". Gesture recorders and repaint spies are created after the set-up, so that they see
 * the tested step alone.
 */
#include "EditorTestHelpers.h"

#include "style/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using gui_testing::click;
using gui_testing::EditorFixture;
using gui_testing::GestureRecorder;
using gui_testing::RepaintSpy;

namespace
{
// Starts with its own separator, so that it can follow "Band 3" as well as the note that the band
// is switched off.
const juce::String bandHelp =
    juce::String::fromUTF8 (" · Ziehen im Bild: Frequenz/Gain · Mausrad: Q · Alt ziehen: Dynamik");

// A component keeps its alpha as a byte: 0.35 of full opacity is 89 of 255.
constexpr float fadedAlpha = 89.0f / 255.0f;

struct SelectionTest : ::testing::Test, EditorFixture
{
    /** A band in use with settings that differ from every default. */
    void placeBand (int band, int type, float freq)
    {
        setBand (band, "used", 1.0f);
        setBand (band, "type", (float) type);
        setBand (band, "freq", freq);
        // Depends on the band, so that two placed bands can be told apart by their gain: 4.5 for
        // index 0, 9.5 for index 5.
        setBand (band, "gain", 4.5f + (float) band);
        setBand (band, "q", 2.5f);
        setBand (band, "range", -7.0f);
        setBand (band, "thresh", -33.0f);
        setBand (band, "attack", 25.0f);
        setBand (band, "release", 400.0f);
        setBand (band, "slope", 4.0f);
        setBand (band, "place", 3.0f);
    }

    // The controls that go dead without a band. The output knob is left out because it works
    // without one, and keyBox is not in the list either; Enablement looks at it. The pointers are
    // borrowed from the open editor.
    std::vector<juce::Component*> bandControls() const
    {
        auto& p = *probe;
        std::vector<juce::Component*> controls{ &p.bypassButton, &p.deleteButton, &p.typeBox, &p.slopeBox,
                                                &p.placeBox };

        for (auto& knob : p.knobs)
            controls.push_back (&knob.slider);

        return controls;
    }

    // Covers the switch and the boxes as well as the knobs. It is not the opposite of
    // allAttached(): with some controls bound and others not, this is true and that is false, so
    // "nothing bound" has to be tested as the negation of this one.
    bool anyKnobAttached() const
    {
        for (auto& knob : probe->knobs)
            if (knob.binding.isBound())
                return true;

        return probe->bypassAttached() || probe->typeAttached() || probe->slopeAttached()
               || probe->placeAttached();
    }

    bool allAttached() const
    {
        for (auto& knob : probe->knobs)
            if (!knob.binding.isBound())
                return false;

        return probe->bypassAttached() && probe->typeAttached() && probe->slopeAttached()
               && probe->placeAttached();
    }

    // Also demands that the display itself has no selection. It therefore does not fit a band
    // removed by the host, where the display keeps its selection and only the editor lets go.
    void expectNoBandSelected()
    {
        EXPECT_EQ (probe->display.getSelectedBand(), -1);
        EXPECT_EQ (probe->currentBand(), -1);
        EXPECT_FALSE (anyKnobAttached());

        for (auto* c : bandControls())
        {
            EXPECT_FALSE (c->isEnabled());
            EXPECT_NEAR (c->getAlpha(), fadedAlpha, 1e-6f);
        }

        for (auto& b : probe->bandButtons)
            EXPECT_FALSE (b.getToggleState());

        EXPECT_TRUE (probe->content.bandLine.isEmpty());
        EXPECT_EQ (probe->content.accentColour, juce::Colour (0xff1d3b66));
    }

    /** Band b's knobs, boxes and switch show its parameters. */
    void expectShowsBand (int b)
    {
        // The order is that of probe->knobs, and other tests rely on the same positions: 0 is the
        // frequency, 1 the gain, 2 the Q and 3 to 6 the dynamics.
        const char* suffixes[] = { "freq", "gain", "q", "range", "thresh", "attack", "release" };

        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR (probe->knobs[i].slider.getValue(), getBand (b, suffixes[i]), 1e-3) << suffixes[i];

        // Box IDs are the choice index plus one, since a juce::ComboBox keeps the ID 0 for
        // "nothing selected". A slope of 4 is thus shown by the ID 5.
        EXPECT_EQ (probe->typeBox.getSelectedId(), (int) getBand (b, "type") + 1);
        EXPECT_EQ (probe->slopeBox.getSelectedId(), (int) getBand (b, "slope") + 1);
        EXPECT_EQ (probe->placeBox.getSelectedId(), (int) getBand (b, "place") + 1);
        EXPECT_EQ (probe->keyBox.getSelectedId(), (int) getBand (b, "key") + 1);
        EXPECT_EQ (probe->bypassButton.getToggleState(), getBand (b, "on") > 0.5f);
    }
};

// Takes the normalised values from 0 to 1 in parameter order, so that getParameterIndex() finds an
// entry and a whole state can be compared with ==.
std::vector<float> allValues (WellenschnitzerProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (param->getValue());

    return values;
}
} // namespace

TEST_F (SelectionTest, OpeningWithNoBandInUseSelectsNothing)
{
    open();
    expectNoBandSelected();

    // Never bound, the knobs and boxes show no value rather than an arbitrary one.
    for (auto& knob : probe->knobs)
        EXPECT_TRUE (knob.slider.getTextFromValue (knob.slider.getValue()).isEmpty());

    EXPECT_TRUE (probe->typeBox.getText().isEmpty());
    // Unlike the band knobs, the output knob already shows a value here, because its binding does
    // not depend on a band.
    EXPECT_EQ (probe->outputKnob.slider.getTextFromValue (probe->outputKnob.slider.getValue()), "0.0 dB");
}

TEST_F (SelectionTest, UnboundKnobsKeepTheLastBandsValues)
{
    placeBand (1, eq::bell, 300.0f);
    open();
    // The editor has to follow this call directly; no poll() comes before the checks. Letting go
    // of a band leaves the last values standing in the controls, in contrast to an editor that has
    // not bound any.
    probe->display.setSelectedBand (-1);

    EXPECT_EQ (probe->currentBand(), -1);
    EXPECT_EQ (probe->knobs[0].slider.getTextFromValue (probe->knobs[0].slider.getValue()), "300 Hz");
    EXPECT_EQ (probe->typeBox.getText(), "Glocke");
}

TEST_F (SelectionTest, OpeningWithBands3And5SelectsBand3)
{
    placeBand (2, eq::bell, 800.0f);
    placeBand (4, eq::highShelf, 5000.0f);
    open();

    // Of the bands in use, the lowest is selected.
    EXPECT_EQ (probe->display.getSelectedBand(), 2);
    EXPECT_EQ (probe->currentBand(), 2);
    EXPECT_TRUE (allAttached());
    expectShowsBand (2);
    EXPECT_NEAR (probe->knobs[0].slider.getValue(), 800.0, 1e-3);

    for (size_t j = 0; j < 8; ++j)
        EXPECT_EQ (probe->bandButtons[j].getToggleState(), j == 2) << j;

    EXPECT_EQ (probe->content.accentColour, juce::Colour (0xffff6b8a));
    EXPECT_EQ (probe->content.bandLine, "Band 3" + bandHelp);
}

TEST_F (SelectionTest, OpeningWritesNoParameter)
{
    placeBand (2, eq::bell, 800.0f);
    const auto before = allValues (*processor);
    // Created before open() on purpose, so that a write made while the editor builds and binds its
    // controls would be logged.
    GestureRecorder recorder (*processor);

    open();
    probe->poll();

    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE (recorder.log.empty()) << recorder.log.front();
    EXPECT_EQ (allValues (*processor), before);
}

TEST_F (SelectionTest, BandButtonOnAnUnusedBandBringsItBackAsItWas)
{
    placeBand (0, eq::bell, 100.0f);
    // Band 4 held settings once and was deleted: they come back with it.
    placeBand (3, eq::notch, 3000.0f);
    // Deleting a band means clearing this one parameter; the others keep what placeBand() gave
    // them.
    setBand (3, "used", 0.0f);
    open();
    ASSERT_EQ (probe->currentBand(), 0);

    const auto before = allValues (*processor);
    GestureRecorder recorder (*processor);
    click (probe->bandButtons[3]);

    // Comparing the whole log proves that there was one value change inside one gesture, and that
    // no other parameter was touched on the way.
    const std::vector<std::string> expected{ "b4_used begin", "b4_used value", "b4_used end" };
    EXPECT_EQ (recorder.log, expected);

    auto after = allValues (*processor);
    const auto usedIndex = (size_t) processor->apvts.getParameter ("b4_used")->getParameterIndex();
    EXPECT_EQ (after[usedIndex], 1.0f);
    // The one entry that was meant to change is put back, so that the comparison of the full lists
    // covers all the rest.
    after[usedIndex] = before[usedIndex];
    EXPECT_EQ (after, before);

    EXPECT_EQ (probe->display.getSelectedBand(), 3);
    EXPECT_EQ (probe->currentBand(), 3);
    expectShowsBand (3);
    EXPECT_NEAR (probe->knobs[0].slider.getValue(), 3000.0, 1e-2);
    EXPECT_TRUE (probe->bandButtons[3].getToggleState());
    EXPECT_FALSE (probe->bandButtons[0].getToggleState());
}

TEST_F (SelectionTest, NeverTouchedBandComesBackAsADefaultBell)
{
    open();
    click (probe->bandButtons[5]);

    // Nothing was stored for this band beforehand, so what the controls show next are the defaults
    // of its parameters.
    EXPECT_EQ (getBand (5, "used"), 1.0f);
    EXPECT_EQ (probe->typeBox.getText(), "Glocke");
    EXPECT_NEAR (probe->knobs[0].slider.getValue(), 6000.0, 1e-2);
    EXPECT_EQ (probe->knobs[1].slider.getValue(), 0.0);
}

TEST_F (SelectionTest, ButtonOfTheSelectedBandChangesNothing)
{
    placeBand (1, eq::bell, 300.0f);
    open();
    GestureRecorder recorder (*processor);

    click (probe->bandButtons[1]);

    EXPECT_TRUE (recorder.log.empty());
    EXPECT_EQ (probe->currentBand(), 1);
    // A button that simply toggled on each click would have gone dark here although its band is
    // still selected.
    EXPECT_TRUE (probe->bandButtons[1].getToggleState());
}

TEST_F (SelectionTest, DeleteClearsUsedOnlyAndTheSelection)
{
    placeBand (1, eq::lowShelf, 300.0f);
    placeBand (6, eq::bell, 9000.0f);
    open();
    probe->display.setSelectedBand (1);
    ASSERT_EQ (probe->currentBand(), 1);

    const auto before = allValues (*processor);
    GestureRecorder recorder (*processor);
    click (probe->deleteButton);

    const std::vector<std::string> expected{ "b2_used begin", "b2_used value", "b2_used end" };
    EXPECT_EQ (recorder.log, expected);

    auto after = allValues (*processor);
    const auto usedIndex = (size_t) processor->apvts.getParameter ("b2_used")->getParameterIndex();
    EXPECT_EQ (after[usedIndex], 0.0f);
    after[usedIndex] = before[usedIndex];
    EXPECT_EQ (after, before);

    // The other band is still in use, but deleting does not move the selection on to it.
    expectNoBandSelected();

    // The band button brings it back unchanged.
    recorder.clear();
    click (probe->bandButtons[1]);
    EXPECT_EQ (recorder.log, (std::vector<std::string>{ "b2_used begin", "b2_used value", "b2_used end" }));
    // "before" was taken while the band was in use, so equality covers the restored "used" value
    // together with all the settings.
    EXPECT_EQ (allValues (*processor), before);
    expectShowsBand (1);
}

TEST_F (SelectionTest, DeleteWithNothingSelectedDoesNothing)
{
    placeBand (0, eq::bell, 100.0f);
    open();
    probe->display.setSelectedBand (-1);
    GestureRecorder recorder (*processor);

    // A disabled button takes no click; the action itself also checks.
    click (probe->deleteButton);
    probe->deleteButton.onClick();

    EXPECT_TRUE (recorder.log.empty());
    EXPECT_EQ (getBand (0, "used"), 1.0f);
}

TEST_F (SelectionTest, SelectionFromTheDisplayRebindsTheControls)
{
    placeBand (0, eq::bell, 100.0f);
    placeBand (5, eq::notch, 7000.0f);
    open();

    probe->display.setSelectedBand (5);
    EXPECT_EQ (probe->currentBand(), 5);
    expectShowsBand (5);

    // The knobs now drive band 6, not band 1.
    probe->knobs[0].slider.setValue (5000.0, juce::sendNotificationSync);
    EXPECT_NEAR (getBand (5, "freq"), 5000.0f, 1.0f);
    EXPECT_NEAR (getBand (0, "freq"), 100.0f, 1e-3f);
}

TEST_F (SelectionTest, SelectBandWithAnotherBandFollowsTheDisplayAgain)
{
    placeBand (0, eq::bell, 100.0f);
    placeBand (2, eq::bell, 900.0f);
    open();

    // Bypasses the display, which still has band 0 selected. The display decides, so the editor
    // ends up on band 0 and not on the band passed in.
    probe->selectBand (2);
    EXPECT_EQ (probe->currentBand(), 0);
    expectShowsBand (0);
}

struct AnalyzerCase
{
    const char* name;
    const char* parameterID;
    // Both the index in the row and the value that the parameter takes when this button is
    // clicked.
    int button;
};

class ToggleRow : public SelectionTest, public ::testing::WithParamInterface<AnalyzerCase>
{
protected:
    // Serves both rows: the ID "analyzer" gives the analyzer's buttons, any other ID the scale's.
    // It refers to the editor's own buttons, so open() has to come first.
    std::array<juce::TextButton, 4>& row()
    {
        return juce::String (GetParam().parameterID) == "analyzer" ? probe->analyzerButtons
                                                                   : probe->scaleButtons;
    }

    // Looks at the whole row, so a second lit button fails just as a missing one does.
    void expectLit (int index)
    {
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (row()[(size_t) j].getToggleState(), j == index) << GetParam().name << " " << j;
    }
};

TEST_P (ToggleRow, ClickSetsTheParameterInOneGestureAndLightsOneButton)
{
    const auto c = GetParam();
    open();
    GestureRecorder recorder (*processor);

    // A new case must name a button that is not lit on opening: a lit one sends nothing, as the
    // end of this test shows, and the expected gesture would be missing.
    click (row()[(size_t) c.button]);

    const juce::String id (c.parameterID);
    EXPECT_EQ (recorder.log,
               (std::vector<std::string>{ id.toStdString() + " begin", id.toStdString() + " value",
                                          id.toStdString() + " end" }));
    EXPECT_EQ (get (id), (float) c.button);
    expectLit (c.button);

    // The lit button once more sends nothing.
    recorder.clear();
    click (row()[(size_t) c.button]);
    EXPECT_TRUE (recorder.log.empty());
    expectLit (c.button);
}

TEST_P (ToggleRow, HostAutomationRelightsTheRow)
{
    const auto c = GetParam();
    open();
    const juce::String id (c.parameterID);

    // Written from the test's own thread, so the row must be right at once, without messages being
    // pumped.
    set (id, (float) c.button);
    expectLit (c.button);

    // From another thread (a host's automation) the row follows once the message thread runs.
    const auto other = (c.button + 2) % 4;
    std::thread host ([this, id, other] { set (id, (float) other); });
    // Joined before the messages run, so the new value is certain to be stored when the row is
    // brought up to date.
    host.join();
    gui_testing::pumpMessages (50);
    expectLit (other);
}

INSTANTIATE_TEST_SUITE_P (Editor, ToggleRow,
                          ::testing::Values (AnalyzerCase{ "analyzerOff", "analyzer", 0 },
                                             AnalyzerCase{ "analyzerPost", "analyzer", 2 },
                                             AnalyzerCase{ "scale6", "scale", 0 },
                                             AnalyzerCase{ "scale30", "scale", 3 }),
                          gui_testing::caseName<AnalyzerCase>);

TEST_F (SelectionTest, RowsShowTheStoredChoicesWhenOpened)
{
    set ("analyzer", 1.0f);
    set ("scale", 2.0f);
    open();

    EXPECT_TRUE (probe->analyzerButtons[1].getToggleState());
    EXPECT_FALSE (probe->analyzerButtons[3].getToggleState());
    EXPECT_TRUE (probe->scaleButtons[2].getToggleState());
    EXPECT_FALSE (probe->scaleButtons[1].getToggleState());
}

//==============================================================================
struct EnablementCase
{
    const char* name;
    int type;
    // Choice index of the slope. It matters for the two cuts, where index 0 turns the Q knob off
    // and the higher ones tested turn it on; the shelves keep their Q at 3 and at 0.
    int slope;
    // Gain, Q, the four dynamics knobs, slope box
    bool gain;
    bool q;
    // Expected for the four knobs from index 3 on and also for the sidechain box.
    bool dynamics;
    bool slopeBox;
};

class Enablement : public SelectionTest, public ::testing::WithParamInterface<EnablementCase>
{
};

TEST_P (Enablement, OnlyTheControlsOfTheKindAreEnabled)
{
    const auto c = GetParam();
    placeBand (0, eq::bell, 1000.0f);
    open();

    // The host changes the kind and slope; one poll brings the controls up to date.
    setBand (0, "type", (float) c.type);
    setBand (0, "slope", (float) c.slope);
    probe->poll();

    // Being enabled and being opaque are set separately on a component, so both are checked: full
    // alpha when enabled, the faded one when not.
    auto expectState = [&c] (juce::Component& comp, bool enabled, const char* what)
    {
        EXPECT_EQ (comp.isEnabled(), enabled) << c.name << " " << what;
        EXPECT_NEAR (comp.getAlpha(), enabled ? 1.0f : fadedAlpha, 1e-6f) << c.name << " " << what;
    };

    auto& k = probe->knobs;
    expectState (k[0].slider, true, "Frequenz");
    expectState (k[1].slider, c.gain, "Gain");
    expectState (k[2].slider, c.q, "Q");

    for (size_t i = 3; i < 7; ++i)
        expectState (k[i].slider, c.dynamics, "dynamics");

    expectState (probe->slopeBox, c.slopeBox, "Steilheit");
    expectState (probe->typeBox, true, "Typ");
    expectState (probe->placeBox, true, "Kanal");
    expectState (probe->keyBox, c.dynamics, "Sidechain");
    expectState (probe->bypassButton, true, "Aktiv");
    // toRawUTF8() points into the temporary string, which lives until the end of this statement
    // and thus through the call.
    expectState (probe->deleteButton, true, juce::String::fromUTF8 ("Löschen").toRawUTF8());

    // Captions fade with their knobs and stay enabled.
    for (auto& knob : k)
    {
        EXPECT_FLOAT_EQ (knob.label.getAlpha(), knob.slider.getAlpha()) << c.name;
        EXPECT_TRUE (knob.label.isEnabled());
    }

    // The output knob is no band control.
    EXPECT_TRUE (probe->outputKnob.slider.isEnabled());
    EXPECT_FLOAT_EQ (probe->outputKnob.slider.getAlpha(), 1.0f);
}

// Gain and dynamics go together, for the bell and the shelves. The slope box belongs to the cuts.
// Notch and bandpass keep their Q and nothing else from this table.
INSTANTIATE_TEST_SUITE_P (
    Editor, Enablement,
    ::testing::Values (EnablementCase{ "bell", eq::bell, 3, true, true, true, false },
                       EnablementCase{ "lowShelf", eq::lowShelf, 3, true, true, true, false },
                       EnablementCase{ "highShelf", eq::highShelf, 0, true, true, true, false },
                       EnablementCase{ "lowCut6", eq::lowCut, 0, false, false, false, true },
                       EnablementCase{ "lowCut12", eq::lowCut, 1, false, true, false, true },
                       EnablementCase{ "highCut6", eq::highCut, 0, false, false, false, true },
                       EnablementCase{ "highCut48", eq::highCut, 5, false, true, false, true },
                       EnablementCase{ "notch", eq::notch, 0, false, true, false, false },
                       EnablementCase{ "bandpass", eq::bandpass, 0, false, true, false, false }),
    gui_testing::caseName<EnablementCase>);

TEST_F (SelectionTest, SwitchingTheBandOffShowsInTheLineNotInTheButton)
{
    placeBand (2, eq::bell, 800.0f);
    open();
    const auto colourBefore = probe->bandButtons[2].findColour (juce::TextButton::buttonColourId);

    click (probe->bypassButton);
    // The button shows "on", not "bypassed": one click on the lit button takes the parameter from
    // 1 to 0.
    EXPECT_EQ (getBand (2, "on"), 0.0f);
    probe->poll();

    EXPECT_EQ (probe->content.bandLine, "Band 3" + juce::String::fromUTF8 (" · ausgeschaltet") + bandHelp);
    EXPECT_EQ (probe->bandButtons[2].findColour (juce::TextButton::buttonColourId), colourBefore);
    EXPECT_TRUE (probe->bandButtons[2].getToggleState());
}

TEST_F (SelectionTest, HostRemovingAndRestoringTheSelectedBandShowsWithinOnePoll)
{
    placeBand (2, eq::bell, 800.0f);
    open();

    setBand (2, "used", 0.0f);
    probe->poll();

    EXPECT_EQ (probe->display.getSelectedBand(), 2); // the display keeps its selection
    // So the two can disagree: the display remembers which band was chosen, while the editor shows
    // a band only as long as it is in use.
    EXPECT_EQ (probe->currentBand(), -1);
    EXPECT_FALSE (anyKnobAttached());

    for (auto* c : bandControls())
        EXPECT_FALSE (c->isEnabled());

    EXPECT_TRUE (probe->content.bandLine.isEmpty());
    EXPECT_EQ (probe->content.accentColour, juce::Colour (0xff1d3b66));
    EXPECT_FALSE (probe->bandButtons[2].getToggleState());
    EXPECT_EQ (probe->bandButtons[2].findColour (juce::TextButton::buttonColourId),
               juce::Colour (0x14ffffff));
    EXPECT_EQ (probe->bandButtons[2].findColour (juce::TextButton::textColourOffId),
               juce::Colour (0xffa9bbd6));

    // No click or selection is needed to come back, because the display still points at this band.
    setBand (2, "used", 1.0f);
    probe->poll();

    EXPECT_EQ (probe->currentBand(), 2);
    EXPECT_TRUE (allAttached());
    expectShowsBand (2);
    EXPECT_TRUE (probe->bandButtons[2].getToggleState());
}

TEST_F (SelectionTest, BandButtonsShowWhichBandsExist)
{
    placeBand (0, eq::bell, 100.0f);
    open();

    // A band placed elsewhere (on the curve, by the host) while band 1 stays selected.
    setBand (5, "used", 1.0f);
    probe->poll();

    for (int j = 0; j < 8; ++j)
    {
        auto& b = probe->bandButtons[(size_t) j];
        const auto colour = EqDisplay::bandColour (j);
        const auto inUse = j == 0 || j == 5;

        // The colour of the unlit button tells whether the band exists. 0x59 is 89 of 255, so a
        // band in use is tinted at about 35 %.
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId),
                   inUse ? colour.withAlpha ((juce::uint8) 0x59) : juce::Colour (0x14ffffff))
            << j;
        // The lit colour is set for unused bands too; whether a button is lit at all depends on
        // the selection, checked last.
        EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), colour) << j;
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff061430)) << j;
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId),
                   inUse ? juce::Colour (0xffffffff) : juce::Colour (0xffa9bbd6))
            << j;
        EXPECT_EQ (b.getToggleState(), j == 0) << j;
    }

    EXPECT_EQ (probe->currentBand(), 0);
}

TEST_F (SelectionTest, HostChangesArriveWithinOnePollOfTheRunningTimer)
{
    placeBand (0, eq::bell, 100.0f);
    open();

    std::thread host (
        [this]
        {
            setBand (0, "type", (float) eq::lowCut);
            setBand (0, "slope", 0.0f);
        });
    host.join();

    // One period of the 15 Hz poll is 67 ms; a busy machine may delay the timer thread, so it is
    // given several periods (the one-poll promise itself is checked with single polls above).
    gui_testing::pumpMessages (400);

    // Same outcome as the "lowCut6" case above: a cut at slope index 0 has neither gain nor Q, but
    // does have a slope.
    EXPECT_FALSE (probe->knobs[1].slider.isEnabled());
    EXPECT_FALSE (probe->knobs[2].slider.isEnabled());
    EXPECT_TRUE (probe->slopeBox.isEnabled());
    EXPECT_EQ (probe->typeBox.getText(), "Low Cut");
}

TEST_F (SelectionTest, OutputKnobIsBoundForTheWholeLife)
{
    placeBand (0, eq::bell, 100.0f);
    open();

    auto& output = probe->outputKnob;
    ASSERT_TRUE (output.binding.isBound());
    EXPECT_EQ (output.slider.getMinimum(), -24.0);
    EXPECT_EQ (output.slider.getMaximum(), 24.0);

    // With a band, without one, and with one again: selecting and letting go rebinds the band
    // knobs and must leave this one alone.
    for (auto band : { 0, -1, 0 })
    {
        probe->display.setSelectedBand (band);
        probe->poll();

        // Gives 3, 2 and 3 dB. As each round ends at -6.5, every write here is a real change that
        // the slider has to follow.
        set ("output", 3.0f + (float) band);
        EXPECT_NEAR (output.slider.getValue(), 3.0 + band, 1e-3) << band;

        output.slider.setValue (-6.5, juce::sendNotificationSync);
        EXPECT_NEAR (get ("output"), -6.5f, 1e-3f) << band;
        EXPECT_TRUE (output.slider.isEnabled());
    }

    // Its double-click value is the parameter's default.
    EXPECT_TRUE (output.slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (output.slider.getDoubleClickReturnValue(), 0.0);
}

TEST_F (SelectionTest, KnobDoubleClickValueIsTheParameterDefault)
{
    placeBand (0, eq::bell, 100.0f);
    open();

    // placeBand() stored 2.5 for the Q and -33 for the threshold, so these numbers cannot be
    // mistaken for the current values.
    EXPECT_NEAR (probe->knobs[2].slider.getDoubleClickReturnValue(), 0.707, 1e-3);
    EXPECT_NEAR (probe->knobs[4].slider.getDoubleClickReturnValue(), -24.0, 1e-3);
}

//==============================================================================
TEST_F (SelectionTest, PollAtRestRepaintsNothing)
{
    placeBand (0, eq::bell, 100.0f);
    placeBand (3, eq::lowCut, 40.0f);
    open();
    // JUCE drops repaint requests of hidden components, so without this line a count of 0 would
    // prove nothing.
    editor->setVisible (true);
    RepaintSpy spy (*editor);

    // 30 rounds match two seconds of the 15 Hz poll. The meter has a timer callback of its own,
    // which is stepped by hand as well.
    for (int i = 0; i < 30; ++i)
    {
        probe->poll();
        probe->meter.timerCallback();
    }

    EXPECT_EQ (spy.count(), 0);
}

struct ChangeCase
{
    const char* name;
    // Called inside the test, after open(). The cases are built before any fixture exists, hence
    // the fixture comes in as an argument.
    std::function<void (SelectionTest&)> change;
};

class PollRepaints : public SelectionTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P (PollRepaints, AChangeOfEachKindRepaintsWithinOnePoll)
{
    placeBand (0, eq::bell, 100.0f);
    open();
    editor->setVisible (true);
    RepaintSpy spy (*editor);

    GetParam().change (*this);
    // Each callback runs exactly once after the change, so a case passes if either of them, or the
    // change itself, asks for a repaint.
    probe->poll();
    probe->meter.timerCallback();

    EXPECT_GT (spy.count(), 0) << GetParam().name;
}

// A case must move away from what placeBand() stored, or there is nothing to repaint: the slope
// goes from 4 to 0, the gain from 4.5 to -9, the kind from bell to notch.
INSTANTIATE_TEST_SUITE_P (
    Editor, PollRepaints,
    ::testing::Values (
        ChangeCase{ "kind", [] (SelectionTest& fixture) { fixture.setBand (0, "type", (float) eq::notch); } },
        ChangeCase{ "slope", [] (SelectionTest& fixture) { fixture.setBand (0, "slope", 0.0f); } },
        ChangeCase{ "bypass", [] (SelectionTest& fixture) { fixture.setBand (0, "on", 0.0f); } },
        ChangeCase{ "otherBandPlaced", [] (SelectionTest& fixture) { fixture.setBand (6, "used", 1.0f); } },
        ChangeCase{ "selectedBandRemoved",
                    [] (SelectionTest& fixture) { fixture.setBand (0, "used", 0.0f); } },
        ChangeCase{ "selection",
                    [] (SelectionTest& fixture) { fixture.probe->display.setSelectedBand (-1); } },
        ChangeCase{ "knobValue", [] (SelectionTest& fixture) { fixture.setBand (0, "gain", -9.0f); } },
        ChangeCase{ "outputLevel",
                    [] (SelectionTest& fixture) { fixture.processor->outputLevel.store (0.5f); } }),
    gui_testing::caseName<ChangeCase>);

TEST_F (SelectionTest, SelectingTheAttachedBandAgainDoesNothing)
{
    placeBand (1, eq::bell, 300.0f);
    open();
    editor->setVisible (true);
    // Kept for comparison only: the same pointer afterwards shows that the binding was left in
    // place and not made anew.
    const auto* attachment = probe->knobs[0].binding.get();
    GestureRecorder recorder (*processor);
    RepaintSpy spy (*editor);

    probe->selectBand (1);

    EXPECT_EQ (probe->knobs[0].binding.get(), attachment);
    EXPECT_EQ (spy.count(), 0);
    EXPECT_TRUE (recorder.log.empty());
}

TEST_F (SelectionTest, TypingIntoAValueBoxGoesThroughTheParameterText)
{
    placeBand (1, eq::bell, 300.0f);
    open();

    // The parameter reads the leading number of the text; the box then shows the parameter's own text.
    auto& q = probe->knobs[2].slider;
    // Reading the text and setting the value are done as two steps, in place of typing into the
    // box.
    q.setValue (q.getValueFromText ("3.2"), juce::sendNotificationSync);
    EXPECT_NEAR (getBand (1, "q"), 3.2f, 1e-3f);
    EXPECT_EQ (q.getTextFromValue (q.getValue()), "3.20");

    auto& freq = probe->knobs[0].slider;
    // The unit in the text is no obstacle to reading it, and the display picks its own: 2500 comes
    // back in kHz, while 300 was shown in Hz in an earlier test.
    freq.setValue (freq.getValueFromText ("2500 Hz"), juce::sendNotificationSync);
    EXPECT_NEAR (getBand (1, "freq"), 2500.0f, 0.5f);
    EXPECT_EQ (freq.getTextFromValue (freq.getValue()), "2.50 kHz");
}
