#include "PointerTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using gui_testing::PointerFixture;
using gui_testing::RepaintCounter;

namespace
{
constexpr int samplesPerTick = 1600; // 48 kHz at 30 ticks a second

/** A display on screen at rest, with a dynamic bell and a notch, whose repaint requests are counted. */
struct RepaintFixture : PointerFixture
{
    RepaintCounter* counter = new RepaintCounter();
    double phase = 0.0;

    RepaintFixture()
    {
        addBand (1, eq::bell, 1000.0f, 3.0f);
        setBand (1, "range", -6.0f);
        addBand (5, eq::notch, 6000.0f);
        display->setVisible (true);
        display->setCachedComponentImage (counter); // the display owns it from here
        settle();
    }

    /** Ticks until a tick asks for no repaint, then starts counting afresh. */
    void settle()
    {
        for (int i = 0; i < 400; ++i)
        {
            counter->count = 0;
            display->timerCallback();

            if (counter->count == 0)
                return;
        }

        FAIL() << "the display never comes to rest";
    }

    /** The picture as it would be painted now (the counter steps aside meanwhile). */
    juce::Image paintWithoutCounter()
    {
        display->setCachedComponentImage (nullptr);
        auto image = paint();
        counter = new RepaintCounter();
        display->setCachedComponentImage (counter);
        return image;
    }

    /** One tick with new audio in both analyser FIFOs: a 1 kHz sine of the given level, or silence. */
    void tickWithAudio (float level)
    {
        std::vector<float> block ((size_t) samplesPerTick);

        for (auto& s : block)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
            s = level * (float) std::sin (phase);
        }

        processor->preFifo.push (block.data(), nullptr, samplesPerTick);
        processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        display->timerCallback();
    }
};

struct ChangeCase
{
    const char* name;
    std::function<void (RepaintFixture&)> prepare; // before counting starts
    std::function<void (RepaintFixture&)> act;
    bool repaints;
};

class RepaintTest : public ::testing::TestWithParam<ChangeCase>, public RepaintFixture
{
};

void nothing (RepaintFixture&) {}

void tick (RepaintFixture& f) { f.display->timerCallback(); }

/** A change from outside the display (host, knob, audio thread), seen at the next tick. */
std::function<void (RepaintFixture&)> thenTick (std::function<void (RepaintFixture&)> change)
{
    return [change] (RepaintFixture& f)
    {
        change (f);
        f.display->timerCallback();
    };
}
} // namespace

TEST_P (RepaintTest, RepaintsExactlyWhenSomethingDrawnChanged)
{
    const auto& c = GetParam();
    c.prepare (*this);
    counter->count = 0;

    c.act (*this);

    if (c.repaints)
        EXPECT_GT (counter->count, 0) << c.name;
    else
        EXPECT_EQ (counter->count, 0) << c.name;

    // Whatever happened, the display comes to rest again once nothing changes.
    settle();
    for (int i = 0; i < 5; ++i)
        display->timerCallback();
    EXPECT_EQ (counter->count, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Changes, RepaintTest,
    ::testing::Values (
        ChangeCase{ "nothing changed for a second", nothing,
                    [] (RepaintFixture& f)
                    {
                        for (int i = 0; i < 30; ++i)
                            tick (f);
                    },
                    false },
        ChangeCase{ "band frequency set by the host", nothing,
                    thenTick ([] (RepaintFixture& f) { f.setBand (1, "freq", 1200.0f); }), true },
        ChangeCase{ "a band switched off", nothing,
                    thenTick ([] (RepaintFixture& f) { f.setBand (5, "on", 0.0f); }), true },
        ChangeCase{ "threshold, shown in the info box", nothing,
                    thenTick ([] (RepaintFixture& f) { f.setBand (1, "thresh", -30.0f); }), true },
        ChangeCase{ "scale", nothing, thenTick ([] (RepaintFixture& f) { f.set ("scale", 2.0f); }), true },
        ChangeCase{ "attack, never drawn", nothing,
                    thenTick ([] (RepaintFixture& f) { f.setBand (1, "attack", 40.0f); }), false },
        ChangeCase{ "output gain, never drawn", nothing,
                    thenTick ([] (RepaintFixture& f) { f.set ("output", 3.0f); }), false },
        ChangeCase{ "published dynamic offset", nothing,
                    thenTick ([] (RepaintFixture& f) { f.processor->bandDynamicDb[1].store (-2.5f); }),
                    true },
        ChangeCase{
            "sample rate", nothing,
            thenTick ([] (RepaintFixture& f) { f.processor->setRateAndBufferSizeDetails (44100.0, 512); }),
            true },
        ChangeCase{ "new spectrum data", nothing, [] (RepaintFixture& f) { f.tickWithAudio (0.5f); }, true },
        ChangeCase{ "more silence into a silent analyser", nothing,
                    [] (RepaintFixture& f) { f.tickWithAudio (0.0f); }, false },
        ChangeCase{ "analyser switched off", nothing,
                    thenTick ([] (RepaintFixture& f) { f.set ("analyzer", 0.0f); }), true },
        ChangeCase{ "pointer onto a handle", nothing,
                    [] (RepaintFixture& f) { f.hover (f.display->nodePosition (1)); }, true },
        ChangeCase{ "pointer moving on the same handle",
                    [] (RepaintFixture& f) { f.hover (f.display->nodePosition (1)); },
                    [] (RepaintFixture& f)
                    { f.hover (f.display->nodePosition (1) + juce::Point<float> (3.0f, 2.0f)); },
                    false },
        ChangeCase{ "pointer moving over empty space", nothing,
                    [] (RepaintFixture& f)
                    {
                        f.hover ({ 100.0f, 100.0f });
                        f.hover ({ 140.0f, 120.0f });
                    },
                    false },
        ChangeCase{ "pointer leaving from a handle",
                    [] (RepaintFixture& f) { f.hover (f.display->nodePosition (1)); },
                    [] (RepaintFixture& f) { f.leave(); }, true },
        ChangeCase{ "pointer leaving from empty space", nothing, [] (RepaintFixture& f) { f.leave(); },
                    false },
        ChangeCase{ "drag", [] (RepaintFixture& f) { f.down (f.display->nodePosition (1)); },
                    [] (RepaintFixture& f)
                    {
                        f.dragTo (f.display->nodePosition (1) + juce::Point<float> (10.0f, 0.0f));
                        f.up (f.display->nodePosition (1));
                    },
                    true },
        ChangeCase{ "selection", nothing, [] (RepaintFixture& f) { f.display->setSelectedBand (5); }, true },
        ChangeCase{ "the same selection again", [] (RepaintFixture& f) { f.display->setSelectedBand (5); },
                    [] (RepaintFixture& f) { f.display->setSelectedBand (5); }, false }));

//==============================================================================
struct DecayCase
{
    const char* name;
    bool silence; // the audio goes on with silence; otherwise no samples arrive at all
};

class SpectrumRestTest : public ::testing::TestWithParam<DecayCase>, public RepaintFixture
{
};

struct AnalyserAtRestTest : ::testing::Test, RepaintFixture
{
};

TEST_P (SpectrumRestTest, AMovingSpectrumRepaintsUntilItHasSettled)
{
    const auto c = GetParam();

    for (int i = 0; i < 4; ++i)
    {
        counter->count = 0;
        tickWithAudio (0.9f);
        EXPECT_GT (counter->count, 0) << c.name << " tick " << i;
    }

    // The audio stops: the spectrum goes on moving (falling into silence, or rising to the last window).
    auto movingTicks = 0;

    for (; movingTicks < 400; ++movingTicks)
    {
        counter->count = 0;

        if (c.silence)
            tickWithAudio (0.0f);
        else
            display->timerCallback();

        if (counter->count == 0)
            break;
    }

    // Falling 1.6 dB a tick from near 0 dB to the plot's floor at -90 dB takes over 50 ticks.
    EXPECT_GT (movingTicks, c.silence ? 50 : 3) << c.name;
    EXPECT_LT (movingTicks, 400) << c.name;

    // Settled means settled: the shown picture is the one further ticks would give.
    const auto picture = paintWithoutCounter();

    counter->count = 0;
    for (int i = 0; i < 60; ++i)
    {
        if (c.silence)
            tickWithAudio (0.0f);
        else
            display->timerCallback();
    }

    EXPECT_EQ (counter->count, 0) << c.name;
    const auto later = paintWithoutCounter();

    auto differing = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            differing += picture.getPixelAt (x, y) != later.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumRestTest,
                          ::testing::Values (DecayCase{ "silence follows", true },
                                             DecayCase{ "no more samples", false }));

TEST_F (AnalyserAtRestTest, ASettledAnalyserStillFollowsAWidthChangeAndNewAudio)
{
    // At rest the same window is not analysed again; a new width or new audio must still be.
    display->setSize (825, 300);
    counter->count = 0;
    display->timerCallback();
    EXPECT_EQ (display->getPreSpectrum().size(), (size_t) (825 - 42));
    EXPECT_EQ (display->getPostSpectrum().size(), (size_t) (825 - 42));
    EXPECT_GT (counter->count, 0);

    settle();
    const auto column = (size_t) (display->xForFrequency (1000.0f) - 1.0f);
    const auto quiet = display->getPostSpectrum()[column];

    tickWithAudio (0.9f);
    EXPECT_GT (counter->count, 0);
    EXPECT_GT (display->getPostSpectrum()[column], quiet + 50.0f);
}
