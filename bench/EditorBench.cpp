#include "display/EqDisplay.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/OutputMeter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double frameBudgetMs = 1000.0 / 30.0;
constexpr int samplesPerTick = 1600; // 48 kHz at 30 ticks a second

void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Eight bands of every kind, one of them acting dynamically. */
void setUpBands (WellenschnitzerProcessor& p)
{
    struct Band
    {
        int type;
        float freq, gain, q;
        int slope;
        float range;
    };

    const Band bands[numBands] = {
        { eq::lowCut, 30.0f, 0.0f, 0.707f, 5, 0.0f },   { eq::lowShelf, 120.0f, 3.0f, 0.707f, 0, 0.0f },
        { eq::bell, 400.0f, -4.0f, 1.5f, 0, -6.0f },    { eq::bell, 1200.0f, 2.5f, 0.9f, 0, 0.0f },
        { eq::notch, 3000.0f, 0.0f, 8.0f, 0, 0.0f },    { eq::highShelf, 6000.0f, 4.0f, 0.707f, 0, 0.0f },
        { eq::bandpass, 9000.0f, 0.0f, 2.0f, 0, 0.0f }, { eq::highCut, 18000.0f, 0.0f, 0.707f, 3, 0.0f }
    };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[b];
        setParam (p, WellenschnitzerProcessor::bandId (b, "used"), 1.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "type"), (float) band.type);
        setParam (p, WellenschnitzerProcessor::bandId (b, "freq"), band.freq);
        setParam (p, WellenschnitzerProcessor::bandId (b, "gain"), band.gain);
        setParam (p, WellenschnitzerProcessor::bandId (b, "q"), band.q);
        setParam (p, WellenschnitzerProcessor::bandId (b, "slope"), (float) band.slope);
        setParam (p, WellenschnitzerProcessor::bandId (b, "range"), band.range);
    }

    p.bandDynamicDb[2].store (-3.5f);
}

/** Music-like input: a few tones over noise, continuing from block to block. */
struct Signal
{
    juce::Random random{ 3 };
    double phase = 0.0;

    void fill (std::vector<float>& block)
    {
        for (auto& s : block)
        {
            phase += 2.0 * juce::MathConstants<double>::pi / 48000.0;
            s = 0.3f * (float) std::sin (110.0 * phase) + 0.2f * (float) std::sin (1320.0 * phase)
                + 0.05f * (random.nextFloat() - 0.5f);
        }
    }
};

/** The first child of a type, searched depth first. */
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

/** One frame of the whole editor as the user sees it at 30 Hz: the display's tick with 1600 new
    samples in each analyser FIFO, the meter's tick with a moving level, the editor's 15 Hz poll on
    every other frame, and a paint of the whole window. */
void editorFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth;

    auto processor = std::make_unique<WellenschnitzerProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    setParam (*processor, "analyzer", (float) AnalyzerMode::both);
    setUpBands (*processor);

    WellenschnitzerEditor editor (*processor);
    editor.setSize (width, height);

    auto* display = findChild<EqDisplay> (editor);
    auto* meter = findChild<OutputMeter> (editor);

    if (display == nullptr || meter == nullptr)
    {
        state.SkipWithError ("display or meter not found");
        return;
    }

    display->setSelectedBand (2);

    juce::Image image (juce::Image::ARGB, width, height, true);
    std::vector<float> block ((size_t) samplesPerTick);
    Signal signal;
    std::chrono::steady_clock::duration frameTime{};
    auto frame = 0;

    const auto pushSamples = [&]
    {
        signal.fill (block);
        processor->preFifo.push (block.data(), nullptr, samplesPerTick);
        processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        processor->outputLevel.store (0.3f + 0.2f * (float) std::sin (0.4 * frame));
    };

    for (int warmUp = 0; warmUp < 30; ++warmUp, ++frame)
    {
        pushSamples();
        display->timerCallback();
    }

    for (auto _ : state)
    {
        // Making and pushing the samples is the audio thread's work, not the editor's.
        state.PauseTiming();
        pushSamples();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();

        display->timerCallback();
        meter->timerCallback();

        if (frame % 2 == 0)
            editor.timerCallback();

        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        frameTime += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
        ++frame;
    }

    const auto frames = (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    const auto msPerFrame = std::chrono::duration<double, std::milli> (frameTime).count() / frames;
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["budget_percent"] = msPerFrame / frameBudgetMs * 100.0;
}

BENCHMARK (editorFrame)
    ->Arg (WellenschnitzerEditor::designWidth)
    ->Arg (2 * WellenschnitzerEditor::designWidth)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime (3.0);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
