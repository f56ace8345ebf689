// Paints the editor as the README shows it: several bands, one of them acting dynamically, over the
// spectrum of a generated signal that went through the equaliser. Writes screenshot-editor.png (design
// size) and screenshot-editor-small.png (the smallest window) into the folder given as the first argument.

#include "display/EqDisplay.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/OutputMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 400; // four blocks make one 30 Hz frame

void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

void setBand (WellenschnitzerProcessor& p, int band, const char* suffix, float value)
{
    setParam (p, WellenschnitzerProcessor::bandId (band, suffix), value);
}

/** A rumble cut, a warm low end, a dynamic cut of the boxy mids, some presence and air, a top cut. */
void setUpBands (WellenschnitzerProcessor& p)
{
    struct Band
    {
        int index, type;
        float freq, gain, q;
        int slope;
        float range, threshold;
    };

    const Band bands[] = {
        { 0, eq::lowCut, 32.0f, 0.0f, 0.707f, 2, 0.0f, -24.0f },
        { 1, eq::lowShelf, 110.0f, 3.0f, 0.707f, 3, 0.0f, -24.0f },
        { 2, eq::bell, 420.0f, -2.5f, 1.4f, 3, -9.0f, -34.0f },
        { 4, eq::bell, 2800.0f, 2.5f, 0.9f, 3, 0.0f, -24.0f },
        { 5, eq::highShelf, 9000.0f, 3.5f, 0.707f, 3, 0.0f, -24.0f },
        { 7, eq::highCut, 19000.0f, 0.0f, 0.707f, 3, 0.0f, -24.0f },
    };

    for (auto& b : bands)
    {
        setBand (p, b.index, "used", 1.0f);
        setBand (p, b.index, "type", (float) b.type);
        setBand (p, b.index, "freq", b.freq);
        setBand (p, b.index, "gain", b.gain);
        setBand (p, b.index, "q", b.q);
        setBand (p, b.index, "slope", (float) b.slope);
        setBand (p, b.index, "range", b.range);
        setBand (p, b.index, "thresh", b.threshold);
    }

    setParam (p, "analyzer", 3.0f);
    setParam (p, "output", -1.5f);
}

/** Something like a mix: a bass line, a chord with a loud note in the boxy region, and pinkish noise. */
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) sample++ / sampleRate;
            const auto bass = 0.30 * std::sin (2.0 * pi * 55.0 * t) + 0.12 * std::sin (2.0 * pi * 110.0 * t);
            const auto chord = 0.05
                               * (std::sin (2.0 * pi * 261.6 * t) + std::sin (2.0 * pi * 329.6 * t)
                                  + std::sin (2.0 * pi * 784.0 * t) + std::sin (2.0 * pi * 1568.0 * t));
            const auto boxy = 0.22 * std::sin (2.0 * pi * 420.0 * t);

            // Paul Kellet's economy filter turns white noise into roughly pink noise.
            const auto white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const auto pink = 0.05 * (b0 + b1 + b2 + white * 0.1848);

            const auto left = 0.5f * (float) (bass + chord + boxy + pink);
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, 0.97f * left);
        }
    }

private:
    static constexpr double pi = juce::MathConstants<double>::pi;
    juce::Random random{ 7 };
    juce::int64 sample = 0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* found = findChild<Type> (*child))
            return found;
    }

    return nullptr;
}

bool writePng (juce::AudioProcessorEditor& editor, const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();
    folder.createDirectory();

    auto processor = std::make_unique<WellenschnitzerProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    setUpBands (*processor);

    WellenschnitzerEditor editor (*processor);
    auto* display = findChild<EqDisplay> (editor);
    auto* meter = findChild<OutputMeter> (editor);

    if (display == nullptr || meter == nullptr)
        return 1;

    display->setSelectedBand (2);
    editor.timerCallback();

    // Three seconds of audio, with the display's and the meter's ticks between the frames, as their
    // timers would run them.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    TestSignal signal;

    for (int frame = 0; frame < 90; ++frame)
    {
        for (int block = 0; block < 4; ++block)
        {
            signal.fill (buffer);
            processor->processBlock (buffer, midi);
        }

        display->timerCallback();
        meter->timerCallback();
    }

    std::cout << "dynamic gain of band 3: " << processor->bandDynamicDb[2].load() << " dB" << std::endl;

    auto ok = writePng (editor, folder.getChildFile ("screenshot-editor.png"));
    editor.setSize (825, 570);
    ok = writePng (editor, folder.getChildFile ("screenshot-editor-small.png")) && ok;
    return ok ? 0 : 1;
}
