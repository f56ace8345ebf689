// Paints the editor as a user sees it while music plays: several bands, a dynamic band acting and the
// analyser running on a generated signal. Writes editor.png (1100 x 760) and editor-small.png (825 x 570)
// into the folder given as the first argument. Run under a display: xvfb-run
// build/tests/tools/readme_screenshots docs

#include "display/EqDisplay.h"
#include "engine/WellenschnitzerProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Takes the value in the parameter's own units and normalises it, because setValueNotifyingHost
// expects 0 to 1. The id must name an existing parameter.
void set (WellenschnitzerProcessor& processor, const juce::String& id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// An entry may leave out the trailing fields and then gets slope 3, a range of zero and a
// threshold of -24.
struct Band
{
    int type;
    float freq, gain, q;
    int slope = 3;
    float range = 0.0f, thresh = -24.0f;
};

void setUp (WellenschnitzerProcessor& processor)
{
    // The position in the array is the band index. Entry 3 is the one with a non-zero range; its
    // 2600 Hz matches the tone in TestSignal, and main selects it.
    const std::array<Band, 6> bands{ {
        { eq::lowCut, 28.0f, 0.0f, 0.71f, 3 },
        { eq::lowShelf, 110.0f, 2.5f, 0.71f },
        { eq::bell, 320.0f, -3.0f, 1.4f },
        { eq::bell, 2600.0f, 1.0f, 1.6f, 3, -7.0f, -42.0f },
        { eq::highShelf, 9000.0f, 3.0f, 0.71f },
        { eq::highCut, 19000.0f, 0.0f, 0.71f, 1 },
    } };

    for (int b = 0; b < (int) bands.size(); ++b)
    {
        const auto& band = bands[(size_t) b];
        set (processor, WellenschnitzerProcessor::bandId (b, "used"), 1.0f);
        set (processor, WellenschnitzerProcessor::bandId (b, "type"), (float) band.type);
        set (processor, WellenschnitzerProcessor::bandId (b, "freq"), band.freq);
        set (processor, WellenschnitzerProcessor::bandId (b, "gain"), band.gain);
        set (processor, WellenschnitzerProcessor::bandId (b, "q"), band.q);
        set (processor, WellenschnitzerProcessor::bandId (b, "slope"), (float) band.slope);
        set (processor, WellenschnitzerProcessor::bandId (b, "range"), band.range);
        set (processor, WellenschnitzerProcessor::bandId (b, "thresh"), band.thresh);
    }

    set (processor, "analyzer", 3.0f);
}

/** Pink noise with a tone near the dynamic band that swells every second, so the band keeps acting. */
class TestSignal
{
public:
    // Needs at least two channels and overwrites the first two. Filter state and time live in the
    // object, so consecutive blocks join without a jump.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto white = noise (random);
            // Three-pole approximation of a -3 dB per octave slope.
            b0 = 0.99765 * b0 + white * 0.0990460;
            // At 48 kHz the three poles have corners near 18, 288 and 4300 Hz; their sum falls in
            // overlapping steps that approach the slope.
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const auto pink = 0.05 * (b0 + b1 + b2 + white * 0.1848);

            // Moves between 0 and 1 with a period of 1 / 0.7 = 1.43 seconds, so the tone's
            // amplitude runs from silence to 0.2 and back.
            const auto swell = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
            const auto tone = 0.2 * swell * std::sin (2.0 * juce::MathConstants<double>::pi * 2600.0 * t);
            t += 1.0 / sampleRate;

            const auto sample = (float) (pink + tone);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
    }

private:
    std::mt19937 random{ 7 };
    std::normal_distribution<double> noise{ 0.0, 0.5 };
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, t = 0.0;
};

// Searches depth first, testing a child before its descendants; the parent itself is not tested,
// and nullptr means no match.
EqDisplay* findDisplay (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* display = dynamic_cast<EqDisplay*> (child))
            return display;

        if (auto* display = findDisplay (*child))
            return display;
    }

    return nullptr;
}

/** Calls its step every period until the step returns false. */
class SequenceTimer : public juce::Timer
{
public:
    explicit SequenceTimer (std::function<bool()> stepToRun)
        : step (std::move (stepToRun))
    {
    }

    void timerCallback() override
    {
        // The timer is used again after the step returns false, so the step must not destroy it.
        if (!step())
            stopTimer();
    }

private:
    std::function<bool()> step;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old picture must go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the processor, editor and timer that need
    // JUCE running.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs");
    folder.createDirectory();

    WellenschnitzerProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    setUp (processor);

    // The audio runs in real time beside the message loop, as in a host.
    std::atomic<bool> running{ true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            TestSignal signal;
            auto next = std::chrono::steady_clock::now();

            while (running.load())
            {
                signal.fill (buffer);
                processor.processBlock (buffer, midi);
                // Advancing a fixed deadline by 512 / 48000 s, truncated to 10,666 microseconds,
                // keeps one late wake-up from shifting the later ones.
                next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
                std::this_thread::sleep_until (next);
            }
        });

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (1100, 760);

    if (auto* display = findDisplay (*editor))
        display->setSelectedBand (3);

    // Each picture after three seconds of music, so the spectra and the dynamic band have settled.
    auto written = true;
    auto shots = 0;
    SequenceTimer sequence (
        [&]
        {
            // The first tick takes the large picture and shrinks the editor; the second, three
            // seconds later, takes the small one and ends the loop.
            if (shots++ == 0)
            {
                written = writePng (editor->createComponentSnapshot (editor->getLocalBounds()),
                                    folder.getChildFile ("editor.png"));
                editor->setSize (825, 570);
                return true;
            }

            // A failed first picture skips the second, but the loop below still stops.
            written = written
                      && writePng (editor->createComponentSnapshot (editor->getLocalBounds()),
                                   folder.getChildFile ("editor-small.png"));
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return false;
        });
    sequence.startTimer (3000);
    juce::MessageManager::getInstance()->runDispatchLoop();

    running = false;
    // Joining must come before the processor goes away, since the thread uses it, and a
    // std::thread destroyed while still joinable terminates the program.
    audio.join();
    // The processor has to drop its pointer to the editor before the editor is deleted.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return written ? 0 : 1;
}
