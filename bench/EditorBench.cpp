#include "display/EqDisplay.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/OutputMeter.h"

#include "BenchScene.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace bench_scene;

/** One frame of the whole editor as the user sees it at 30 Hz: the display's tick with 1600 new
    samples in each analyser FIFO, the meter's tick with a moving level, the editor's 15 Hz poll on
    every other frame, and a paint of the whole window. */
void editorFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth;

    auto processor = makeProcessor();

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
