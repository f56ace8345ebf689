/*
 * Runs editors through their whole life on a live processor. In the stress test a worker thread
 * processes audio, a short-lived host thread sets parameters, and the test's own thread opens,
 * clicks and deletes editors. The other tests check what a new editor selects and that its look
 * and frame clock are in place. A probe refers into its editor and an editor into its processor,
 * so scopes and declaration order make them end in that order.
 */
#include "EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using gui_testing::click;
using gui_testing::pumpMessages;

namespace
{
/** The audio thread of a host: processBlock on a steady signal until told to stop. */
class AudioThread
{
public:
    explicit AudioThread (WellenschnitzerProcessor& p)
        : processor (p)
    {
        // Rate and block size are set before the worker starts, so no block runs on an unprepared
        // processor. The thread starts in the constructor body, when all members it reads are
        // initialised.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        // The worker must have ended before resources are released, or a block could still be
        // using them. The processor has to outlive this object.
        running = false;
        worker.join();
        processor.releaseResources();
    }

    int blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto phase = 0.0;

        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The phase carries on across blocks, so the sine has no jumps. A step of 0.05
                // radians at 48 kHz is about 382 Hz.
                phase += 0.05;
                const auto s = 0.5f * (float) std::sin (phase);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);
            ++processed;
            std::this_thread::yield();
        }
    }

    WellenschnitzerProcessor& processor;
    std::atomic<bool> running{ true };
    std::atomic<int> processed{ 0 };
    std::thread worker;
};

void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    testing_helpers::setParam (p, id, value);
}
} // namespace

// Deletes each editor while audio keeps running, then changes every parameter to show that no
// closed editor still reacts.
TEST (EditorLifecycle, OpenedAndClosedManyTimesWhileAudioRuns)
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    setParam (*processor, "b3_used", 1.0f);
    setParam (*processor, "b5_used", 1.0f);
    setParam (*processor, "b5_range", -6.0f);
    AudioThread audio (*processor);

    for (int round = 0; round < 40; ++round)
    {
        auto* editor = processor->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor->getActiveEditor(), editor);

        {
            EditorProbe probe (*dynamic_cast<WellenschnitzerEditor*> (editor));

            // Timers run, the user clicks, the host moves parameters from its own thread.
            click (probe.bandButtons[(size_t) (round % 8)]);
            // Sets the gain while this thread pumps messages. The values run from -6 to 6, and the
            // join comes before the delete click and the end of the editor.
            std::thread host ([&processor, round]
                              { setParam (*processor, "b3_gain", (float) (round % 13) - 6.0f); });
            // Every fourth round pumps longer, so editors are closed both soon after opening and
            // after running for a while.
            pumpMessages (round % 4 == 0 ? 80 : 5);
            host.join();

            if (round % 5 == 0)
                click (probe.deleteButton);
        }

        delete editor;
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    // Nothing of the closed editors still listens: parameter changes from both threads reach no one.
    std::thread host (
        [&processor]
        {
            for (auto* param : processor->getParameters())
                param->setValueNotifyingHost (0.25f);
        });
    host.join();

    for (auto* param : processor->getParameters())
        param->setValueNotifyingHost (0.75f);

    // Gives updates queued by those changes a chance to run; one aimed at a deleted editor would
    // show here.
    pumpMessages (50);
    EXPECT_GT (audio.blocks(), 0);
}

// Parameter ids count from 1, indices from 0: b3 and b5 are bands 2 and 4. The second editor
// starts at 2 although the first was left at 4. Deleting band 2 leaves 4 for the third.
TEST (EditorLifecycle, EachEditorDerivesItsSelectionAfresh)
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    setParam (*processor, "b3_used", 1.0f);
    setParam (*processor, "b5_used", 1.0f);

    {
        WellenschnitzerEditor first (*processor);
        EditorProbe probe (first);
        ASSERT_EQ (probe.display.getSelectedBand(), 2);

        click (probe.bandButtons[4]);
        ASSERT_EQ (probe.display.getSelectedBand(), 4);
    }

    {
        WellenschnitzerEditor second (*processor);
        EditorProbe probe (second);
        EXPECT_EQ (probe.display.getSelectedBand(), 2);
        EXPECT_EQ (probe.currentBand(), 2);
        EXPECT_TRUE (probe.bandButtons[2].getToggleState());
        EXPECT_FALSE (probe.bandButtons[4].getToggleState());

        click (probe.deleteButton);
    }

    WellenschnitzerEditor third (*processor);
    EditorProbe probe (third);
    EXPECT_EQ (probe.display.getSelectedBand(), 4);
    EXPECT_EQ (probe.currentBand(), 4);
}

TEST (EditorLifecycle, LookAndFeelAndPollAreInstalled)
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    auto editor = std::make_unique<WellenschnitzerEditor> (*processor);
    EditorProbe probe (*editor);

    EXPECT_NE (dynamic_cast<ZelvoLookAndFeel*> (&probe.knobs[0].slider.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<ZelvoLookAndFeel*> (&probe.meter.getLookAndFeel()), nullptr);
    // One 30 Hz frame clock drives the display, the meter and the check.
    EXPECT_TRUE (probe.frameClock.isTimerRunning());
    // Integer division, so 33 ms.
    EXPECT_EQ (probe.frameClock.getTimerInterval(), 1000 / 30);
}
