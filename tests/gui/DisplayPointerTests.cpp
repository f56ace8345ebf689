/*
 * Plays mouse presses, drags, double clicks and wheel turns on the display and checks which
 * parameters change, by how much and within which gestures. The fixture sends the events and its
 * recorder logs "begin", "value" and "end" per parameter ID, so most tests set up a band, clear
 * the log, act and compare. A press opens the gestures, each drag event is measured from the
 * press, and the release closes what the press opened. Most numbers rest on the same geometry: 171
 * px from the 0 dB line to a scale line, so 57 px are 4 dB at ±12 dB. Band numbers count from 0,
 * those in the IDs from 1.
 */
#include "PointerTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using gui_testing::PointerFixture;
using gui_testing::singleChange;
using Log = std::vector<std::string>;

namespace
{
// In the editor's layout the plot is 370 px high: the 0 dB line at y = 186, 171 px to each scale line.
constexpr float centreY = 186.0f;
// Defined outside the fixtures, because the parameter lists further down are not members of one
// and need the keys by name.
constexpr int altKey = juce::ModifierKeys::altModifier;
constexpr int shiftKey = juce::ModifierKeys::shiftModifier;

struct PointerTest : ::testing::Test, PointerFixture
{
};

// The log entries an ordinary drag makes at its start or end. Frequency comes before gain both
// times; for band 2 that is "b3_freq begin", "b3_gain begin". Tests compare whole logs, so the
// order counts.
Log dragGestures (int band, bool begin)
{
    const auto freq = WellenschnitzerProcessor::bandId (band, "freq").toStdString();
    const auto gain = WellenschnitzerProcessor::bandId (band, "gain").toStdString();
    const std::string kind = begin ? " begin" : " end";
    return { freq + kind, gain + kind };
}

// Joins partial logs in the order given, so an expectation reads like the course of the gesture.
Log concat (std::initializer_list<Log> parts)
{
    Log all;
    for (auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}
} // namespace

//==============================================================================
TEST_F (PointerTest, TooltipOverAHandleNamesTheGesturesAndOutsideThePlotIsEmpty)
{
    addBand (1, eq::bell, 1000.0f);
    hover (display->nodePosition (1));
    EXPECT_EQ (display->getTooltip(), juce::String::fromUTF8 ("Ziehen: Frequenz/Gain · Alt ziehen: Dynamik · "
                                                              "Mausrad: Q · Doppelklick: löschen"));

    // 57 px above the centre is a third of the 171 px to the scale line, hence 4 dB at ±12 dB.
    hover ({ display->xForFrequency (1500.0f), centreY - 57.0f });
    EXPECT_EQ (display->getTooltip(),
               juce::String::fromUTF8 ("1.50 kHz · F#6 · 4.0 dB · Doppelklick: Band setzen"));

    // The label strip right of the plot and the one below it.
    hover ({ 1040.0f, 100.0f });
    EXPECT_TRUE (display->getTooltip().isEmpty());
    hover ({ 500.0f, 380.0f });
    EXPECT_TRUE (display->getTooltip().isEmpty());
}

//==============================================================================
TEST_F (PointerTest, DragMovesFrequencyAndGainInOneGesturePair)
{
    addBand (2, eq::bell, 1000.0f);
    const auto start = display->nodePosition (2);
    // Everything below counts from the 0 dB line; if the handle started elsewhere, the expected 4
    // dB would be wrong for a reason that has nothing to do with dragging.
    ASSERT_FLOAT_EQ (start.y, centreY);
    recorder.clear();

    // 57 px up is +4 dB at "±12 dB"; 100 px right is where frequencyForX puts it.
    down (start);
    EXPECT_EQ (display->getSelectedBand(), 2);
    // Pressing opens both gestures at once, before any movement, so even a click without a drag
    // leaves a balanced pair.
    EXPECT_EQ (recorder.log, dragGestures (2, true));

    dragTo (start + juce::Point<float> (100.0f, -57.0f));
    // Back to the starting x. As movement is measured from the press and not added up event by
    // event, the frequency returns to 1000 Hz.
    dragTo (start + juce::Point<float> (0.0f, -57.0f));
    EXPECT_NEAR (bandParam (2, "freq"), 1000.0f, 0.05f);
    EXPECT_FLOAT_EQ (bandParam (2, "gain"), 4.0f);

    up (start + juce::Point<float> (0.0f, -57.0f));
    // Two drag events make two pairs of values, but the gestures open and close once around them
    // all. A host then sees one continuous change.
    EXPECT_EQ (recorder.log, concat ({ dragGestures (2, true),
                                       { "b3_freq value", "b3_gain value" },
                                       { "b3_freq value", "b3_gain value" },
                                       dragGestures (2, false) }));

    // Released: a further drag event changes nothing.
    recorder.clear();
    dragTo (start + juce::Point<float> (50.0f, 50.0f));
    EXPECT_TRUE (recorder.log.empty());
}

TEST_F (PointerTest, HorizontalDragFollowsTheFrequencyAxis)
{
    addBand (0, eq::bell, 1000.0f, 3.0f);
    const auto start = display->nodePosition (0);

    // Purely sideways, so the gain must come out as exactly 3 dB and not pick up a rounding error
    // from the conversion to pixels and back.
    drag (start, start + juce::Point<float> (120.0f, 0.0f));

    EXPECT_NEAR (bandParam (0, "freq"), display->frequencyForX (start.x + 120.0f), 0.5f);
    EXPECT_FLOAT_EQ (bandParam (0, "gain"), 3.0f);
    EXPECT_NEAR (display->nodePosition (0).x, start.x + 120.0f, 0.01f);
}

struct FineCase
{
    const char* name;
    bool shiftAtEnd;    // shift held at the last drag event
    float expectedMove; // of the handle, in px, for a pointer movement of 100 px
};

class FineDragTest : public ::testing::TestWithParam<FineCase>, public PointerFixture
{
};

// Shift reduces movement to a fifth, applied to the whole distance since the press. Were each
// event's step scaled by itself, the first case would give 60 + 40 / 5 = 68 px instead of 20, the
// second 60 / 5 + 40 = 52 px instead of 100.
TEST_P (FineDragTest, ShiftScalesTheWholeMovementSinceMouseDown)
{
    const auto c = GetParam();
    addBand (3, eq::bell, 500.0f, -2.0f);
    const auto start = display->nodePosition (3);

    // The first event has shift the other way round: only the state at each event counts.
    down (start);
    dragTo (start + juce::Point<float> (60.0f, -60.0f), c.shiftAtEnd ? left : left | shift);
    dragTo (start + juce::Point<float> (100.0f, -100.0f), c.shiftAtEnd ? left | shift : left);
    up (start + juce::Point<float> (100.0f, -100.0f));

    // The gain is stored in steps of 0.01 dB, 0.14 px at "±12 dB".
    const auto now = display->nodePosition (3);
    EXPECT_NEAR (now.x - start.x, c.expectedMove, 0.05f) << c.name;
    // Rounding to 0.01 dB can shift the handle by half a step, about 0.07 px, so the vertical
    // tolerance is a little wider than the horizontal one.
    EXPECT_NEAR (start.y - now.y, c.expectedMove, 0.08f) << c.name;
    EXPECT_TRUE (recorder.unbalanced().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, FineDragTest,
                          ::testing::Values (FineCase{ "shift held: 100 px move like 20", true, 20.0f },
                                             FineCase{ "shift released: the full 100 px", false, 100.0f }));

struct ClampCase
{
    const char* name;
    int scale;
    juce::Point<float> move;
    float freq;
    float gain;
};

class DragClampTest : public ::testing::TestWithParam<ClampCase>, public PointerFixture
{
};

// Moves of 2000 px leave the plot on purpose: the pointer may go anywhere during a drag, and the
// parameters have to stop at their own limits, not at the edge of the display. The last case shows
// that the scale matters: 57 px are 2 dB at ±6 dB.
TEST_P (DragClampTest, FrequencyAndGainStayInTheirLimits)
{
    const auto c = GetParam();
    set ("scale", (float) c.scale);
    addBand (1, eq::bell, 1000.0f);
    const auto start = display->nodePosition (1);

    drag (start, start + c.move);

    EXPECT_NEAR (bandParam (1, "freq"), c.freq, c.freq * 1e-4f) << c.name;
    EXPECT_FLOAT_EQ (bandParam (1, "gain"), c.gain) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DragClampTest,
    ::testing::Values (ClampCase{ "far up and right at ±30 dB", 3, { 2000.0f, -2000.0f }, 30000.0f, 30.0f },
                       ClampCase{ "far down and left at ±30 dB", 3, { -2000.0f, 2000.0f }, 10.0f, -30.0f },
                       ClampCase{ "57 px down at ±6 dB", 0, { 0.0f, 57.0f }, 1000.0f, -2.0f }));

struct KindDragCase
{
    const char* name;
    int type;
    bool alt;
    // The starting values are 1000 Hz, 2 dB and -3 dB, so each number that differs from these
    // shows what the drag has changed.
    float freq, gain, range; // after a drag of 57 px up and 50 px right
};

class KindDragTest : public ::testing::TestWithParam<KindDragCase>, public PointerFixture
{
};

// 57 px up add 4 dB to whatever the drag controls: gain goes from 2 to 6, or with option the range
// from -3 to 1. A notch keeps its gain and a high cut its range, although the gestures for them
// are opened and closed all the same.
TEST_P (KindDragTest, WhatADragChangesDependsOnTheKindAndOption)
{
    const auto c = GetParam();
    addBand (4, c.type, 1000.0f, 2.0f);
    setBand (4, "range", -3.0f);
    const auto start = display->nodePosition (4);
    recorder.clear();

    drag (start, start + juce::Point<float> (50.0f, -57.0f), c.alt ? alt : 0);

    EXPECT_NEAR (bandParam (4, "freq"), c.freq, 0.5f) << c.name;
    EXPECT_FLOAT_EQ (bandParam (4, "gain"), c.gain) << c.name;
    EXPECT_FLOAT_EQ (bandParam (4, "range"), c.range) << c.name;

    // The gestures: on range for an option-drag, on frequency and gain otherwise, whatever the kind.
    const Log expectedBegin = c.alt ? Log{ "b5_range begin" } : dragGestures (4, true);
    const Log expectedEnd = c.alt ? Log{ "b5_range end" } : dragGestures (4, false);
    // Has to stop the test if the log is too short, since the iterators below would otherwise run
    // past its ends.
    ASSERT_GE (recorder.log.size(), expectedBegin.size() + expectedEnd.size());
    EXPECT_EQ (Log (recorder.log.begin(), recorder.log.begin() + (long) expectedBegin.size()), expectedBegin);
    EXPECT_EQ (Log (recorder.log.end() - (long) expectedEnd.size(), recorder.log.end()), expectedEnd);
    EXPECT_TRUE (recorder.unbalanced().empty()) << c.name;
}

// The inverse of the frequency axis: moving 50 of 1026 px multiplies the frequency by
// 3000^(50/1026), about 1.477, whatever the starting point. From 1000 Hz that gives about 1477 Hz.
const float freqAfter50Px = 1000.0f * std::exp (50.0f / 1026.0f * (float) std::log (3000.0));

INSTANTIATE_TEST_SUITE_P (
    Cases, KindDragTest,
    ::testing::Values (
        KindDragCase{ "bell: frequency and gain", eq::bell, false, freqAfter50Px, 6.0f, -3.0f },
        KindDragCase{ "notch: frequency only", eq::notch, false, freqAfter50Px, 2.0f, -3.0f },
        KindDragCase{ "option on a bell: +4 dB range", eq::bell, true, 1000.0f, 2.0f, 1.0f },
        KindDragCase{ "option on a shelf", eq::highShelf, true, 1000.0f, 2.0f, 1.0f },
        KindDragCase{ "option on a high cut: nothing", eq::highCut, true, 1000.0f, 2.0f, -3.0f }));

TEST_F (PointerTest, OptionDragClampsTheRange)
{
    addBand (0, eq::lowShelf, 200.0f);
    setBand (0, "range", 25.0f);
    const auto start = display->nodePosition (0);

    drag (start, start + juce::Point<float> (0.0f, -171.0f), alt); // +12 dB
    // 171 px are a full 12 dB, so 25 would become 37 and is held at 30.
    EXPECT_FLOAT_EQ (bandParam (0, "range"), 30.0f);
}

//==============================================================================
struct BalanceCase
{
    const char* name;
    // Modifiers held at the press; they decide whether the drag moves the range or frequency and
    // gain.
    int atDown;
    // Modifiers at each later drag event. An empty list means a press and release without
    // movement.
    std::vector<int> during;
};

class GestureBalanceTest : public ::testing::TestWithParam<BalanceCase>, public PointerFixture
{
};

// What a drag edits is settled at the press. If the release went by the keys held at that moment
// instead, letting go of option halfway would end gestures that never began and leave the range
// gesture open.
TEST_P (GestureBalanceTest, MouseUpClosesExactlyTheGesturesMouseDownOpened)
{
    const auto c = GetParam();
    addBand (5, eq::bell, 2000.0f, 1.0f);
    const auto start = display->nodePosition (5);
    recorder.clear();

    down (start, left | c.atDown);
    // A copy taken straight after the press, so it holds only the opening entries.
    const auto opened = recorder.log;
    auto p = start;

    for (auto mods : c.during)
    {
        p += juce::Point<float> (7.0f, -5.0f);
        dragTo (p, left | mods);
    }

    // The release carries the last modifiers of the drag. The check for an empty list matters, as
    // back() on an empty vector is undefined.
    up (p, c.during.empty() ? 0 : c.during.back());

    Log closed;
    // Picks out the closing entries. The length check comes first because compare would otherwise
    // start at a position before the text.
    for (auto& entry : recorder.log)
        if (entry.size() > 4 && entry.compare (entry.size() - 4, 4, " end") == 0)
            closed.push_back (entry);

    ASSERT_EQ (opened.size(), closed.size()) << c.name;
    // Compares the IDs in front of the space, in order: "b6_freq begin" matches "b6_freq end".
    for (size_t i = 0; i < opened.size(); ++i)
        EXPECT_EQ (opened[i].substr (0, opened[i].find (' ')), closed[i].substr (0, closed[i].find (' ')))
            << c.name;

    EXPECT_TRUE (recorder.unbalanced().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, GestureBalanceTest,
    ::testing::Values (BalanceCase{ "plain", 0, { 0, 0 } },
                       BalanceCase{ "option pressed during", 0, { 0, altKey, altKey } },
                       BalanceCase{ "option released during", altKey, { altKey, 0, 0 } },
                       BalanceCase{ "shift toggled during", 0, { shiftKey, 0, shiftKey } },
                       BalanceCase{ "option and shift at down, both released", altKey | shiftKey, { 0, 0 } },
                       BalanceCase{ "no movement", 0, {} }));

TEST_F (PointerTest, ClosingTheDisplayInTheMiddleOfADragEndsItsGestures)
{
    addBand (0, eq::bell, 300.0f);
    down (display->nodePosition (0));
    dragTo (display->nodePosition (0) + juce::Point<float> (10.0f, 10.0f));

    // No release ever arrives here, so the display has to close its open gestures while it is
    // being destroyed. The processor lives on and would otherwise keep them open.
    display.reset();

    EXPECT_TRUE (recorder.unbalanced().empty());
    EXPECT_EQ (recorder.log.back(), "b1_gain end");
}

//==============================================================================
TEST_F (PointerTest, MouseDownOnEmptySpaceKeepsTheSelectionAndStartsNoDrag)
{
    addBand (1, eq::bell, 1000.0f);
    display->setSelectedBand (1);
    recorder.clear();

    // Far from the handle in both directions, so the press cannot hit it. Dragging from here must
    // neither move the selected band nor drop its selection.
    const juce::Point<float> empty{ display->xForFrequency (100.0f), 100.0f };
    down (empty);
    dragTo (empty + juce::Point<float> (80.0f, 40.0f));
    up (empty + juce::Point<float> (80.0f, 40.0f));

    EXPECT_EQ (display->getSelectedBand(), 1);
    EXPECT_TRUE (recorder.log.empty());
    EXPECT_FLOAT_EQ (bandParam (1, "freq"), 1000.0f);
}

TEST_F (PointerTest, RightClickSelectsAndOpensTheMenuWithoutADrag)
{
    gui_testing::ignoreXErrors();
    addBand (6, eq::highShelf, 8000.0f, 2.0f);
    const auto p = display->nodePosition (6);
    recorder.clear();

    down (p, right);
    EXPECT_EQ (display->getSelectedBand(), 6);

    // The menu window is open (and is closed here without a choice).
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    // The drag goes on with the right button after the menu has closed; as the press opened no
    // gesture, it must stay without effect.
    dragTo (p + juce::Point<float> (30.0f, -30.0f), right);
    up (p + juce::Point<float> (30.0f, -30.0f));
    EXPECT_TRUE (recorder.log.empty());
    EXPECT_FLOAT_EQ (bandParam (6, "freq"), 8000.0f);
}

//==============================================================================
struct CreateCase
{
    const char* name;
    int scale;
    float x; // in the plot
    float y;
    int type;
    float freq; // 0: the frequency under the pointer
    float gain;
    float q;
};

class CreateTest : public ::testing::TestWithParam<CreateCase>, public PointerFixture
{
};

// Band 2 is filled with unusual values before it is created. Afterwards the ones a new band sets
// itself must be fresh (gain, range, on, channel), while slope, threshold, attack and release must
// still hold what was stored.
TEST_P (CreateTest, DoubleClickInThePlotCreatesTheLowestFreeBand)
{
    const auto c = GetParam();
    set ("scale", (float) c.scale);

    // Bands 1, 2 and 4 in use: the new band is band 3, whose slope, threshold and times stay as they were.
    for (auto b : { 0, 1, 3 })
        addBand (b, eq::bell, 20000.0f);
    setBand (2, "slope", 1.0f);
    setBand (2, "thresh", -40.0f);
    setBand (2, "attack", 50.0f);
    setBand (2, "release", 500.0f);
    setBand (2, "gain", -7.0f);
    setBand (2, "range", 6.0f);
    setBand (2, "on", 0.0f);
    setBand (2, "place", 3.0f);

    std::vector<int> reported;
    display->onBandSelected = [&reported] (int band) { reported.push_back (band); };
    recorder.clear();

    doubleClick ({ c.x, c.y });

    // The exact order of writes, one closed gesture each. "used" comes last, so the band appears
    // only once all its values are set.
    Log expected;
    for (auto* suffix : { "type", "freq", "gain", "q", "range", "on", "place", "used" })
        for (auto& entry : singleChange (WellenschnitzerProcessor::bandId (2, suffix)))
            expected.push_back (entry);

    EXPECT_EQ (recorder.log, expected) << c.name;
    EXPECT_FLOAT_EQ (bandParam (2, "type"), (float) c.type) << c.name;
    const auto freq = c.freq > 0.0f ? c.freq : display->frequencyForX (c.x);
    EXPECT_NEAR (bandParam (2, "freq"), freq, freq * 1e-4f) << c.name;
    EXPECT_NEAR (bandParam (2, "gain"), c.gain, 1e-5f) << c.name;
    EXPECT_NEAR (bandParam (2, "q"), c.q, 1e-4f) << c.name;
    EXPECT_FLOAT_EQ (bandParam (2, "range"), 0.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "on"), 1.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "place"), 0.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "used"), 1.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "slope"), 1.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "thresh"), -40.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "attack"), 50.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "release"), 500.0f);

    EXPECT_EQ (display->getSelectedBand(), 2);
    EXPECT_EQ (reported, std::vector<int>{ 2 });
}

// 1 kHz is two of the axis's decades up from 10 Hz, hence ln 100 / ln 3000 of the width: x of
// about 591.14.
const float x1kHz = 1.0f + 1026.0f * (float) (std::log (100.0) / std::log (3000.0));

INSTANTIATE_TEST_SUITE_P (
    Cases, CreateTest,
    ::testing::Values (
        CreateCase{ "bell 57 px above the centre at ±12 dB", 1, x1kHz, centreY - 57.0f, eq::bell, 1000.0f,
                    4.0f, 1.0f },
        CreateCase{ "the same point at ±6 dB", 0, x1kHz, centreY - 57.0f, eq::bell, 1000.0f, 2.0f, 1.0f },
        CreateCase{ "near the top at ±30 dB is clamped", 3, x1kHz, 2.0f, eq::bell, 1000.0f, 30.0f, 1.0f },
        CreateCase{ "gain rounded to 0.1 dB", 1, x1kHz, centreY + 10.0f, eq::bell, 1000.0f, -0.7f, 1.0f },
        CreateCase{ "far left: low cut at 10 Hz", 1, 1.0f, 40.0f, eq::lowCut, 10.0f, 0.0f, 0.707f },
        CreateCase{ "far right: high cut", 1, 1026.9f, 300.0f, eq::highCut, 0.0f, 0.0f, 0.707f }));

TEST_F (PointerTest, DoubleClickWithAllBandsInUseOrOutsideThePlotChangesNothing)
{
    addBand (0, eq::bell, 20000.0f);
    recorder.clear();

    // The label strip below the plot.
    doubleClick ({ 500.0f, 380.0f });
    EXPECT_TRUE (recorder.log.empty());

    // Band 0 is in use already; this fills the rest, so no free band is left for the double click.
    for (int b = 1; b < numBands; ++b)
        addBand (b, eq::bell, 20000.0f);
    display->setSelectedBand (4);
    recorder.clear();

    doubleClick ({ x1kHz, 100.0f });
    EXPECT_TRUE (recorder.log.empty());
    EXPECT_EQ (display->getSelectedBand(), 4);
}

// Deleting clears the selection although band 5 was selected at first: the first press of the
// double click selects band 2, so the selected band is the one that goes.
TEST_F (PointerTest, DoubleClickOnAHandleDeletesTheBandAndLeavesNoneSelected)
{
    addBand (2, eq::bell, 700.0f, 5.0f);
    addBand (5, eq::bell, 5000.0f);
    display->setSelectedBand (5);
    const auto p = display->nodePosition (2);
    // Makes band 2 the hovered one, so the check for -1 at the end shows that deleting clears it
    // without a further mouse movement.
    hover (p);
    recorder.clear();

    doubleClick (p);

    // Each click opened and closed its empty drag gestures; then "used" went off in one gesture.
    EXPECT_EQ (recorder.log,
               concat ({ dragGestures (2, true), dragGestures (2, false), dragGestures (2, true),
                         dragGestures (2, false), singleChange ("b3_used") }));
    EXPECT_FLOAT_EQ (bandParam (2, "used"), 0.0f);
    EXPECT_FLOAT_EQ (bandParam (2, "gain"), 5.0f);
    EXPECT_EQ (display->getSelectedBand(), -1);
    EXPECT_EQ (display->getHoveredBand(), -1);
}

//==============================================================================
struct WheelCase
{
    const char* name;
    int type;
    bool alt;
    // The wheel's distance in the toolkit's own unit; positive is up.
    float deltaY;
    bool reversed;
    float startQ, startRange;
    float q, range;
};

class WheelTest : public ::testing::TestWithParam<WheelCase>, public PointerFixture
{
};

// Without option Q is multiplied by e^(1.5 × delta), so equal turns give equal ratios: 0.5 makes 1
// into about 2.12. With option 12 dB × delta is added to the range: 0.25 takes -2 to 1. Each turn
// is one complete gesture, even where the result is clamped.
TEST_P (WheelTest, WheelShapesQOrWithOptionTheRange)
{
    const auto c = GetParam();
    addBand (1, c.type, 1000.0f);
    setBand (1, "q", c.startQ);
    setBand (1, "range", c.startRange);
    recorder.clear();

    wheel (display->nodePosition (1), c.deltaY, c.reversed, c.alt ? alt : 0);

    EXPECT_NEAR (bandParam (1, "q"), c.q, c.q * 1e-4f) << c.name;
    EXPECT_FLOAT_EQ (bandParam (1, "range"), c.range) << c.name;
    EXPECT_EQ (recorder.log, singleChange (c.alt ? "b2_range" : "b2_q")) << c.name;
}

// The clamped cases overshoot clearly: 25 × e^1.5 is about 112 and ends at 30, 0.2 × e^-3 is about
// 0.01 and ends at 0.1, and -25 - 12 = -37 ends at -30.
INSTANTIATE_TEST_SUITE_P (
    Cases, WheelTest,
    ::testing::Values (
        WheelCase{ "up: Q times e^0.75", eq::bell, false, 0.5f, false, 1.0f, 0.0f, std::exp (0.75f), 0.0f },
        WheelCase{ "reversed wheel turns the other way", eq::bell, false, 0.5f, true, 1.0f, 0.0f,
                   std::exp (-0.75f), 0.0f },
        WheelCase{ "Q clamped at 30", eq::notch, false, 1.0f, false, 25.0f, 0.0f, 30.0f, 0.0f },
        WheelCase{ "Q clamped at 0.1", eq::lowCut, false, -2.0f, false, 0.2f, 0.0f, 0.1f, 0.0f },
        WheelCase{ "option: range +3 dB per quarter", eq::bell, true, 0.25f, false, 1.0f, -2.0f, 1.0f, 1.0f },
        WheelCase{ "option: range clamped at -30", eq::bandpass, true, -1.0f, false, 1.0f, -25.0f, 1.0f,
                   -30.0f }));

// The same turn at the same empty spot is tried three times: with no selection, with band 3
// selected, and with band 3 still selected but no longer in use. Only the second may change
// anything.
TEST_F (PointerTest, WheelOverEmptySpaceActsOnTheSelectedBandOnly)
{
    addBand (3, eq::bell, 1000.0f);
    setBand (3, "q", 1.0f);
    const juce::Point<float> empty{ 100.0f, 100.0f };
    recorder.clear();

    wheel (empty, 0.5f);
    EXPECT_TRUE (recorder.log.empty());

    display->setSelectedBand (3);
    wheel (empty, 0.5f);
    EXPECT_EQ (recorder.log, singleChange ("b4_q"));
    EXPECT_NEAR (bandParam (3, "q"), std::exp (0.75f), 1e-3f);

    // A selected band that is no longer in use is left alone.
    setBand (3, "used", 0.0f);
    recorder.clear();
    wheel (empty, 0.5f);
    EXPECT_TRUE (recorder.log.empty());
}

// A component that does not handle the wheel passes it on to its parent, which might then scroll.
// The display has to keep the event even when it has nothing to change, so both situations are
// tried.
TEST_F (PointerTest, WheelIsNeverHandedToTheParent)
{
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;

    parent.setSize (1200, 500);
    parent.addAndMakeVisible (*display);

    wheel ({ 100.0f, 100.0f }, 0.5f); // nothing to change
    addBand (0, eq::bell, 1000.0f);
    wheel (display->nodePosition (0), 0.5f); // changes Q

    EXPECT_EQ (parent.wheels, 0);
    // Adding a child does not transfer ownership: the fixture still owns the display, while the
    // parent is a local that ends with this test. The two are separated before that.
    parent.removeChildComponent (display.get());
}
