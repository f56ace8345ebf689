#include "display/EqDisplay.h"
#include "engine/WellenschnitzerProcessor.h"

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

/** One display frame as the user sees it at 30 Hz: a timer tick with 1600 new samples in each analyser
    FIFO (two spectrum updates) and a paint of the whole display with eight bands, one acting, and the
    info box of the band under the pointer. */
void displayFrame (benchmark::State& state)
{
    auto processor = makeProcessor();

    EqDisplay display (*processor);
    display.setSize (1068, 392);
    display.setSelectedBand (3);

    const auto hoverAt = display.nodePosition (2);
    const auto now = juce::Time::getCurrentTime();
    display.mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(),
                         hoverAt,
                         {},
                         juce::MouseInputSource::defaultPressure,
                         0.0f,
                         0.0f,
                         0.0f,
                         0.0f,
                         &display,
                         &display,
                         now,
                         hoverAt,
                         now,
                         0,
                         false });

    juce::Image image (juce::Image::ARGB, 1068, 392, true);
    std::vector<float> block ((size_t) samplesPerTick);
    Signal signal;
    std::chrono::steady_clock::duration frameTime{};

    for (int warmUp = 0; warmUp < 30; ++warmUp)
    {
        signal.fill (block);
        processor->preFifo.push (block.data(), nullptr, samplesPerTick);
        processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        display.timerCallback();
    }

    for (auto _ : state)
    {
        // Making and pushing the samples is the audio thread's work, not the display's.
        state.PauseTiming();
        signal.fill (block);
        processor->preFifo.push (block.data(), nullptr, samplesPerTick);
        processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();

        display.timerCallback();
        {
            juce::Graphics g (image);
            display.paintEntireComponent (g, true);
        }

        frameTime += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (image.getPixelAt (600, 200));
    }

    const auto frames = (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    const auto msPerFrame = std::chrono::duration<double, std::milli> (frameTime).count() / frames;
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["budget_percent"] = msPerFrame / frameBudgetMs * 100.0;
}

BENCHMARK (displayFrame)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

/** One 30 Hz timer tick of a display at rest: the analyser shows both directions, the audio runs on
    with silence (argument 1) or has stopped (argument 0), and the spectra have settled. Such a tick
    asks for no repaint, so this is all the display costs while nothing moves. */
void displayTickAtRest (benchmark::State& state)
{
    const auto silenceFlows = state.range (0) != 0;
    auto processor = makeProcessor();

    EqDisplay display (*processor);
    display.setSize (1068, 392);

    std::vector<float> block ((size_t) samplesPerTick);
    Signal signal;

    auto tick = [&] (bool audio)
    {
        if (audio)
        {
            processor->preFifo.push (block.data(), nullptr, samplesPerTick);
            processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        }

        display.timerCallback();
    };

    for (int warmUp = 0; warmUp < 30; ++warmUp)
    {
        signal.fill (block);
        tick (true);
    }

    // Long enough for every column to fall to the floor.
    std::fill (block.begin(), block.end(), 0.0f);
    for (int settle = 0; settle < 600; ++settle)
        tick (silenceFlows);

    std::chrono::steady_clock::duration tickTime{};

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        tick (silenceFlows);
        tickTime += std::chrono::steady_clock::now() - start;
    }

    const auto ticks = (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    const auto msPerTick = std::chrono::duration<double, std::milli> (tickTime).count() / ticks;
    state.counters["budget_percent"] = msPerTick / frameBudgetMs * 100.0;
}

BENCHMARK (displayTickAtRest)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
