// Keys: a knob steps along its own scale, the display moves, removes and walks through the bands; every
// key press is one gesture. Ctrl and the wheel over a cut's handle step its slope.

#include "EditorTestHelpers.h"
#include "PointerTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using gui_testing::EditorFixture;
using gui_testing::GestureRecorder;
using gui_testing::PointerFixture;
using gui_testing::singleChange;

namespace
{
// Held as an int so that it fits both the modifiers column of the table and press(), which build
// their ModifierKeys from an int.
constexpr int shiftKey = juce::ModifierKeys::shiftModifier;

// One key press on one knob: the parameter is put at start, the key is sent, and the parameter
// must then read expected.
struct KnobKeyCase
{
    const char* name;
    int knob; // band knob index, -1 the output knob
    const char* id;
    float start;
    int keyCode;
    int modifiers;
    float expected;
};

// The ratio of one equal-tempered semitone, about 1.0595, so 1000 Hz goes up to about 1059.5 Hz.
// It must stay above knobKeyCases, whose initialiser uses it: within a file, globals are
// initialised in the order they are defined.
const float semitone = std::pow (2.0f, 1.0f / 12.0f);

// Frequency steps are ratios, gains and levels are sums. With Shift a frequency step shrinks to a
// quarter, 1000 Hz to about 1014.5 Hz, and a gain step to a hundredth, while the threshold still
// moves by its tenth. An octave above 29000 Hz would be 58000 Hz, so that case expects the upper
// limit of 30000 Hz.
const std::vector<KnobKeyCase> knobKeyCases{
    { "FrequencyUpASemitone", 0, "b1_freq", 1000.0f, juce::KeyPress::upKey, 0, 1000.0f * semitone },
    { "FrequencyLeftASemitoneDown", 0, "b1_freq", 1000.0f, juce::KeyPress::leftKey, 0, 1000.0f / semitone },
    { "FrequencyShiftAQuarterSemitone", 0, "b1_freq", 1000.0f, juce::KeyPress::rightKey, shiftKey,
      1000.0f * std::pow (2.0f, 1.0f / 48.0f) },
    { "FrequencyPageUpAnOctave", 0, "b1_freq", 1000.0f, juce::KeyPress::pageUpKey, 0, 2000.0f },
    { "FrequencyHeldAtTheTop", 0, "b1_freq", 29000.0f, juce::KeyPress::pageUpKey, 0, 30000.0f },
    { "GainATenth", 1, "b1_gain", 0.0f, juce::KeyPress::upKey, 0, 0.1f },
    { "GainShiftAHundredth", 1, "b1_gain", 0.0f, juce::KeyPress::upKey, shiftKey, 0.01f },
    { "GainPageDownOneDb", 1, "b1_gain", 0.0f, juce::KeyPress::pageDownKey, 0, -1.0f },
    { "ThresholdShiftKeepsItsTenth", 4, "b1_thresh", -24.0f, juce::KeyPress::upKey, shiftKey, -23.9f },
    { "OutputATenth", -1, "output", 0.0f, juce::KeyPress::downKey, 0, -0.1f },
};

struct KnobKeyTest : ::testing::TestWithParam<KnobKeyCase>, EditorFixture
{
    void SetUp() override
    {
        // Comes before open() because the editor binds its controls to a band while opening; the
        // b1_ ids in the table belong to band 0.
        setBand (0, "used", 1.0f);
        open();
    }

    KnobSlider& sliderOf (int knob)
    {
        // The sign is tested before the cast, since -1 as a size_t would index far outside the
        // array.
        return knob < 0 ? probe->outputKnob.slider : probe->knobs[(size_t) knob].slider;
    }
};

TEST_P (KnobKeyTest, AKeyStepsAlongTheKnobsScaleAsOneGesture)
{
    const auto& c = GetParam();
    // The start value is set before the recorder exists, so this change cannot appear in the log
    // and spoil the rule that the first entry is a begin.
    set (c.id, c.start);
    GestureRecorder recorder (*processor);

    // The key goes straight to the slider, so the test needs neither a window nor keyboard focus.
    // A result of true means the slider used the key.
    EXPECT_TRUE (
        sliderOf (c.knob).keyPressed (juce::KeyPress (c.keyCode, juce::ModifierKeys (c.modifiers), 0)));

    // The tolerance is a thousandth of the expected value but at least 0.001: 1 Hz at 1000 Hz, and
    // 0.001 for a gain of 0.01, which still tells a fine step from none.
    EXPECT_NEAR (get (c.id), c.expected, 1e-3f * std::max (1.0f, std::abs (c.expected)));
    gui_testing::expectOneGesture (recorder, c.id);
}

// The name column becomes part of the test name, so each entry must be unique and use just
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P (Knobs, KnobKeyTest, ::testing::ValuesIn (knobKeyCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Has no SetUp, unlike KnobKeyTest, so its test must put a band in use and call open() itself.
struct KnobFocusTest : ::testing::Test, EditorFixture
{
};

TEST_F (KnobFocusTest, QAndTimesStepAlongTheirSkewAndOtherKeysGoToTheHost)
{
    setBand (0, "used", 1.0f);
    open();

    // These are the Q, attack and release knobs. Their step is measured as a share of the slider's
    // travel, one hundredth per press, because on a skewed scale the same travel is a different
    // amount at each value.
    for (auto index : { 2, 5, 6 })
    {
        auto& slider = probe->knobs[(size_t) index].slider;
        const auto before = slider.valueToProportionOfLength (slider.getValue());
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        const auto after = slider.valueToProportionOfLength (slider.getValue());
        EXPECT_NEAR (after - before, 0.01, 1e-3) << index;
    }

    // Created after the stepping above, so its log covers just the keys that the knobs must refuse
    // and has to stay empty.
    GestureRecorder recorder (*processor);

    for (auto& knob : probe->knobs)
    {
        EXPECT_TRUE (knob.slider.getWantsKeyboardFocus());
        // A result of false lets JUCE offer the key to the parent components. The space bar and
        // Ctrl with an arrow must therefore be refused, even though the plain arrow is used.
        EXPECT_FALSE (knob.slider.keyPressed (juce::KeyPress (' ')));
        EXPECT_FALSE (knob.slider.keyPressed (
            juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    }

    EXPECT_TRUE (recorder.log.empty());
}

} // namespace

namespace
{
struct DisplayKeyTest : ::testing::Test, PointerFixture
{
    bool press (int keyCode, int modifiers = 0)
    {
        return display->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }
};

// Band 2 has the ids that begin with b3_, as ids count from one. A plain arrow moves the frequency
// by 1/24 octave or the gain by 0.5 dB, and Shift quarters both: 2.5 dB drops to 2.375. The
// frequency goes up 1/24, then down 1/96 and 1/24, which leaves it 1/96 octave below 1000 Hz,
// about 992.8 Hz.
TEST_F (DisplayKeyTest, ArrowsMoveTheSelectedBandOneGestureAPress)
{
    addBand (2, eq::bell, 1000.0f, 2.0f);
    display->setSelectedBand (2);
    // Drops whatever the set-up logged, because the whole log is compared below and an entry of
    // any other parameter would fail the test.
    recorder.clear();

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_NEAR (bandParam (2, "freq"), 1000.0f * std::pow (2.0f, 1.0f / 24.0f), 0.01f);
    EXPECT_EQ (recorder.log, singleChange ("b3_freq"));

    recorder.clear();
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_NEAR (bandParam (2, "gain"), 2.5f, 1e-4f);
    EXPECT_EQ (recorder.log, singleChange ("b3_gain"));

    EXPECT_TRUE (press (juce::KeyPress::downKey, shiftKey));
    EXPECT_NEAR (bandParam (2, "gain"), 2.375f, 0.006f);
    EXPECT_TRUE (press (juce::KeyPress::leftKey, shiftKey));
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_NEAR (bandParam (2, "freq"), 1000.0f / std::pow (2.0f, 1.0f / 96.0f), 0.01f);
    EXPECT_TRUE (recorder.unbalanced().empty());
}

TEST_F (DisplayKeyTest, KindsWithoutAGainKeepItAndWithoutASelectionTheHostHasTheKeys)
{
    addBand (0, eq::notch, 500.0f, 6.0f);
    display->setSelectedBand (0);
    recorder.clear();

    // The display still claims the arrow for a notch, although the gain stays at 6 dB and nothing
    // is logged. Once no band is selected, even arrows and Delete are refused.
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (bandParam (0, "gain"), 6.0f);
    EXPECT_FALSE (press (' '));

    display->setSelectedBand (-1);
    EXPECT_FALSE (press (juce::KeyPress::upKey));
    EXPECT_FALSE (press (juce::KeyPress::deleteKey));
    EXPECT_TRUE (recorder.log.empty());
}

TEST_F (DisplayKeyTest, DeleteAndBackspaceRemoveTheSelectedBandAsLoeschenDoes)
{
    for (auto key : { (int) juce::KeyPress::deleteKey, (int) juce::KeyPress::backspaceKey })
    {
        // Puts the band back in use for the second key, since the first pass has removed it.
        addBand (4, eq::lowShelf, 200.0f, 3.0f);
        display->setSelectedBand (4);
        recorder.clear();

        EXPECT_TRUE (press (key));
        EXPECT_EQ (bandParam (4, "used"), 0.0f);
        EXPECT_EQ (display->getSelectedBand(), -1);
        // Removal is a single change of the used flag. The band's other settings stay, which the
        // gain of 3 dB below confirms.
        EXPECT_EQ (recorder.log, singleChange ("b5_used"));
        EXPECT_EQ (bandParam (4, "gain"), 3.0f);
    }
}

// With nothing selected beforehand, the first Tab reaches band 1, the lowest in use. Four presses
// give 1, 3, 6 and wrap to 1; Shift then walks back, wrapping to 6 and on to 3. Selecting changes
// no parameter, so the log stays empty.
TEST_F (DisplayKeyTest, TabWalksThroughTheBandsInUse)
{
    for (auto band : { 1, 3, 6 })
        addBand (band, eq::bell, 300.0f * (float) (band + 1));

    std::vector<int> reported;
    display->onBandSelected = [&reported] (int band) { reported.push_back (band); };
    recorder.clear();

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (press (juce::KeyPress::tabKey));

    EXPECT_TRUE (press (juce::KeyPress::tabKey, shiftKey));
    EXPECT_TRUE (press (juce::KeyPress::tabKey, shiftKey));
    EXPECT_EQ (reported, (std::vector<int>{ 1, 3, 6, 1, 6, 3 }));
    EXPECT_TRUE (recorder.log.empty());
}

TEST_F (DisplayKeyTest, CtrlAndTheWheelOverACutsHandleStepItsSlope)
{
    addBand (0, eq::lowCut, 80.0f);
    setBand (0, "slope", 3.0f);
    addBand (1, eq::bell, 1000.0f);
    const auto q = bandParam (1, "q");
    recorder.clear();

    // A wheel movement of 0.1 is one whole slope step, 3 to 4; the two turns the other way below
    // lead from 4 to 2.
    wheel (display->nodePosition (0), 0.1f, false, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (bandParam (0, "slope"), 4.0f);
    EXPECT_EQ (recorder.log, singleChange ("b1_slope"));

    wheel (display->nodePosition (0), -0.1f, false, juce::ModifierKeys::ctrlModifier);
    wheel (display->nodePosition (0), -0.1f, false, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (bandParam (0, "slope"), 2.0f);

    // The ends hold; a bell under Ctrl keeps the wheel's Q.
    setBand (0, "slope", 5.0f);
    recorder.clear();
    wheel (display->nodePosition (0), 0.1f, false, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (bandParam (0, "slope"), 5.0f);
    EXPECT_TRUE (recorder.log.empty());

    wheel (display->nodePosition (1), 0.1f, false, juce::ModifierKeys::ctrlModifier);
    EXPECT_GT (bandParam (1, "q"), q);
}
} // namespace

namespace
{
struct TooltipTest : ::testing::Test, PointerFixture
{
    void hoverAt (juce::Point<float> p) { display->mouseMove (event (p, 0)); }
};

// The tooltip is checked by its start and its end, so the text between them is free to change.
// Strings with a middle dot or an umlaut go through fromUTF8, because a plain char literal is read
// as ASCII by juce::String.
TEST_F (TooltipTest, TheHoverNamesTheNearestNoteAndSaysWhenAllBandsAreInUse)
{
    const juce::Point<float> at440{ display->xForFrequency (440.0f), 186.0f };
    hoverAt (at440);
    EXPECT_TRUE (display->getTooltip().startsWith (juce::String::fromUTF8 ("440 Hz · A4 · ")))
        << display->getTooltip();
    EXPECT_TRUE (display->getTooltip().endsWith ("Doppelklick: Band setzen"));

    // Uses up the bands at 30, 40, 50 Hz and so on, well below 440 Hz, so the second hover is not
    // on top of a handle.
    for (int band = 0; band < numBands; ++band)
        addBand (band, eq::bell, 30.0f + 10.0f * (float) band);

    hoverAt (at440);
    EXPECT_TRUE (display->getTooltip().endsWith (juce::String::fromUTF8 ("Alle acht Bänder belegt")))
        << display->getTooltip();
}

// The border between A4 and A#4 lies half a semitone above 440 Hz, near 452.9 Hz, so 452 and 454
// Hz fall on different sides. The 10 Hz and 30000 Hz cases cover a negative octave and a two-digit
// one.
TEST (NoteNames, NearestNoteOfEqualTemperament)
{
    const std::vector<std::pair<float, const char*>> cases{ { 440.0f, "A4" },   { 261.63f, "C4" },
                                                            { 1500.0f, "F#6" }, { 27.5f, "A0" },
                                                            { 10.0f, "D#-1" },  { 452.0f, "A4" },
                                                            { 454.0f, "A#4" },  { 30000.0f, "A#10" } };

    for (auto& [hz, name] : cases)
        EXPECT_EQ (EqDisplay::describeNote (hz), name) << hz;
}
} // namespace

namespace
{
struct ChannelLabelTest : ::testing::Test, PointerFixture
{
};

TEST_F (ChannelLabelTest, ABandOnOneChannelShowsItOnItsHandleAndInItsInfoBox)
{
    const std::vector<std::pair<int, const char*>> cases{ { eq::stereo, "3" },
                                                          { eq::left, "3 L" },
                                                          { eq::right, "3 R" },
                                                          { eq::mid, "3 M" },
                                                          { eq::side, "3 S" } };
    addBand (2, eq::bell, 1000.0f, 3.0f);

    for (auto& [place, label] : cases)
    {
        setBand (2, "place", (float) place);
        EXPECT_EQ (display->handleLabel (2), label);
        // Compares for equality, so the text must appear for the mid channel and be absent for the
        // other four.
        EXPECT_EQ (display->describeBand (2).contains (juce::String::fromUTF8 (" · Mid")), place == eq::mid);
    }

    // The pill of a mid band is wider than the disc of a band on both channels.
    const auto inkWidth = [this]
    {
        // Paints afresh on each call and counts, along the one pixel row through the handle's
        // centre and up to 30 pixels to either side, the columns close to the band's colour. Both
        // widths must come from this same measure to be comparable.
        const auto image = paint();
        const auto centre = display->nodePosition (2);
        auto columns = 0;

        for (int x = (int) centre.x - 30; x <= (int) centre.x + 30; ++x)
            if (gui_testing::near (image.getPixelAt (x, (int) centre.y), EqDisplay::bandColour (2), 40))
                ++columns;

        return columns;
    };

    setBand (2, "place", (float) eq::stereo);
    const auto disc = inkWidth();
    setBand (2, "place", (float) eq::mid);
    EXPECT_GT (inkWidth(), disc + 4);
}
} // namespace
